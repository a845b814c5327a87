#pragma once

class QApplication;

// Qt's own dialogs (the file dialog, the standard buttons of its widgets) in the program's
// language: Qt's translations, where the system has them.
void UseQtTranslations(QApplication& application);
