#include "common/clock.h"
#include "common/messages.h"
#include "common/pump.h"
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_request.h"
#include "link/downloads/variant_downloads.h"
#include "link/rs_link.h"
#include "link/typed_devices.h"
#include "platform/port_names.h"
#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/counting_serial_device.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/scripted_progress.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watching_messages.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using Bytes = std::vector<uint8_t>;
using Flash = std::map<uint32_t, Bytes>;
using namespace std::chrono_literals;

constexpr int Port = 7;
constexpr uint32_t SavedBaudRate = 19200;
constexpr uint16_t SavedReplyTimeout = 250;  // set by none of the procedures
constexpr double Clock4800 = 7372800;
constexpr auto DeviceBound = 10s;  // bootsim's turn on a loaded machine

const std::string Finished = "Загрузка окончена.";
const std::string OnlyThisDevice = "Включите ТОЛЬКО нужное устройство...";
const std::string PowerOn = "Включите устройство...";
const std::string IdentifyingType = "Определение типа микроконтроллера...";
const std::string Erasing = "Очистка устройства...";
const std::string CheckingFirmware = "Определение версии прошивки...";
const std::string Writing = "Загрузка программы...";
const std::string WrongMcu = "В устройстве неверный микроконтроллер.";
const std::string TooLong = "Что-то длинновата программка-то.";
const std::string PowerCycle = "Переподключите питание МК";
constexpr uint32_t FirmwareBase = 0x08000000;  // the 244 image's first page

// Bytes that differ from page to page, whatever the page size.
Bytes MakeBody(size_t size)
{
    Bytes body(size);
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<uint8_t>(i * 7 + i / 64);
    return body;
}

// The body followed by the trailer that the 252 procedure compares: type 1, version 0x0100.
Bytes WithTrailer(Bytes body, uint32_t baseAddress, uint16_t version = 0x0100)
{
    const Bytes trailer = RomTrailer(1, version, baseAddress);
    body.insert(body.end(), trailer.begin(), trailer.end());
    return body;
}

Bytes Part(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// The first program bytes of the simulated 241 device.
constexpr std::array<uint8_t, 6> DeviceHead = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};

// Page 0 of a 241 image as the device gets it: the device's six bytes, then the image's.
Bytes WithHead(Bytes page, const std::array<uint8_t, 6>& head = DeviceHead)
{
    std::copy(head.begin(), head.end(), page.begin());
    return page;
}

using LabelTimeout = std::pair<std::string, uint16_t>;

