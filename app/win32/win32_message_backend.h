#pragma once

#include "common/messages.h"

// ShowError, ShowInfo and AskYesNo as the standard Windows message box over the active window.
class Win32MessageBackend : public MessageBackend {
public:
    int Show(MessageKind kind, const std::string& text) override;
};
