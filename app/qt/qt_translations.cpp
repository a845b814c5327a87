/*
 * Installs Qt's own Russian texts for the whole application when the program runs in Russian.
 */
#include "app/qt/qt_translations.h"

#include "common/language.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

void UseQtTranslations(QApplication& application)
{
    // English is Qt's own.
    if (CurrentLanguage() != Language::Russian)
        return;
    // The application owns the translator: installing it does not transfer ownership.
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}
