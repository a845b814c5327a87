/*
 * Starts the program in one of three ways, judged from the arguments: print the help and end, run
 * the station window for a job, or run the main window. Both windows run through RunApplication,
 * which is given the message backend and a function that processes pending Qt events.
 */
#include "app/forms/application_run.h"
#include "app/forms/program_help.h"
#include "app/forms/station_arguments.h"
#include "app/qt/main_form.h"
#include "app/qt/qt_message_backend.h"
#include "app/qt/qt_translations.h"
#include "app/qt/station_window.h"
#include "app/qt/dialogs/qt_port_dialogs.h"

#include "platform/settings_folder.h"
#include "platform/user_language.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv)
{
    UseProgramLanguage(ProgramSettingsFile());
    // Answered before Qt needs a display.
    if (const auto help = WindowProgramHelp({argv + 1, argv + argc})) {
        std::cout << *help;
        return 0;
    }
    QApplication application(argc, argv);
    UseQtTranslations(application);
    QtMessageBackend messages;
    QtPortDialogs dialogs;
    // QApplication has taken its own options out of argv.
    if (const auto job = StationJobOf({argv + 1, argv + argc}))
        return RunApplication(messages, [] { QCoreApplication::processEvents(); },
                              [&job] { return RunStationWindow(*job); });
    MainFormOptions options = MainFormOptionsFromArguments({argv + 1, argv + argc});
    // options holds just the address; dialogs, declared earlier in main, outlives it.
    options.Dialogs = &dialogs;
    return RunApplication(messages, [] { QCoreApplication::processEvents(); },
                          [&options] { return RunMainForm(options); });
}
