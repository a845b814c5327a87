/*
 * Checks that AppendFile keeps a log whole while others rename, remove or cut it, or the disk
 * refuses a row. Every test works on real files in a fresh folder and compares their exact bytes,
 * header and CRLF line ends included.
 */
#include "platform/append_file.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

const std::string Header = "h\r\n";

class AppendFileTest : public ::testing::Test {
protected:
    std::string Log() const { return (folder / "log.csv").string(); }
    TempFolder folder;
};

TEST_F(AppendFileTest, ARenamedOrRemovedLogIsFollowedByANewFileAtItsNameWithItsHeader)
{
    AppendFile log(Log());
    log.Append(Header, "1\r\n");
    // The same AppendFile object stays in use across the rename, so the next Append has to notice
    // that its name no longer leads to the old file.
    fs::rename(Log(), folder / "log.csv.1");
    log.Append(Header, "2\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "log.csv.1"), "h\r\n1\r\n");
    EXPECT_EQ(ReadFileBytes(Log()), "h\r\n2\r\n");

    fs::remove(Log());
    log.Append(Header, "3\r\n");
    log.Append(Header, "4\r\n");
    EXPECT_EQ(ReadFileBytes(Log()), "h\r\n3\r\n4\r\n");
}

TEST_F(AppendFileTest, ARowNeverStartsAfterAFragmentWithoutALineEnd)
{
    AppendFile log(Log());
    log.Append(Header, "1\r\n");
    // Another writer's row, cut short.
    WriteFileBytes(Log(), "h\r\n1\r\n2026-12-16T10:00:00+03:00,CO");
    // The fragment is kept and closed with its own CRLF before row 2, so only the cut row is
    // damaged. No second header is written, since the file is not new.
    log.Append(Header, "2\r\n");
    EXPECT_EQ(ReadFileBytes(Log()), "h\r\n1\r\n2026-12-16T10:00:00+03:00,CO\r\n2\r\n");
}

// A disk that fills up half-way through a row, played by the file size limit in a child process.
TEST_F(AppendFileTest, ARowThatCannotBeWrittenWhollyIsCutBackAndReported)
{
    AppendFile log(Log());
    log.Append(Header, "1\r\n");
    const pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ kills a process that exceeds the limit; ignored, it lets the write
        // fail with an error that Append can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The log holds 6 bytes already, so 4 of the row's 102 fit under the limit of 10 before
        // writing fails.
        const rlimit limit{10, 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            log.Append(Header, std::string(100, 'x') + "\r\n");
        } catch (const AppendFileError& e) {
            // _exit skips destructors and the test framework's own ending, so the child does not
            // remove the folder that the parent still uses.
            _exit(std::string(e.what()).find("log.csv") == std::string::npos ? 2 : 0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error reported, 2: the message names no file";
    EXPECT_EQ(ReadFileBytes(Log()), "h\r\n1\r\n");
    log.Append(Header, "2\r\n");
    EXPECT_EQ(ReadFileBytes(Log()), "h\r\n1\r\n2\r\n");
}

TEST_F(AppendFileTest, OnlyARegularFileIsTaken)
{
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // The FIFO has no reader, so a plain blocking open for writing would hang here rather than
    // fail.
    for (const fs::path& path : {folder.Path(), folder / "fifo"}) {
        try {
            AppendFile log(path.string());
            ADD_FAILURE() << path;
        } catch (const AppendFileError& e) {
            EXPECT_THAT(e.what(), HasSubstr(path.string()));
        }
    }
}

}  // namespace
