#include "common/clock.h"
#include "common/messages.h"
#include "common/pump.h"
#include "link/downloads/variant_downloads.h"
#include "link/rs_link.h"
#include "platform/port_names.h"
#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/counting_serial_device.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/scripted_progress.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watching_messages.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

constexpr int Port = 7;
constexpr uint32_t BaseAddress = 0x08000000;
constexpr auto DeviceBound = 10s;  // bootsim's turn on a loaded machine
const std::string Finished = "Загрузка окончена.";
const std::string Mismatch = "Тип МК не совпадает с версией ПО.";
// The stage texts of a run that gets to the pages.
const std::vector<std::string> StageLabels = {"Переподключите питание МК", "", "Определение версии МК...",
                                              "Загрузка прошивки..."};

// Body bytes that differ from page to page, then the trailer.
Bytes MakeImage(size_t bodySize, uint8_t type = 1, uint16_t version = 0x0100)
{
    Bytes image(bodySize);
    for (size_t i = 0; i < bodySize; ++i)
        image[i] = static_cast<uint8_t>(i * 13 + i / 2048);
    const Bytes trailer = RomTrailer(type, version, BaseAddress);
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}

// The download against bootsim (type 1, version 0x0100, echo on) over a pty named by COM7; every
// other number names nothing. Time is virtual and moves 1 ms at each message-pump call once
// bootsim has answered all that was written, so pauses cost nothing, every time-out still runs
// out, and a busy machine that keeps bootsim waiting costs no time-out.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPortPaths(false);
        SetPortPath(Port, sim.SlavePath());
        SetSerialDeviceFactory([this] { return std::make_unique<CountingSerialDevice>(opens, written); });
        SetMessagePump([this] {
            // Once the case has used its time, bootsim is waited for no more: the run's own
            // time-outs end it, and the case fails as itself.
            sim.WaitHandled(written, std::min<std::chrono::milliseconds>(DeviceBound, budget.Left()));
            clock.Advance(1);
        });
        // As the main window leaves the link between commands.
        link = std::make_unique<TZr_RS>(nullptr, nullptr);
        link->TakeFirstFreePort();
        link->PortNumber = Port;
        link->SetPortType(2);
        link->ReplyTimeout = 100;
        messages.RunStillUp = [this] { return progress.WindowUp() && link->PortOpen; };
        opens = 0;
    }

    void TearDown() override
    {
        link.reset();
        SetMessagePump({});
        SetSerialDeviceFactory({});
        ResetPortPaths(true);
    }

    std::string WriteImage(const Bytes& image)
    {
        const auto path = folder / "firmware.rom";
        WriteFileBytes(path, std::string(image.begin(), image.end()));
        return path.string();
    }

    DownloadOutcome Run(const std::string& fileName, DownloadOptions options = {})
    {
        return DownloadFirmware(*link, fileName, options);
    }

    size_t Frames(uint8_t command) const { return sim.Log().Count(command); }
    size_t Pauses(uint32_t ms) const { return std::count(clock.Sleeps.begin(), clock.Sleeps.end(), ms); }

    // The run left nothing behind: window gone, port closed, link free for the next command.
    void ExpectCleanedUp() const
    {
        EXPECT_EQ(progress.Created, 1);
        EXPECT_FALSE(progress.WindowUp());
        EXPECT_FALSE(link->PortOpen);
        EXPECT_FALSE(link->DownloadActive);
    }

    const CaseBudget budget;
    BootSim sim;
    VirtualClock clock;
    ScopedClock useClock{clock};
    WatchingMessages messages;
    ScopedMessageBackend useMessages{messages};
    ScriptedProgress progress;
    TempFolder folder;
    int opens = 0;
    size_t written = 0;  // bytes the host wrote to bootsim
    std::unique_ptr<TZr_RS> link;
};

TEST_F(DownloadTest, APortTakenSinceTheScanIsReportedAndNothingIsSent)
{
    // Held by another descriptor's lock: another program as far as the port is concerned.
    const int other = open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(Run(WriteImage(MakeImage(2048))), DownloadOutcome::Error);

    EXPECT_THAT(messages.Texts(), ElementsAre("COM7 (" + sim.SlavePath() + "): порт занят другой программой."));
    EXPECT_EQ(progress.Created, 0);
    EXPECT_FALSE(link->DownloadActive);
    EXPECT_TRUE(sim.Log().Frames().empty());
    close(other);
}

