#pragma once

#include <deque>
#include <string>
#include <vector>

// The standard message box, behind a replaceable backend: Qt in the GUI, the terminal in the CLI,
// a recorder in tests.
enum class MessageKind { Error, Information, Confirmation };

// The standard title of each kind, in the user's language.
std::string MessageTitle(MessageKind kind);
// What starts a message's line on a terminal: the kind in the user's language (the window's titles
// keep their standard words).
std::string MessageLinePrefix(MessageKind kind);

constexpr int mrYes = 6;
constexpr int mrNo = 7;

class MessageBackend {
public:
    virtual ~MessageBackend() = default;
    // Shows the text; returns mrYes or mrNo for a confirmation, 0 otherwise.
    virtual int Show(MessageKind kind, const std::string& text) = 0;
};

// Passing nullptr restores the default backend (standard error).
void SetMessageBackend(MessageBackend* backend);
MessageBackend& CurrentMessageBackend();

void ShowError(const std::string& text);
// The same, naming what went wrong by a stable code for scripts ("port-busy", "no-answer"): an
// ASCII identifier, the same in every language.
void ShowError(const std::string& text, const char* code);
// The code of the last error shown since ClearErrorCode; nullptr when that error named none.
const char* LastErrorCode();
void ClearErrorCode();
void ShowInfo(const std::string& text);
int AskYesNo(const std::string& text);

// Passes every message on to the backend in force when it is shown.
class ProgramMessages : public MessageBackend {
public:
    int Show(MessageKind kind, const std::string& text) override { return CurrentMessageBackend().Show(kind, text); }
};

class StderrMessageBackend : public MessageBackend {
public:
    int Show(MessageKind kind, const std::string& text) override;
};

class RecordingMessageBackend : public MessageBackend {
public:
    struct Entry {
        MessageKind Kind;
        std::string Text;
    };
    std::vector<Entry> Messages;
    std::deque<int> Answers;  // for confirmations; mrNo once empty

    int Show(MessageKind kind, const std::string& text) override;
    std::vector<std::string> Texts() const;
};

// Installs a backend for the lifetime of a scope and puts the previous one back.
class ScopedMessageBackend {
public:
    explicit ScopedMessageBackend(MessageBackend& backend);
    ~ScopedMessageBackend();
    ScopedMessageBackend(const ScopedMessageBackend&) = delete;
    ScopedMessageBackend& operator=(const ScopedMessageBackend&) = delete;

private:
    MessageBackend* previous_;
};
