/*
 * Checks the trace of an exchange: "->" for bytes sent, "<-" for bytes received and "--" for
 * events, each line behind a time stamp. A trace is either opened by LoadSettings from the Trace
 * key or assigned to the link by the test, and the scripted line then plays echoes, replies and
 * silence. Tests on the link drop the trace before reading its output. The rest cover which paths
 * may be opened and how a failed write is reported.
 */
#include "common/link_error.h"
#include "platform/ini_file.h"
#include "platform/port_names.h"
#include "tests/support/scripted_link.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <sstream>

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

using Bytes = std::vector<uint8_t>;

// The trace's lines without their time stamps.
std::vector<std::string> Untimed(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        EXPECT_THAT(line, MatchesRegex(" *[0-9]+\\.[0-9]{3} .*")) << line;
        // Cuts at the first character that is not a space, digit or dot. This works because the
        // text after the stamp starts with "-" or "<": " 0.012 -> 06" becomes "-> 06".
        lines.push_back(line.substr(line.find_first_not_of(" 0123456789.")));
        // A last line without a line end has end at npos; adding 1 would wrap to 0 and start over
        // without end.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class FrameTraceTest : public ScriptedLinkTest {
protected:
    TempFolder folder;
};

TEST_F(FrameTraceTest, TheSettingsTraceKeyTracesFramesEchoesTimeOutsRetriesAndPauses)
{
    const auto file = folder / "trace.txt";
    WriteFileBytes(folder / "armloader.ini", "[RS232]\r\nPort=1\r\nTrace=" + file.string() + "\r\n");
    MakeLink();
    TIniFile ini((folder / "armloader.ini").string());
    link->LoadSettings(ini);
    link->SetPortType(2);
    // The line hands back what was written, so both attempts show their own bytes as an echo ahead
    // of any reply.
    line.Echo = true;
    line.Responses.push_back({});  // nothing but the echo: the first attempt times out
    line.Responses.push_back(ScriptedSerial::Bytes({0x06, 0xF4, 0x01, 0x00, 0x00, 0x05}));

    link->SendCommand(244, 1);
    // Lets go of the trace so that its file is written out before it is read below.
    link->Trace.reset();

    EXPECT_THAT(Untimed(ReadFileBytes(file)),
                ElementsAre("-- open COM1 (" + PortDevicePath(1) + ")", "-> 06 F4 01 00 01 04  Identify",
                            "<- 06 F4 01 00 01 04  Identify echo",
                            "-- " + Text(NoLinkMessage), "-- retry 2 after: " + Text(NoLinkMessage),
                            "-- pause 50 ms", "-> 06 F4 01 00 01 04  Identify", "<- 06 F4 01 00 01 04  Identify echo",
                            "<- 06 F4 01 00 00 05  Identify"));
}

TEST_F(FrameTraceTest, AReplyCutShortIsTracedAsFarAsItCameBeforeItsFailure)
{
    std::ostringstream out;
    OpenLink();
    // Set after OpenLink, so the expected lines hold no "open" event.
    link->Trace = std::make_shared<FrameTrace>(out);
    line.Responses.push_back(ScriptedSerial::Bytes({0x06, 0xF4})); // two bytes of six, then nothing

    link->BeginRequest(244, 1);
    // A single attempt, hence no retry or pause lines. It also seals the request, as the checksum
    // 04 in the trace shows.
    EXPECT_THROW(link->TransactOnce(), LinkError);
    link->Trace.reset();

    EXPECT_THAT(Untimed(out.str()), ElementsAre("-> 06 F4 01 00 01 04  Identify", "<- 06 F4  Identify",
                                                "-- " + Text(ByteDelayMessage)));
}

TEST_F(FrameTraceTest, ASettingsTraceThatNamesTheSettingsFileItselfIsRefused)
{
    const auto settings = folder / "armloader.ini";
    const std::string text = "[RS232]\r\nPort=1\r\nTrace=" + settings.string() + "\r\n";
    WriteFileBytes(settings, text);
    MakeLink();
    TIniFile ini(settings.string());
    link->LoadSettings(ini);

    EXPECT_FALSE(link->Trace);
    // Opening a trace replaces the file, so accepting this path would have wiped the settings.
    EXPECT_EQ(ReadFileBytes(settings), text);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_THAT(messages.Texts()[0], ::testing::HasSubstr("Trace называет сам файл настроек"));
}

TEST_F(FrameTraceTest, OnlyARegularFileIsCreatedOrReplaced)
{
    // Opening a FIFO for writing can block until a reader comes, so the kind of file has to be
    // checked before the open.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    for (const auto& path : {folder.Path(), folder / "fifo"}) {
        try {
            FrameTrace::Open(path.string());
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(path.string()));
        }
    }
    WriteFileBytes(folder / "old.txt", "old");
    // The trace is a temporary that ends with this statement, so the file is complete when it is
    // read on the next line.
    FrameTrace::Open((folder / "old.txt").string())->Event("new");
    EXPECT_THAT(ReadFileBytes(folder / "old.txt"), MatchesRegex(" *[0-9.]+ -- new\n"));
}

TEST_F(FrameTraceTest, AFailedWriteIsToldOnceAndTheTraceDroppedAfterIt)
{
    std::ostringstream good;
    FrameTrace kept(good, "good.txt");
    kept.Event("a");
    EXPECT_FALSE(kept.TakeFailure());

    std::ostringstream bad;
    // With badbit set, writes to the stream fail without a full disk being needed.
    bad.setstate(std::ios::badbit);
    FrameTrace lost(bad, "full.txt");
    // Nothing has been written yet, so there is no failure to tell.
    EXPECT_FALSE(lost.TakeFailure());
    lost.Event("a");
    // Taking the failure also clears it, and the later event must not raise it again.
    const auto failure = lost.TakeFailure();
    ASSERT_TRUE(failure);
    EXPECT_THAT(*failure, ::testing::HasSubstr("full.txt"));
    lost.Event("b");
    EXPECT_FALSE(lost.TakeFailure());
}

} // namespace
