#pragma once

#include "common/messages.h"

// ShowError, ShowInfo and AskYesNo as the standard Qt message box, modal over the active window.
class QtMessageBackend : public MessageBackend {
public:
    int Show(MessageKind kind, const std::string& text) override;
};