TEST_F(DownloadTest, AWholeRunWritesTheBodyPageByPageAndFinishes)
{
    const Bytes image = MakeImage(2 * 2048);

    EXPECT_EQ(Run(WriteImage(image)), DownloadOutcome::Finished);

    EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
    EXPECT_EQ(messages.Messages[0].Kind, MessageKind::Information);
    EXPECT_THAT(messages.ShownDuringRun, ElementsAre(true));
    EXPECT_EQ(sim.FlashCopy().Pages().size(), 2u);
    EXPECT_EQ(sim.FlashPage(BaseAddress), Bytes(image.begin(), image.begin() + 2048));
    EXPECT_EQ(sim.FlashPage(BaseAddress + 2048), Bytes(image.begin() + 2048, image.begin() + 4096));
    EXPECT_EQ(Frames(cmdLoadPiece), 128u);
    EXPECT_EQ(Frames(cmdWritePage), 2u);
    EXPECT_EQ(sim.Log().Frames().back().Command, cmdFinish);
    EXPECT_EQ(progress.Labels, StageLabels);
    EXPECT_THAT(progress.Progress, ElementsAre(0, 50, 100));
    EXPECT_TRUE(progress.GaugeVisible);
    EXPECT_FALSE(progress.CancelVisible);
    // The first Identify was answered: no second round, no re-opening, no pause.
    EXPECT_EQ(Frames(cmdIdentify), 1u);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(Pauses(300), 0u);
    EXPECT_EQ(link->BaudRate, 19200u);
    EXPECT_EQ(link->ReplyTimeout, 800);
    ExpectCleanedUp();
}

// A line of many boards through one link keeps what it learns of the replies in the room of one
// board: the latency note speaks of the board it follows.
TEST_F(DownloadTest, ALineOfManyBoardsKeepsNoMoreThanItsFirstBoard)
{
    const std::string image = WriteImage(MakeImage(2048 - 7));
    std::optional<size_t> firstBoard;
    for (int board = 0; board < 100; ++board) {
        SCOPED_TRACE(board);
        sim.Log().Clear();
        messages.Messages.clear();
        ASSERT_EQ(Run(image), DownloadOutcome::Finished);
        if (!firstBoard)
            firstBoard = link->ReplyExcess.Count();
        EXPECT_EQ(link->ReplyExcess.Count(), *firstBoard);
        EXPECT_EQ(link->ReplyExcess.Recent().size(), std::min(*firstBoard, ReplyDelays::Kept));
    }
    EXPECT_GE(*firstBoard, 66u);  // Identify, 64 pieces, WritePage
}

TEST_F(DownloadTest, ASilentDeviceIsPolledWithTheWaitingTextUntilItAnswers)
{
    sim.IgnoreIdentify(2 * 3);  // two rounds of three exchanges each

    EXPECT_EQ(Run(WriteImage(MakeImage(2048 - 7))), DownloadOutcome::Finished);

    EXPECT_EQ(Frames(cmdIdentify), 7u);
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(Pauses(300), 2u);
    EXPECT_EQ(progress.CancelPolls, 3);  // after each unanswered round, and before the page
    EXPECT_EQ(progress.Labels, StageLabels);
    EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
    ExpectCleanedUp();
}

TEST_F(DownloadTest, AWaitLimitEndsAnUnansweredWaitWithoutAMessage)
{
    sim.SetSilent(true);
    const uint32_t start = clock.Now;

    EXPECT_EQ(Run(WriteImage(MakeImage(2048)), {.WaitLimitMs = 1000}), DownloadOutcome::NoAnswer);

    EXPECT_GE(clock.Now - start, 1000u);
    EXPECT_THAT(messages.Messages, IsEmpty());
    ExpectCleanedUp();
}

