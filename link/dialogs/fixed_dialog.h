#pragma once

#include <QSize>

class QDialog;
class QLabel;
class QRect;
class QString;
class QWidget;

// A dialog of the link library: fixed client size, title bar with a close box only (closing it
// counts as Cancel), the design font.
void SetUpFixedDialog(QDialog& dialog, const QString& caption, QSize clientSize);

// A fixed-size label of the design font.
QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& geometry);
