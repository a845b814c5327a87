#pragma once

#include "common/messages.h"

#include <functional>
#include <string>
#include <vector>

// Messages, each with whether the run was still up (its progress window and its port) when it was
// shown.
class WatchingMessages : public RecordingMessageBackend {
public:
    std::function<bool()> RunStillUp;
    std::vector<bool> ShownDuringRun;

    int Show(MessageKind kind, const std::string& text) override
    {
        ShownDuringRun.push_back(RunStillUp());
        return RecordingMessageBackend::Show(kind, text);
    }
};
