#pragma once

#include "common/messages.h"

#include <string>

// Passes every message on and keeps the last one, for the record of a run.
class LastMessage : public MessageBackend {
public:
    explicit LastMessage(MessageBackend& next) : next_(next) {}
    int Show(MessageKind kind, const std::string& text) override
    {
        Text = text;
        return next_.Show(kind, text);
    }
    std::string Text;

private:
    MessageBackend& next_;
};
