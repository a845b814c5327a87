#include "app/forms/application_run.h"

#include "common/messages.h"
#include "common/pump.h"
#include "link/rs_link.h"
#include "platform/component.h"

#include <utility>

int RunApplication(MessageBackend& messages, std::function<void()> pump, const std::function<int()>& runMainForm)
{
    SetMessageBackend(&messages);
    // The long waits of a download keep the windows alive through this.
    SetMessagePump(std::move(pump));

    const int result = runMainForm();

    Application().DestroyComponents();
    LinkDevice = nullptr;
    SetMessagePump({});
    SetMessageBackend(nullptr);
    return result;
}
