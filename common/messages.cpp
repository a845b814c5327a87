/*
 * Passes errors, information and yes/no questions to the backend in force, or to standard error
 * when none is set. ShowError also keeps the error's code for LastErrorCode. Backends are
 * borrowed, so each must outlive its time as the current one.
 */
#include "common/messages.h"

#include "common/text.h"

#include <iostream>
#include <sstream>

namespace {
StderrMessageBackend defaultBackend;
MessageBackend* current = nullptr;
const char* lastErrorCode = nullptr;

// The language's own answers and the English ones, which any keyboard can type.
bool MeansYes(std::string answer)
{
    // getline leaves the '\r' of a CRLF line: "y\r" is compared as "y".
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    std::istringstream words(Text("message.yes-answers"));
    // Words must match whole and in the same case. An empty answer matches none, since >> never
    // yields an empty word, so Enter alone means no.
    for (std::string word; words >> word;)
        if (word == answer)
            return true;
    return false;
}
}  // namespace

std::string MessageLinePrefix(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error: return Text("message.prefix.error");
    case MessageKind::Information: return Text("message.prefix.information");
    case MessageKind::Confirmation: return Text("message.prefix.confirm");
    }
    return "";
}

std::string MessageTitle(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error: return Text("message.title.error");
    case MessageKind::Information: return Text("message.title.information");
    case MessageKind::Confirmation: return Text("message.title.confirm");
    }
    return "";
}

void SetMessageBackend(MessageBackend* backend) { current = backend; }

MessageBackend& CurrentMessageBackend() { return current ? *current : defaultBackend; }

void ShowError(const std::string& text) { ShowError(text, nullptr); }

void ShowError(const std::string& text, const char* code)
{
    // Stored before the message is shown, so a backend can already read it. Only the pointer is
    // kept, so the code must outlive its use, as a literal does; an error without a code clears
    // the earlier one.
    lastErrorCode = code;
    CurrentMessageBackend().Show(MessageKind::Error, text);
}

const char* LastErrorCode() { return lastErrorCode; }

void ClearErrorCode() { lastErrorCode = nullptr; }

void ShowInfo(const std::string& text) { CurrentMessageBackend().Show(MessageKind::Information, text); }

int AskYesNo(const std::string& text) { return CurrentMessageBackend().Show(MessageKind::Confirmation, text); }

int StderrMessageBackend::Show(MessageKind kind, const std::string& text)
{
    std::cerr << MessageLinePrefix(kind) << ": " << text << std::endl;
    if (kind != MessageKind::Confirmation)
        return 0;
    std::cerr << Text("message.ask-yes-no") << std::flush;
    std::string answer;
    // End of input counts as no, so a run without a keyboard never agrees.
    if (!std::getline(std::cin, answer))
        return mrNo;
    return MeansYes(answer) ? mrYes : mrNo;
}

int RecordingMessageBackend::Show(MessageKind kind, const std::string& text)
{
    Messages.push_back({kind, text});
    if (kind != MessageKind::Confirmation)
        return 0;
    // Answers are used up from the front: with only mrYes queued, the first question gets mrYes
    // and the next mrNo.
    if (Answers.empty())
        return mrNo;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::vector<std::string> RecordingMessageBackend::Texts() const
{
    std::vector<std::string> texts;
    for (const Entry& e : Messages)
        texts.push_back(e.Text);
    return texts;
}

// previous_ may be null, which puts the default backend back. Nested scopes must end in reverse
// order.
ScopedMessageBackend::ScopedMessageBackend(MessageBackend& backend) : previous_(current)
{
    current = &backend;
}

ScopedMessageBackend::~ScopedMessageBackend() { current = previous_; }
