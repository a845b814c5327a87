/*
 * Checks that one file cannot serve as two of the firmware image, the log and the trace.
 * SharedFileProblem takes the parsed options and returns a text naming the two roles that clash,
 * or nothing; IdentityOf tells whether two paths lead to one file. The tests use real files and
 * links in a temporary folder, because comparing path texts would miss these clashes.
 */
#include "cli/file_roles.h"
#include "platform/file_identity.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <filesystem>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

TEST(FileRoles, TwoRolesThatReachOneFileAreRefusedNamingBothOptions)
{
    TempFolder folder;
    const std::string image = (folder / "fw.rom").string();
    const std::string log = (folder / "boards.csv").string();
    WriteFileBytes(image, "image");
    WriteFileBytes(log, "log");
    fs::create_hard_link(image, folder / "hard.rom");
    fs::create_symlink(log, folder / "soft.csv");
    fs::create_directory(folder / "sub");

    struct Case {
        const char* Name;
        // An empty optional stands for an option that was not given.
        std::optional<std::string> Log;
        std::optional<std::string> Trace;
        const char* Refused;  // the two options named, or nothing
    };
    // Same place as new.txt in the folder, spelt through sub. Neither file exists, so there is no
    // identity to compare and the paths themselves must be resolved.
    const std::string viaSub = (folder / "sub" / ".." / "new.txt").string();
    const Case cases[] = {
        {"all different", log, (folder / "trace.txt").string(), nullptr},
        {"trace on standard error", log, "-", nullptr},
        {"trace is the log", log, log, "--trace и --log"},
        {"trace is the image", std::nullopt, image, "--trace и файл прошивки"},
        {"log is the image through a hard link", (folder / "hard.rom").string(), std::nullopt,
         "--log и файл прошивки"},
        {"trace is the log through a symbolic link", log, (folder / "soft.csv").string(), "--trace и --log"},
        {"neither exists yet, one path spelt twice", (folder / "new.txt").string(), viaSub, "--trace и --log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CliOptions options;
        options.FileName = image;
        options.LogFile = c.Log;
        options.TraceFile = c.Trace;
        const auto problem = SharedFileProblem(options);
        if (!c.Refused) {
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_THAT(*problem, HasSubstr(c.Refused));
    }
    // The check must leave the files as they were; opening one for writing would have emptied it.
    EXPECT_EQ(ReadFileBytes(image), "image");
    EXPECT_EQ(ReadFileBytes(log), "log");
}

TEST(FileRoles, IdentityFollowsLinksAndIsNothingForAMissingFile)
{
    TempFolder folder;
    WriteFileBytes(folder / "a", "a");
    // Same content as a, so an identity judged by content would wrongly match.
    WriteFileBytes(folder / "b", "a");
    fs::create_symlink(folder / "a", folder / "link");
    EXPECT_EQ(IdentityOf((folder / "a").string()), IdentityOf((folder / "link").string()));
    EXPECT_NE(IdentityOf((folder / "a").string()), IdentityOf((folder / "b").string()));
    EXPECT_FALSE(IdentityOf((folder / "missing").string()));
}

}  // namespace
