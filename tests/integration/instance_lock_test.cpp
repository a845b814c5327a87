#include "platform/instance_hand_over.h"
#include "platform/instance_lock.h"
#include "tests/support/temp_folder.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(InstanceLockTest, OneInstancePerExecutableName)
{
    TempFolder folder;
    const std::string dir = folder.Path().string();
    TJustOne first("armloader", dir);
    ASSERT_FALSE(first.OtherInstance());
    struct Case {
        const char* Name;
        bool Other;
    };
    // Letter case counts: a copy renamed Armloader is another program.
    for (const Case& c : {Case{"armloader", true}, Case{"Armloader", false}, Case{"armloader-copy", false}}) {
        TJustOne second(c.Name, dir);
        EXPECT_EQ(second.OtherInstance(), c.Other) << c.Name;
    }
}

TEST(InstanceLockTest, TheLockEndsWithItsHolder)
{
    TempFolder folder;
    const std::string dir = folder.Path().string();
    std::optional<TJustOne> first(std::in_place, "armloader", dir);
    first.reset();
    EXPECT_FALSE(TJustOne("armloader", dir).OtherInstance());

    // A process that ends without cleaning up leaves its lock file behind, but not its lock.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TJustOne held("armloader", dir);
        _exit(held.OtherInstance() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "armloader.lock"));
    EXPECT_FALSE(TJustOne("armloader", dir).OtherInstance());
}

TEST(InstanceLockTest, RuntimeFolderMustBePrivate)
{
    TempFolder folder;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
    EXPECT_EQ(InstanceLockFolder(), folder.Path().string());
    // Anyone could hold a lock in a folder open to all: such a folder is not used.
    for (const mode_t mode : {0700, 0777}) {
        chmod(folder.Path().c_str(), mode);
        TJustOne guard("armloader");
        EXPECT_EQ(guard.OtherInstance(), mode != 0700) << std::oct << mode;
    }
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLockFolder(), "/tmp/armloader-" + std::to_string(getuid()));
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

} // namespace

namespace {

// A second start hands its file to the copy that listens, which takes it when it next looks.
TEST(InstanceHandOverTest, TheRunningCopyTakesTheFileAndConfirmsIt)
{
    TempFolder folder;
    const std::string dir = folder.Path().string();
    std::vector<std::string> taken;
    HandOverListener listener("armloader", dir, [&taken](const std::string& file) { taken.push_back(file); });
    ASSERT_TRUE(listener.Listening());
    ASSERT_GE(listener.Descriptor(), 0);

    const std::string name = "/srv/прошивки/плата v2.rom";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(HandOver("armloader", dir, name, std::chrono::seconds(10)) ? 0 : 1);
    pollfd ready{listener.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1);
    listener.Receive();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(taken, std::vector<std::string>{name});

    // Another name is another program; with no listener a hand-over is refused, not waited for.
    EXPECT_FALSE(HandOver("Armloader", dir, name, std::chrono::milliseconds(100)));
    EXPECT_FALSE(HandOver("armloader", dir, "", std::chrono::milliseconds(100)));
}

TEST(InstanceHandOverTest, ADeadCopysSocketIsReplacedAndTheListenerRemovesItsOwn)
{
    TempFolder folder;
    const std::string dir = folder.Path().string();
    {
        HandOverListener first("armloader", dir, {});
        ASSERT_TRUE(first.Listening());
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "armloader.handover"));
    // A file left at the socket's path by a copy that was killed.
    WriteFileBytes(folder / "armloader.handover", "");
    HandOverListener second("armloader", dir, {});
    EXPECT_TRUE(second.Listening());
    EXPECT_FALSE(HandOver("armloader", dir, "/srv/a.rom", std::chrono::milliseconds(200)));  // never received
}

} // namespace
