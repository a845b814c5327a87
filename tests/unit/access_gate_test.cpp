/*
 * Checks the password gate: CheckAccess asks through scripted dialogs and remembers success in the
 * global AccessGranted, while AskPassword compares one answer with a stored hash. The fixture
 * records messages and prompts, so a test sees both the decision and what the user was shown.
 */
#include "common/messages.h"
#include "link/access_gate.h"
#include "tests/support/scripted_port_dialogs.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char* const Prompt = "Данная команда будет выполняться только после ввода пароля!";
const char* const WrongPassword = "Неверный пароль!";

class AccessGateTest : public ::testing::Test {
protected:
    // AccessGranted outlives a test, so it is cleared on both sides: a grant left over would make
    // the next CheckAccess succeed without asking.
    AccessGateTest() { AccessGranted = false; }
    ~AccessGateTest() override { AccessGranted = false; }

    RecordingMessageBackend messages;
    ScopedMessageBackend useMessages{messages};
    ScriptedPortDialogs dialogs;
};

TEST_F(AccessGateTest, GrantedAccessAsksNothing)
{
    AccessGranted = true;
    EXPECT_TRUE(CheckAccess(dialogs));
    EXPECT_TRUE(dialogs.Prompts.empty());
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(AccessGateTest, TheFactoryPasswordGrantsAccessOnce)
{
    dialogs.Passwords = {"ZUQ"};
    EXPECT_TRUE(CheckAccess(dialogs));
    EXPECT_TRUE(AccessGranted);
    EXPECT_THAT(dialogs.Prompts, ElementsAre(Prompt));
    EXPECT_TRUE(messages.Messages.empty());

    // Remembered for the rest of the run: no second question.
    EXPECT_TRUE(CheckAccess(dialogs));
    EXPECT_EQ(dialogs.Prompts.size(), 1u);
}

TEST_F(AccessGateTest, AnythingButTheExactPasswordIsRefused)
{
    // Wrong case, one letter short, one too many, a trailing space and a cancelled dialog are
    // refused alike, with the same error message.
    const std::optional<std::string> answers[] = {"zuq", "Zuq", "", std::nullopt, "ZU", "ZUQQ", "ZUQ "};
    for (const auto& answer : answers) {
        const std::string shown = answer.value_or("(cancelled)");
        // Cleared for each answer, so that ElementsAre below sees exactly one message from this
        // attempt.
        messages.Messages.clear();
        dialogs.Passwords = {answer};
        EXPECT_FALSE(CheckAccess(dialogs)) << shown;
        EXPECT_FALSE(AccessGranted) << shown;
        EXPECT_THAT(messages.Texts(), ElementsAre(WrongPassword)) << shown;
        EXPECT_EQ(messages.Messages.front().Kind, MessageKind::Error);
    }
    // A refusal is not remembered: the next command asks again.
    dialogs.Passwords = {"ZUQ"};
    EXPECT_TRUE(CheckAccess(dialogs));
}

TEST_F(AccessGateTest, PasswordsAreKeptOnlyAsSaltedHashes)
{
    EXPECT_THAT(AccessPassword, Not(HasSubstr("ZUQ")));

    // The same password is hashed twice to show that the salt differs, and both results must still
    // accept it.
    const std::string first = HashPassword("Secret7");
    const std::string second = HashPassword("Secret7");
    EXPECT_THAT(first, Not(HasSubstr("Secret7")));
    EXPECT_NE(first, second); // a fresh salt each time

    for (const std::string& stored : {first, second}) {
        // Each AskPassword takes the next scripted answer: the first matches, the second differs
        // only in the case of one letter.
        dialogs.Passwords = {"Secret7", "secret7"};
        EXPECT_TRUE(AskPassword(dialogs, "?", stored));
        EXPECT_FALSE(AskPassword(dialogs, "?", stored));
    }
    // A password stored in the clear, or a damaged hash, lets nobody in.
    for (const std::string& stored :
         {std::string("Secret7"), first.substr(0, first.size() - 2), std::string()}) {
        dialogs.Passwords = {"Secret7"};
        EXPECT_FALSE(AskPassword(dialogs, "?", stored)) << stored;
    }
}

TEST_F(AccessGateTest, AnEmptyPasswordMatchesACancelledDialog)
{
    const std::string empty = HashPassword("");
    // Taken in this order, the cancelled dialog and the empty answer both match the hash of an
    // empty password, and "a" does not.
    dialogs.Passwords = {std::nullopt, "", "a"};
    EXPECT_TRUE(AskPassword(dialogs, "?", empty));
    EXPECT_TRUE(AskPassword(dialogs, "?", empty));
    EXPECT_FALSE(AskPassword(dialogs, "?", empty));
}

} // namespace
