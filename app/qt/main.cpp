#include "app/qt/main_form.h"
#include "app/qt/qt_message_backend.h"
#include "common/messages.h"
#include "common/pump.h"
#include "link/dialogs/qt/qt_port_dialogs.h"
#include "link/rs_link.h"
#include "platform/component.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QtMessageBackend messages;
    SetMessageBackend(&messages);
    InstallQtPortDialogs();
    // The long waits of a download keep the windows alive through this.
    SetMessagePump([] { QCoreApplication::processEvents(); });

    const int result = RunMainForm();

    // The application object owns the link: destroying it closes the port.
    Application().DestroyComponents();
    LinkDevice = nullptr;
    SetMessagePump({});
    SetMessageBackend(nullptr);
    return result;
}
