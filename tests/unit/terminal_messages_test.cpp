/*
 * Runs the terminal message backend with standard input and error redirected to strings, and
 * checks the line each message prints and how a typed answer is understood. Every case sets its
 * language first and goes back to Russian before its checks.
 */
#include "common/messages.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// Standard error and input of the terminal backend, swapped for strings for one case.
struct Terminal {
    // Members are initialised in the order they are declared, so both strings exist before their
    // buffers are swapped in.
    explicit Terminal(const std::string& typed) : in(typed), oldIn(std::cin.rdbuf(in.rdbuf())), oldErr(std::cerr.rdbuf(err.rdbuf())) {}
    ~Terminal()
    {
        // The old buffers must return before the strings are destroyed, or the global streams
        // would point at freed ones.
        std::cin.rdbuf(oldIn);
        std::cerr.rdbuf(oldErr);
    }
    std::istringstream in;
    std::ostringstream err;
    std::streambuf* oldIn;
    std::streambuf* oldErr;
};

TEST(TerminalMessages, EachLineStartsWithItsKindInTheUsersLanguage)
{
    const struct {
        Language In;
        MessageKind Kind;
        const char* Line;
    } cases[] = {
        {Language::Russian, MessageKind::Error, "Ошибка: текст\n"},
        {Language::Russian, MessageKind::Information, "Сообщение: текст\n"},
        {Language::English, MessageKind::Error, "Error: текст\n"},
        {Language::English, MessageKind::Information, "Information: текст\n"},
    };
    for (const auto& c : cases) {
        UseLanguage(c.In);
        Terminal terminal("");
        StderrMessageBackend().Show(c.Kind, "текст");
        UseLanguage(Language::Russian);
        EXPECT_EQ(terminal.err.str(), c.Line);
    }
}

// A Russian user answers with the Russian letter, or the English one on another keyboard layout.
TEST(TerminalMessages, AQuestionTakesTheLanguagesOwnAnswers)
{
    const struct {
        Language In;
        const char* Typed;
        int Answer;
    } cases[] = {
        {Language::Russian, "д\n", mrYes},  {Language::Russian, "Да\n", mrYes}, {Language::Russian, "y\n", mrYes},
        {Language::Russian, "н\n", mrNo},   {Language::Russian, "\n", mrNo},    {Language::Russian, "", mrNo},
        {Language::English, "yes\r\n", mrYes}, {Language::English, "д\n", mrNo}, {Language::English, "n\n", mrNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        UseLanguage(c.In);
        Terminal terminal(c.Typed);
        const int answer = StderrMessageBackend().Show(MessageKind::Confirmation, "Продолжить?");
        // Read while the case's language is still in use, as the prompt differs by language.
        const std::string prompt = Text("message.ask-yes-no");
        UseLanguage(Language::Russian);
        EXPECT_EQ(answer, c.Answer);
        EXPECT_NE(terminal.err.str().find(prompt), std::string::npos);
    }
    // Input that ends without an answer counts as No, the choice the prompt shows as a capital
    // letter.
    Terminal terminal("");
    StderrMessageBackend().Show(MessageKind::Confirmation, "Продолжить?");
    EXPECT_EQ(terminal.err.str(), "Вопрос: Продолжить?\n[д/Н] ");
}

}  // namespace