// The library's procedures against bootsim (echo on) over a pty named by COM7; every other number
// names nothing. The link starts as the main window leaves it between commands: port closed, 19200
// baud. Time is virtual and moves 1 ms at each message-pump call once bootsim has answered all
// that was written, so the long pauses cost nothing, every time-out still runs out, and a busy
// machine that keeps bootsim waiting costs no time-out. Each pump call also notes the reply
// time-out in force under the stage text of the moment.
class LibraryDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPortPaths(false);
        SetPortPath(Port, sim->SlavePath());
        SetMessagePump([this] {
            // Once the case has used its time, bootsim is waited for no more: the run's own
            // time-outs end it, and the case fails as itself.
            sim->WaitHandled(written, std::min<std::chrono::milliseconds>(DeviceBound, budget.Left()));
            clock.Advance(1);
            timeouts.insert({progress.Labels.empty() ? "" : progress.Labels.back(), link->ReplyTimeout});
        });
        MakeLink();
        messages.RunStillUp = [this] { return progress.WindowUp() && link->PortOpen; };
    }

    void TearDown() override
    {
        link.reset();
        SetMessagePump({});
        SetSerialDeviceFactory({});
        ResetPortPaths(true);
    }

    // A link whose port refuses rates above maxRate.
    void MakeLink(uint32_t maxRate = std::numeric_limits<uint32_t>::max())
    {
        link.reset();
        SetSerialDeviceFactory(
            [this, maxRate] { return std::make_unique<CountingSerialDevice>(opens, written, maxRate); });
        link = std::make_unique<TZr_RS>(nullptr, nullptr);
        link->PortNumber = Port;
        link->SetPortType(2);
        link->SetBaudRate(SavedBaudRate);
        link->ReplyTimeout = SavedReplyTimeout;
        opens = 0;
    }

    // A device with nothing written and nothing logged, on the same COM number.
    void RestartDevice()
    {
        sim.reset();
        sim = std::make_unique<BootSim>();
        written = 0;
        SetPortPath(Port, sim->SlavePath());
    }

    // Forgets what the previous case of a table did.
    void NextCase()
    {
        sim->ClearFaults();
        sim->Log().Clear();
        messages.Messages.clear();
        messages.ShownDuringRun.clear();
        progress.Labels.clear();
        progress.Progress.clear();
        progress.GaugeVisible = progress.CancelVisible = false;
        progress.Created = progress.Destroyed = progress.CancelPolls = progress.CancelAtPoll = 0;
        progress.OnLabel = nullptr;
        progress.OnProgress = nullptr;
        clock.Sleeps.clear();
        timeouts.clear();
        opens = 0;
    }

    std::string WriteFile(const Bytes& bytes, const std::string& name = "firmware.rom")
    {
        const auto path = folder / name;
        WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        return path.string();
    }

    DownloadOutcome Typed(const std::string& file, double clockHz = Clock4800, bool checkType = false,
                          uint16_t expectedType = 0)
    {
        return DownloadTyped(*link, file, checkType, clockHz, expectedType);
    }
    DownloadOutcome KeepHead(const std::string& file) { return DownloadKeepHead(*link, file); }
    DownloadOutcome Checked(const std::string& file) { return DownloadChecked(*link, file); }
    // The variant's own procedure, as the window starts it.
    DownloadOutcome Download(uint8_t variant, const std::string& file)
    {
        switch (variant) {
        case 244: return DownloadFirmware(*link, file, {});
        case 240: return Typed(file);
        case 241: return KeepHead(file);
        default: return Checked(file);
        }
    }

    size_t Frames(uint8_t command) const { return sim->Log().Count(command); }

    Flash Written() const { return sim->FlashCopy().Pages(); }

    // The procedures' own pauses, without the transport's short ones between exchanges.
    std::vector<uint32_t> LongPauses() const
    {
        std::vector<uint32_t> pauses;
        std::copy_if(clock.Sleeps.begin(), clock.Sleeps.end(), std::back_inserter(pauses),
                     [](uint32_t ms) { return ms >= 1000; });
        return pauses;
    }

    // The run left nothing behind: window gone, the link's rate and reply time-out as they were,
    // the link free for the next download.
    void ExpectCleanedUp() const
    {
        EXPECT_EQ(progress.Created, 1);
        EXPECT_FALSE(progress.WindowUp());
        EXPECT_EQ(link->BaudRate, SavedBaudRate);
        EXPECT_EQ(link->ReplyTimeout, SavedReplyTimeout);
        EXPECT_FALSE(link->DownloadActive);
    }

    const CaseBudget budget;
    std::unique_ptr<BootSim> sim = std::make_unique<BootSim>();
    VirtualClock clock;
    ScopedClock useClock{clock};
    WatchingMessages messages;
    ScopedMessageBackend useMessages{messages};
    ScriptedProgress progress;
    TempFolder folder;
    int opens = 0;
    size_t written = 0;  // bytes the host wrote to the bootsim of the moment
    std::set<LabelTimeout> timeouts;
    std::unique_ptr<TZr_RS> link;
};

