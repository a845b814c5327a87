#include "app/forms/application_run.h"
#include "app/qt/main_form.h"
#include "app/qt/qt_message_backend.h"
#include "link/dialogs/qt/qt_port_dialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QtMessageBackend messages;
    InstallQtPortDialogs();
    // QApplication has taken its own options out of argv.
    const MainFormOptions options = MainFormOptionsFromArguments({argv + 1, argv + argc});
    return RunApplication(messages, [] { QCoreApplication::processEvents(); },
                          [&options] { return RunMainForm(options); });
}
