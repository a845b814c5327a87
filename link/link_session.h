#pragma once

#include "common/clock.h"
#include "common/language.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/progress_window.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What one download reaches the world through: where its messages go, the code of its last error,
// its progress window, its clock, the pump of the window it runs under and its language. Each link
// has its own, so that downloads on several links in one process never cross. A part left unset
// is the program's: the message backend, progress factory, clock, pump and language that the
// window program and the library procedures set for the whole process.
class LinkSession {
public:
    MessageBackend* Messages = nullptr;
    ProgressWindowFactory Progress;
    Clock* Time = nullptr;
    std::function<void()> Pump;
    std::optional<Language> Speaks;

    void ShowError(const std::string& text, const char* code = nullptr);
    void ShowInfo(const std::string& text);
    // The code of the last error this session showed since ClearErrorCode; nullptr when it named none.
    const char* LastErrorCode() const { return lastErrorCode_; }
    void ClearErrorCode() { lastErrorCode_ = nullptr; }

    Language Speaking() const;
    std::string Text(std::string_view key, std::initializer_list<TextArg> args = {}) const;
    std::string Text(TextKey key, std::initializer_list<TextArg> args = {}) const;

    uint32_t TickMs() const;
    void SleepMs(uint32_t ms) const;
    void ProcessMessages() const;
    std::unique_ptr<ProgressWindow> CreateProgressWindow() const;

private:
    const char* lastErrorCode_ = nullptr;
};

// The session's messages go through `relay` while it lives.
class RelayedMessages {
public:
    RelayedMessages(LinkSession& session, MessageBackend& relay) : session_(session), previous_(session.Messages)
    {
        session.Messages = &relay;
    }
    ~RelayedMessages() { session_.Messages = previous_; }
    RelayedMessages(const RelayedMessages&) = delete;
    RelayedMessages& operator=(const RelayedMessages&) = delete;

private:
    LinkSession& session_;
    MessageBackend* previous_;
};