// A new bootloader is a row of the table and its download: every row must run through the one
// entry, from the row's own facts alone.
TEST_F(LibraryDownloadTest, EveryRowOfTheVariantTableDownloadsThroughTheOneEntry)
{
    for (const BootloaderVariant& variant : Bootloaders) {
        SCOPED_TRACE(int(variant.Address));
        RestartDevice();
        NextCase();
        sim->SetIdentity(241, {.Head = DeviceHead});
        // Three pages of the row's size (240: of the simulated type code, 663), a trailer where read.
        const std::size_t pageSize =
            variant.Pages == PageRule::Fixed ? variant.PageSize : FindTypedDevice(663)->PageSize;
        const Bytes body = MakeBody(3 * pageSize);
        DownloadRequest request;
        request.Variant = variant.Address;
        request.FileName = WriteFile(variant.ReadsTrailer ? WithTrailer(body, 0) : body);
        request.ClockHz = Clock4800;

        EXPECT_EQ(RunDownload(*link, request), DownloadOutcome::Finished);

        EXPECT_EQ(VariantOf(request).Address, variant.Address);
        EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
        // The row's geometry and page addresses: the third page lands two address steps on.
        const uint32_t third = variant.AddressOffset + 2 * (variant.AddressStep ? variant.AddressStep : pageSize);
        ASSERT_EQ(Written().count(third), 1u);
        EXPECT_EQ(Written().at(third), Part(body, 2 * pageSize, pageSize));
        EXPECT_EQ(Frames(2), variant.Erases ? 1u : 0u);  // Erase
    }
}

