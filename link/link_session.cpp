#include "link/link_session.h"

#include "common/pump.h"

void LinkSession::ShowError(const std::string& text, const char* code)
{
    lastErrorCode_ = code;
    if (Messages)
        Messages->Show(MessageKind::Error, text);
    else
        ::ShowError(text, code);
}

void LinkSession::ShowInfo(const std::string& text)
{
    if (Messages)
        Messages->Show(MessageKind::Information, text);
    else
        ::ShowInfo(text);
}

Language LinkSession::Speaking() const { return Speaks ? *Speaks : CurrentLanguage(); }

std::string LinkSession::Text(std::string_view key, std::initializer_list<TextArg> args) const
{
    return TextIn(Speaking(), key, args);
}

std::string LinkSession::Text(TextKey key, std::initializer_list<TextArg> args) const
{
    return TextIn(Speaking(), key.Key, args);
}

uint32_t LinkSession::TickMs() const { return Time ? Time->TickCount() : ::TickMs(); }

void LinkSession::SleepMs(uint32_t ms) const
{
    if (Time)
        Time->Sleep(ms);
    else
        ::SleepMs(ms);
}

void LinkSession::ProcessMessages() const
{
    if (Pump)
        Pump();
    else
        ::ProcessMessages();
}

std::unique_ptr<ProgressWindow> LinkSession::CreateProgressWindow() const
{
    return Progress ? Progress() : ::CreateProgressWindow();
}