TEST_F(DownloadTest, AnImageForAnotherTypeOrVersionIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* What;
        Bytes Image;
    };
    const Case cases[] = {
        {"type", MakeImage(2048, 2, 0x0100)},
        // The version's two bytes in the other order.
        {"version", MakeImage(2048, 1, 0x0001)},
        {"no trailer", {0x01, 0x00, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        messages.Messages.clear();
        messages.ShownDuringRun.clear();
        progress.Created = progress.Destroyed = 0;

        EXPECT_EQ(Run(WriteImage(c.Image)), DownloadOutcome::Mismatch);

        EXPECT_THAT(messages.Texts(), ElementsAre(Mismatch));
        EXPECT_THAT(messages.ShownDuringRun, ElementsAre(true));
        EXPECT_EQ(progress.Labels.back(), "Определение версии МК...");
        ExpectCleanedUp();
    }
    EXPECT_EQ(Frames(cmdLoadPiece) + Frames(cmdWritePage) + Frames(cmdFinish), 0u);
}

// An image without a whole page is refused with the other variants' (library_download_test).
TEST_F(DownloadTest, OnlyWholePagesAreWritten)
{
    struct Case {
        size_t Size;
        size_t Pages;
        std::vector<int> Gauge;
    };
    const Case cases[] = {
        {2048, 1, {0, 100}},  // the trailer's bytes end the page and are written with it
        {2 * 2048 + 7, 2, {0, 50, 100}},
        {2 * 2048 + 100, 2, {0, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Size);
        sim.Log().Clear();
        messages.Messages.clear();
        progress.Progress.clear();
        progress.Created = progress.Destroyed = 0;
        const Bytes image = MakeImage(c.Size - 7);

        EXPECT_EQ(Run(WriteImage(image)), DownloadOutcome::Finished);

        EXPECT_EQ(Frames(cmdWritePage), c.Pages);
        EXPECT_EQ(Frames(cmdLoadPiece), 64 * c.Pages);
        EXPECT_EQ(progress.Progress, c.Gauge);
        for (size_t k = 0; k < c.Pages; ++k)
            EXPECT_EQ(sim.FlashPage(BaseAddress + 2048 * k),
                      Bytes(image.begin() + 2048 * k, image.begin() + 2048 * (k + 1)));
        EXPECT_EQ(Frames(cmdFinish), 1u);
        EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
        ExpectCleanedUp();
    }
}

TEST_F(DownloadTest, APageWriteThatSucceedsOnTheThirdAttemptGoesOnQuietly)
{
    sim.SetWriteStatus(0, 1, 0x00, 3);
    sim.SetWriteStatus(0, 2, 0x02, 0);
    const Bytes image = MakeImage(2048);

    EXPECT_EQ(Run(WriteImage(image)), DownloadOutcome::Finished);

    EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
    EXPECT_EQ(Frames(cmdLoadPiece), 64u);  // the pieces went once
    EXPECT_EQ(Frames(cmdWritePage), 3u);
    EXPECT_EQ(Pauses(50), 2u);
    EXPECT_EQ(sim.FlashPage(BaseAddress), Bytes(image.begin(), image.begin() + 2048));
    ExpectCleanedUp();
}

TEST_F(DownloadTest, AFailingStepShowsItsMessageAndSendsNoFinish)
{
    struct Case {
        const char* What;
        std::function<void()> Fault;
        std::string Message;
        size_t Pieces;
        size_t PageWrites;
    };
    const Case cases[] = {
        {"low power three times",
         [this] {
             for (int attempt = 1; attempt <= 3; ++attempt)
                 sim.SetWriteStatus(0, attempt, 0x01, 0);
         },
         "Низкое питание устройства(1).", 64, 3},
        // Busy from the first piece on: the transport gives up after its three exchanges.
        {"busy piece", [this] { sim.BusyReplies(3); },
         "Устройство занято. Возможно, оно находится в режиме местного управления.", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        sim.ClearFaults();
        sim.Log().Clear();
        messages.Messages.clear();
        messages.ShownDuringRun.clear();
        progress.Created = progress.Destroyed = 0;
        // Armed as the writing stage begins, once the bootloader has answered.
        progress.OnLabel = [&c](const std::string& text) {
            if (text == "Загрузка прошивки...")
                c.Fault();
        };

        EXPECT_EQ(Run(WriteImage(MakeImage(2 * 2048))), DownloadOutcome::Error);

        EXPECT_THAT(messages.Texts(), ElementsAre(c.Message));
        EXPECT_EQ(messages.Messages[0].Kind, MessageKind::Error);
        EXPECT_THAT(messages.ShownDuringRun, ElementsAre(true));
        EXPECT_EQ(Frames(cmdLoadPiece), c.Pieces);
        EXPECT_EQ(Frames(cmdWritePage), c.PageWrites);
        EXPECT_EQ(Frames(cmdFinish), 0u);
        EXPECT_TRUE(sim.FlashCopy().Pages().empty());
        ExpectCleanedUp();
    }
}

TEST_F(DownloadTest, AnUnansweredFinishStillEndsWithTheClosingMessage)
{
    progress.OnProgress = [this](int percent) {
        if (percent == 100)
            sim.SetSilent(true);
    };

    EXPECT_EQ(Run(WriteImage(MakeImage(2048))), DownloadOutcome::Finished);

    EXPECT_TRUE(sim.Log().WaitForCommand(cmdFinish, 3, 5s));
    EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
    ExpectCleanedUp();
}

TEST_F(DownloadTest, ASecondDownloadOnTheSameLinkIsRefusedWhileOneRuns)
{
    const std::string file = WriteImage(MakeImage(2048));
    std::optional<DownloadOutcome> second;
    bool tried = false;
    progress.OnLabel = [&](const std::string& text) {
        if (text == "Загрузка прошивки..." && !tried) {
            tried = true;
            second = Run(file);
        }
    };

    EXPECT_EQ(Run(file), DownloadOutcome::Finished);

    EXPECT_EQ(second, DownloadOutcome::Refused);
    EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
    EXPECT_EQ(Frames(cmdIdentify), 1u);
    EXPECT_EQ(Frames(cmdWritePage), 1u);
    ExpectCleanedUp();
}

}  // namespace