TEST_F(LibraryDownloadTest, EachProcedureWritesItsPagesWhereItsBootloaderExpectsThem)
{
    const Bytes typedBody = MakeBody(2 * 256 + 10);  // the tail after the last whole page stays unsent
    const Bytes keepHead2 = MakeBody(2 * 1536);
    const Bytes keepHead3 = MakeBody(3 * 1536 + 100);
    const Bytes checked = WithTrailer(MakeBody(2 * 4096), 0);
    struct Case {
        const char* What;
        std::function<DownloadOutcome(const std::string&)> Run;
        Bytes File;
        uint8_t PortType;
        bool OpenBefore;
        Flash Pages;
        std::vector<std::string> Labels;
        std::vector<int> Gauge;
        bool CancelWhileWriting;
        uint32_t RateWhileWriting;
        std::set<LabelTimeout> Timeouts;
        std::vector<uint32_t> Pauses;
        int Opens;
        bool OpenAfter;
    };
    // clang-format off
    const Case cases[] = {
        {"240, type 663: 256-byte pages at k x 256", [this](const std::string& f) { return Typed(f); },
         typedBody, 2, false,
         {{0, Part(typedBody, 0, 256)}, {256, Part(typedBody, 256, 256)}},
         {OnlyThisDevice, IdentifyingType, Erasing, Writing}, {0, 50, 100}, true, 4800,
         {{OnlyThisDevice, 100}, {Erasing, 4000}, {Writing, 500}, {Writing, 1000}, {Writing, 100}},
         {1000}, 1, true},
        // Without echo the waiting text asks for any device: only RS-485 shares the line.
        {"241, two pages on RS-422: only the first is sent, with the device's head",
         [this](const std::string& f) { return KeepHead(f); },
         keepHead2, 1, false,
         {{0, WithHead(Part(keepHead2, 0, 1536))}},
         {PowerOn, IdentifyingType, Writing}, {0, 50}, true, 115200,
         {{PowerOn, 100}, {Writing, 500}, {Writing, 800}, {Writing, 100}},
         {}, 1, false},
        {"241, three pages on an open port: the third goes to 2048",
         [this](const std::string& f) { return KeepHead(f); },
         keepHead3, 2, true,
         {{0, WithHead(Part(keepHead3, 0, 1536))}, {2048, Part(keepHead3, 3072, 1536)}},
         {OnlyThisDevice, IdentifyingType, Writing}, {0, 33, 100}, true, 115200,
         {{OnlyThisDevice, 100}, {Writing, 500}, {Writing, 800}, {Writing, 100}},
         {}, 0, true},
        {"252 on RS-232: page k at 0x80000000 + k x 4096, port opened anew after the end",
         [this](const std::string& f) { return Checked(f); },
         checked, 0, false,
         {{0x80000000u, Part(checked, 0, 4096)}, {0x80001000u, Part(checked, 4096, 4096)}},
         {OnlyThisDevice, "", CheckingFirmware, Writing}, {0, 50, 100}, false, 115200,
         {{OnlyThisDevice, 100}, {"", 100}, {Writing, 500}, {Writing, 800}, {Writing, 100}},
         {5000}, 2, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RestartDevice();
        NextCase();
        sim->SetEcho(c.PortType == 2);
        sim->SetIdentity(241, {.Head = DeviceHead});
        link->SetPortType(c.PortType);
        link->SetActive(c.OpenBefore);
        opens = 0;
        uint32_t rateWhileWriting = 0;
        progress.OnLabel = [&](const std::string& text) {
            if (text == Writing)
                rateWhileWriting = link->BaudRate;
        };
        const std::string file = WriteFile(c.File);

        EXPECT_EQ(c.Run(file), DownloadOutcome::Finished);

        EXPECT_EQ(Written(), c.Pages);
        EXPECT_THAT(messages.Texts(), ElementsAre(Finished));
        EXPECT_EQ(messages.Messages[0].Kind, MessageKind::Information);
        EXPECT_THAT(messages.ShownDuringRun, ElementsAre(true));
        EXPECT_EQ(progress.Labels, c.Labels);
        EXPECT_EQ(progress.Progress, c.Gauge);
        EXPECT_TRUE(progress.GaugeVisible);
        EXPECT_EQ(progress.CancelVisible, c.CancelWhileWriting);
        EXPECT_EQ(rateWhileWriting, c.RateWhileWriting);
        EXPECT_EQ(timeouts, c.Timeouts);
        EXPECT_EQ(LongPauses(), c.Pauses);
        EXPECT_EQ(opens, c.Opens);
        EXPECT_EQ(link->PortOpen, c.OpenAfter);
        EXPECT_EQ(sim->Log().Frames().back().Command, cmdFinish);
        // The device's head went into the copy in memory only.
        EXPECT_EQ(ReadFileBytes(file), std::string(c.File.begin(), c.File.end()));
        ExpectCleanedUp();
    }
}

TEST_F(LibraryDownloadTest, TheTypedRateFollowsTheClockAndARefusedOneSendsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double ClockHz;
        uint32_t MaxRate;
        uint32_t Rate;  // 0: refused
    };
    const uint32_t any = std::numeric_limits<uint32_t>::max();
    const Case cases[] = {
        {Clock4800, any, 4800},
        {7373568, any, 4800},  // 4800.5 baud: the half goes to the even neighbour
        {7375104, any, 4802},  // 4801.5
        {4 * Clock4800, 19200, 19200},
        {8 * Clock4800, 19200, 0},  // the port keeps its rate: read back, 38400 is not in force
        {0, any, 0},
        {-Clock4800, any, 0},
        {nan, any, 0},
        {1e30, any, 0},
    };
    const std::string file = WriteFile(MakeBody(256));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ClockHz << " Hz, port up to " << c.MaxRate);
        MakeLink(c.MaxRate);
        NextCase();
        uint32_t rateWhileWaiting = 0;
        progress.OnLabel = [&](const std::string&) {
            if (rateWhileWaiting == 0)
                rateWhileWaiting = link->BaudRate;
        };

        const DownloadOutcome outcome = Typed(file, c.ClockHz);

        // The port is opened first and stays open, at the saved rate again.
        EXPECT_TRUE(link->PortOpen);
        EXPECT_EQ(link->BaudRate, SavedBaudRate);
        if (c.Rate != 0) {
            EXPECT_EQ(outcome, DownloadOutcome::Finished);
            EXPECT_EQ(rateWhileWaiting, c.Rate);
            continue;
        }
        EXPECT_EQ(outcome, DownloadOutcome::Error);
        EXPECT_THAT(messages.Texts(), ElementsAre("RS232. Не могу установить нужную скорость обмена."));
        EXPECT_EQ(progress.Created, 0);
        EXPECT_THAT(sim->Log().Frames(), IsEmpty());
    }
}

