#include "app/forms/application_run.h"
#include "app/qt/main_form.h"
#include "app/qt/qt_message_backend.h"
#include "app/qt/dialogs/qt_port_dialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QtMessageBackend messages;
    InstallQtPortDialogs();
    return RunApplication(messages, [] { QCoreApplication::processEvents(); }, [] { return RunMainForm(); });
}