TEST_F(LibraryDownloadTest, WithoutTheTypeCheckEveryTypeOfTheTableGivesItsOwnGeometry)
{
    struct Case {
        uint16_t TypeCode;
        uint32_t PageSize;
        uint32_t PieceSize;
    };
    const Case cases[] = {{663, 256, 128},  {664, 256, 128}, {916, 128, 128},
                          {1172, 128, 128}, {2195, 64, 64},  {7829, 128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TypeCode);
        NextCase();
        sim->SetIdentity(240, {.TypeCode = c.TypeCode});
        const Bytes body = MakeBody(2 * c.PageSize + 1);

        EXPECT_EQ(Typed(WriteFile(body)), DownloadOutcome::Finished);

        // Erase cleared what the previous case wrote.
        EXPECT_EQ(Written(),
                  (Flash{{0, Part(body, 0, c.PageSize)}, {c.PageSize, Part(body, c.PageSize, c.PageSize)}}));
        size_t pieces = 0;
        for (const SimFrame& frame : sim->Log().Frames()) {
            if (frame.Command != cmdLoadPiece)
                continue;
            ++pieces;
            EXPECT_EQ(frame.Payload().size(), 1 + c.PieceSize);
        }
        EXPECT_EQ(pieces, 2 * c.PageSize / c.PieceSize);
        ExpectCleanedUp();
    }
}

TEST_F(LibraryDownloadTest, TheTypedDownloadRefusesADeviceOrAnImageThatDoesNotFit)
{
    struct Case {
        const char* What;
        uint16_t DeviceType;
        bool CheckType;
        uint16_t ExpectedType;
        size_t FileSize;
        DownloadOutcome Outcome;
        std::vector<std::string> Messages;
        size_t PagesWritten;
    };
    // clang-format off
    const Case cases[] = {
        {"the expected type",         916,  true,  916,  128,    DownloadOutcome::Finished, {Finished}, 1},
        {"not the expected type",     916,  true,  663,  128,    DownloadOutcome::Mismatch, {WrongMcu}, 0},
        {"outside the table",         1000, false, 0,    128,    DownloadOutcome::Mismatch, {WrongMcu}, 0},
        {"outside, though expected",  1000, true,  1000, 128,    DownloadOutcome::Mismatch, {WrongMcu}, 0},
        {"exactly the largest image", 663,  false, 0,    126976, DownloadOutcome::Finished, {Finished}, 496},
        {"one byte more",             663,  false, 0,    126977, DownloadOutcome::Error,    {TooLong},  0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        NextCase();
        sim->SetIdentity(240, {.TypeCode = c.DeviceType});

        EXPECT_EQ(Typed(WriteFile(MakeBody(c.FileSize)), Clock4800, c.CheckType, c.ExpectedType), c.Outcome);

        EXPECT_EQ(messages.Texts(), c.Messages);
        EXPECT_THAT(messages.ShownDuringRun, ElementsAre(true));
        EXPECT_EQ(Frames(cmdWritePage), c.PagesWritten);
        if (c.Outcome != DownloadOutcome::Finished) {
            EXPECT_EQ(progress.Labels.back(), IdentifyingType);
            EXPECT_EQ(Frames(cmdErase) + Frames(cmdLoadPiece) + Frames(cmdFinish), 0u);
        }
        ExpectCleanedUp();
    }
}

TEST_F(LibraryDownloadTest, AnImageWithoutAWholePageIsRefusedBeforeAnythingIsErasedOrWritten)
{
    struct Case {
        uint8_t Variant;
        const char* What;
        Bytes Image;
        size_t PageSize;
        bool Contacted;  // read after the device has answered, when its page size is known
    };
    // clang-format off
    const Case cases[] = {
        {244, "trailer only",          WithTrailer({}, FirmwareBase),             2048, true},
        {244, "one byte short",        WithTrailer(MakeBody(2040), FirmwareBase), 2048, true},
        {240, "empty",                 {},                                        64,   false},
        {240, "less than its page",    MakeBody(200),                             256,  true},
        {241, "trailer only",          WithTrailer({}, 0),                        1536, false},
        {241, "one byte short",        MakeBody(1535),                            1536, false},
        {252, "one byte short",        WithTrailer(MakeBody(4088), 0),            4096, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Variant) + ", " + c.What);
        NextCase();
        sim->SetIdentity(240, {.TypeCode = 663});  // 256-byte pages

        EXPECT_EQ(Download(c.Variant, WriteFile(c.Image)), DownloadOutcome::Error);

        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_THAT(messages.Texts()[0],
                    HasSubstr("нет ни одной целой страницы (" + std::to_string(c.PageSize) + " байт"));
        EXPECT_EQ(Frames(cmdIdentify) > 0, c.Contacted);
        EXPECT_EQ(Frames(cmdErase) + Frames(cmdLoadPiece) + Frames(cmdWritePage) + Frames(cmdFinish), 0u);
        EXPECT_FALSE(link->DownloadActive);
    }
}

// A device that never answers is polled round after round, the port opened anew after each
// unanswered one (an adapter may lose the device while it is powered off), until Cancel; nothing
// is written.
TEST_F(LibraryDownloadTest, ASilentDeviceIsPolledUntilCancelWithThePortOpenedAnewAfterEachRound)
{
    const std::string file = WriteFile(WithTrailer(MakeBody(4 * 4096), FirmwareBase));
    struct Case {
        uint8_t Variant;
        std::string Label;
        int Opens;
        std::vector<uint32_t> Pauses;  // the procedure's own, 300 ms and longer
        bool LeftOpen;
    };
    // clang-format off
    const Case cases[] = {
        // Opened at the start and anew after each of the two unanswered rounds before the cancel.
        {244, PowerCycle,     3, {300, 300},         false},
        {240, OnlyThisDevice, 3, {300, 300},         true},
        {241, OnlyThisDevice, 3, {300, 300},         false},
        // 252 opens its port once more after the end, when the device has had time to restart.
        {252, OnlyThisDevice, 4, {3000, 3000, 5000}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Variant));
        link->SetActive(false);
        NextCase();
        sim->SetSilent(true);
        progress.CancelAtPoll = 3;

        EXPECT_EQ(Download(c.Variant, file), DownloadOutcome::Cancelled);

        EXPECT_THAT(messages.Messages, IsEmpty());
        EXPECT_THAT(progress.Labels, ElementsAre(c.Label));
        EXPECT_EQ(opens, c.Opens);
        std::vector<uint32_t> pauses;
        std::copy_if(clock.Sleeps.begin(), clock.Sleeps.end(), std::back_inserter(pauses),
                     [](uint32_t ms) { return ms >= 300; });
        EXPECT_EQ(pauses, c.Pauses);
        EXPECT_EQ(link->PortOpen, c.LeftOpen);
        EXPECT_TRUE(sim->Log().WaitForCommand(cmdIdentify, 9, 5s));
        EXPECT_EQ(Frames(cmdIdentify), 9u);  // three rounds of three
        EXPECT_EQ(Frames(cmdErase) + Frames(cmdLoadPiece) + Frames(cmdWritePage) + Frames(cmdFinish), 0u);
        EXPECT_FALSE(link->DownloadActive);
        EXPECT_FALSE(progress.WindowUp());
    }
}

// The command-line tool's --identify waits for each bootloader as its download does: the same
// waiting text, the port opened anew after each unanswered round with the same pause. It ends
// with the port closed, and 252's port is not opened again after it.
TEST_F(LibraryDownloadTest, AwaitingABootloaderWaitsAsItsDownloadDoes)
{
    const std::string file = WriteFile(WithTrailer(MakeBody(4 * 4096), 0));
    struct Seen {
        std::vector<std::string> Labels;
        int Opens;
        std::vector<uint32_t> Pauses;
    };
    const auto watch = [this](const std::function<DownloadOutcome()>& run) {
        link->SetActive(false);
        NextCase();
        sim->SetSilent(true);
        progress.CancelAtPoll = 3;
        EXPECT_EQ(run(), DownloadOutcome::Cancelled);
        Seen seen{progress.Labels, opens, {}};
        std::copy_if(clock.Sleeps.begin(), clock.Sleeps.end(), std::back_inserter(seen.Pauses),
                     [](uint32_t ms) { return ms >= 300; });
        return seen;
    };
    for (const uint8_t variant : {244, 240, 241, 252}) {
        SCOPED_TRACE(int(variant));
        DownloadRequest request;
        request.Variant = variant;
        request.FileName = file;
        request.ClockHz = Clock4800;
        Seen download = watch([&] { return RunDownload(*link, request); });
        const Seen identify = watch([&] {
            return AwaitBootloader(*link, request, [](BootloaderCommands&) {
                ADD_FAILURE() << "a silent device answered";
                return DownloadOutcome::Error;
            });
        });
        EXPECT_FALSE(link->PortOpen);
        EXPECT_EQ(identify.Labels, download.Labels);
        EXPECT_EQ(identify.Pauses.size(), 2u);
        if (variant == 252) {
            EXPECT_EQ(download.Pauses.back(), 5000u); // the restart after the end
            download.Pauses.pop_back();
            --download.Opens;
        }
        EXPECT_EQ(identify.Pauses, download.Pauses);
        EXPECT_EQ(identify.Opens, download.Opens);
    }
}

TEST_F(LibraryDownloadTest, AFailingOrCancelledStepEndsTheRunThroughTheCleanUp)
{
    const std::string typedFile = WriteFile(MakeBody(2 * 256), "typed.rom");
    const std::string keepHeadFile = WriteFile(MakeBody(3 * 1536), "keep-head.rom");
    const std::string checkedFile = WriteFile(WithTrailer(MakeBody(2 * 4096), 0), "checked.rom");
    struct Case {
        const char* What;
        std::function<DownloadOutcome()> Run;
        std::function<void()> Fault;  // armed as the writing stage begins
        DownloadOutcome Outcome;
        std::vector<std::string> Messages;
        size_t PageWrites;
        size_t Finishes;
    };
    // clang-format off
    const Case cases[] = {
        {"252: result code 4 three times", [&] { return Checked(checkedFile); },
         [this] {
             for (int attempt = 1; attempt <= 3; ++attempt)
                 sim->SetWriteStatus(0, attempt, 0x00, 4);
         },
         DownloadOutcome::Error, {"Низкое питание устройства(2)."}, 3, 0},
        {"252: another firmware version",
         [&] { return Checked(WriteFile(WithTrailer({}, 0, 0x0200), "v2.rom")); },
         [] {}, DownloadOutcome::Mismatch, {"Неверная версия прошивки."}, 0, 0},
        {"252: a file too short for a trailer", [&] { return Checked(WriteFile({1, 0, 1}, "short.rom")); },
         [] {}, DownloadOutcome::Mismatch, {"Неверная версия прошивки."}, 0, 0},
        {"240: a busy piece", [&] { return Typed(typedFile); }, [this] { sim->BusyReplies(3); },
         DownloadOutcome::Error, {Text(DeviceBusyMessage)}, 0, 0},
        // Finish goes three times, by the transport's own repetition.
        {"240: Finish unanswered", [&] { return Typed(typedFile); },
         [this] {
             progress.OnProgress = [this](int percent) {
                 if (percent == 100)
                     sim->SetSilent(true);
             };
         },
         DownloadOutcome::Error, {Text(NoLinkMessage)}, 2, 3},
        // The Cancel button stays live while pages are written: pressed during the first page.
        {"241: Cancel pressed while writing", [&] { return KeepHead(keepHeadFile); },
         [this] { progress.CancelAtPoll = progress.CancelPolls + 2; }, DownloadOutcome::Cancelled, {}, 1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        NextCase();
        progress.OnLabel = [&c](const std::string& text) {
            if (text == Writing)
                c.Fault();
        };

        EXPECT_EQ(c.Run(), c.Outcome);

        EXPECT_EQ(messages.Texts(), c.Messages);
        EXPECT_EQ(messages.ShownDuringRun, std::vector<bool>(c.Messages.size(), true));
        EXPECT_EQ(Frames(cmdWritePage), c.PageWrites);
        EXPECT_EQ(Frames(cmdFinish), c.Finishes);
        ExpectCleanedUp();
    }
}

// An empty, missing or unreadable file name ends the run before anything is written: 240, 241
// and 252 before any window, 244 once its bootloader has answered, with the message shown in its
// window.
TEST_F(LibraryDownloadTest, AnEmptyMissingOrUnreadableFileEndsTheRunBeforeAnythingIsWritten)
{
    const std::string missing = (folder / "missing.rom").string();
    // A pipe would block the read for ever and a device such as /dev/zero never end.
    const std::string pipe = (folder / "pipe.rom").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string dir = folder.Path().string();
    const std::string notAFile = " не файл прошивки: это устройство, канал или папка, а не обычный файл.";
    const std::string notFound = "Не могу найти файл " + missing + ".";
    struct Case {
        uint8_t Variant;
        std::string FileName;
        std::vector<std::string> Messages;
        int Opens;  // only the typed procedure opens the port before its file test
        bool Answered;  // 244 tests its file after the answer, in its window
    };
    // clang-format off
    const Case cases[] = {
        {244, "",          {"Файл прошивки не выбран."},                1, true},
        {244, missing,     {"Не могу прочитать файл " + missing + ": нет такого файла или каталога."}, 1, true},
        {244, pipe,        {pipe + notAFile},                           1, true},
        {244, "/dev/zero", {"/dev/zero" + notAFile},                    1, true},
        {244, dir,         {dir + notAFile},                            1, true},
        {240, "",          {},                                          1, false},
        {240, missing,     {notFound},                                  1, false},
        {240, "/dev/zero", {"/dev/zero" + notAFile},                    1, false},
        {241, "",          {},                                          0, false},
        {241, missing,     {notFound},                                  0, false},
        {241, "/dev/zero", {"/dev/zero" + notAFile},                    0, false},
        {252, "",          {},                                          0, false},
        {252, missing,     {notFound},                                  0, false},
        {252, "/dev/zero", {"/dev/zero" + notAFile},                    0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Variant) + ", " + c.FileName);
        // As the main window leaves the link between commands, whatever the last case left.
        link->SetActive(false);
        link->SetBaudRate(SavedBaudRate);
        link->ReplyTimeout = SavedReplyTimeout;
        NextCase();

        switch (c.Variant) {
        case 244: EXPECT_EQ(DownloadFirmware(*link, c.FileName, {}), DownloadOutcome::Error); break;
        case 240: link->LoadProgramTyped(c.FileName, false, Clock4800, 0); break;
        case 241: link->LoadProgramKeepHead(c.FileName); break;
        default: link->LoadProgramChecked(c.FileName); break;
        }

        EXPECT_EQ(messages.Texts(), c.Messages);
        EXPECT_EQ(messages.ShownDuringRun, std::vector<bool>(c.Messages.size(), c.Answered));
        EXPECT_EQ(opens, c.Opens);
        EXPECT_EQ(progress.Created, c.Answered ? 1 : 0);
        EXPECT_FALSE(progress.WindowUp());
        EXPECT_EQ(Frames(cmdIdentify), c.Answered ? 1u : 0u);
        EXPECT_EQ(Frames(cmdErase) + Frames(cmdLoadPiece) + Frames(cmdWritePage) + Frames(cmdFinish), 0u);
        EXPECT_FALSE(link->DownloadActive);
        if (!c.Answered) {
            EXPECT_EQ(link->PortOpen, c.Opens > 0);
            EXPECT_EQ(link->BaudRate, SavedBaudRate);
            EXPECT_EQ(link->ReplyTimeout, SavedReplyTimeout);
        } else {
            EXPECT_FALSE(link->PortOpen);
        }
    }
}

TEST_F(LibraryDownloadTest, NoneStartsWhileAnotherDownloadRunsOnTheLink)
{
    const std::string file = WriteFile(WithTrailer(MakeBody(4096), 0));
    const std::function<DownloadOutcome()> runs[] = {
        [&] { return Typed(file); }, [&] { return KeepHead(file); }, [&] { return Checked(file); }};
    link->DownloadActive = true;
    for (const auto& run : runs) {
        NextCase();

        EXPECT_EQ(run(), DownloadOutcome::Refused);

        EXPECT_THAT(messages.Texts(), IsEmpty());
        EXPECT_EQ(opens, 0);
        EXPECT_EQ(progress.Created, 0);
        // The running download keeps its claim on the link.
        EXPECT_TRUE(link->DownloadActive);
    }
    EXPECT_THAT(sim->Log().Frames(), IsEmpty());
}

}  // namespace
