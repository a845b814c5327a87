/*
 * Checks the Russian texts shown for a port that does not open and for an adapter that delays
 * replies, and the computed line time of one flash page. Problem texts combine a PortProblem with
 * the path that the shared COM table holds for the number. Latency notes are drawn from a
 * ReplyDelays filled reply by reply and from what PortInfo knows of the adapter's timer. Page
 * times come from the link's rate and port type together with the frame sizes of a bootloader
 * variant.
 */
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/latency_note.h"
#include "link/page_time.h"
#include "link/port_problem_text.h"
#include "platform/port_names.h"
#include "tests/support/scripted_link.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A flag left on another user's pseudo-terminal, whose maker this user cannot see.
PortProblem ProblemOwnedBy(const std::string& user)
{
    // The braces in the table below give kind, group, process and error text in that order; the
    // owner is set by name instead.
    PortProblem problem(PortProblemKind::ExclusiveFlagLeft);
    problem.Owner = user;
    return problem;
}

TEST(PortProblemTextTest, EachProblemSaysWhyWithThePortAndItsPath)
{
    // Starting from an empty table leaves COM3 as the one assigned number, so COM4 can serve for
    // the unassigned case at the end.
    ResetPortPaths(false);
    SetPortPath(3, "/dev/ttyUSB0");
    struct Case {
        PortProblem Problem;
        std::string Text;
    };
    // Details lengthen a text when they are known: a group adds the advice to join it, a process
    // adds its name and pid. The same kind without them must still give a whole sentence.
    const Case cases[] = {
        {{PortProblemKind::NoDevice}, "COM3 (/dev/ttyUSB0): такого устройства нет."},
        {{PortProblemKind::NotSerial}, "COM3 (/dev/ttyUSB0): это не последовательный порт."},
        {{PortProblemKind::NoHardware}, "COM3 (/dev/ttyUSB0): за этим устройством нет последовательного порта."},
        {{PortProblemKind::Console}, "COM3 (/dev/ttyUSB0): это системная консоль, программа её не открывает."},
        {{PortProblemKind::PermissionDenied, "dialout"},
         "COM3 (/dev/ttyUSB0): нет прав на доступ к порту. Устройство принадлежит группе dialout: добавьте "
         "пользователя в эту группу (sudo usermod -a -G dialout ИМЯ) и войдите в систему заново."},
        {{PortProblemKind::PermissionDenied}, "COM3 (/dev/ttyUSB0): нет прав на доступ к порту."},
        {{PortProblemKind::Held, {}, {4242, "minicom"}},
         "COM3 (/dev/ttyUSB0): порт занят другой программой: minicom (pid 4242)."},
        {{PortProblemKind::Held}, "COM3 (/dev/ttyUSB0): порт занят другой программой."},
        {{PortProblemKind::ExclusiveFlagLeft, {}, {77, "socat"}},
         "COM3 (/dev/ttyUSB0): на псевдотерминале остался флаг монопольного доступа от завершившейся "
         "программы, хотя порт никто не держит; флаг снимется, когда создавшая псевдотерминал программа "
         "socat (pid 77) его закроет."},
        {ProblemOwnedBy("root"),
         "COM3 (/dev/ttyUSB0): на псевдотерминале остался флаг монопольного доступа от завершившейся "
         "программы, хотя порт никто не держит; флаг снимется, когда создавшая псевдотерминал программа "
         "пользователя root его закроет."},
        {{PortProblemKind::Failed, {}, {}, "Input/output error"},
         "COM3 (/dev/ttyUSB0): порт не открывается: Input/output error."},
        {{PortProblemKind::UnknownScheme, {}, {}, "tcp"},
         "COM3 (/dev/ttyUSB0): tcp:// не вид порта: сетевой порт — rfc2217://УЗЕЛ:ПОРТ (сервер с параметром "
         "COM-PORT, например telnet у ser2net) или socket://УЗЕЛ:ПОРТ (байты как есть, raw у ser2net)."},
        {{PortProblemKind::ServerClosed}, "COM3 (/dev/ttyUSB0): сервер закрыл соединение сразу, ничего не сказав."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortProblemText(3, c.Problem), c.Text);
    // The same kind reads differently when the number has no path: there is nothing to put in
    // brackets, and the text speaks of the number instead of the device.
    EXPECT_EQ(PortProblemText(4, {PortProblemKind::NoDevice}), "COM4: номер не назначен ни одному устройству.");
    // These tests have no fixture to restore the table, so it is done here. EXPECT_EQ does not
    // leave the test on a mismatch, so this line is still reached.
    ResetPortPaths(true);
}

// Collects delays in microseconds, each the time a reply took beyond its own line time.
ReplyDelays DelaysOf(const std::vector<int32_t>& excessUs)
{
    ReplyDelays delays;
    for (const int32_t us : excessUs)
        delays.Add(us);
    return delays;
}

TEST(LatencyNoteTest, AppearsOnlyAboveAFewMillisecondsAndTellsHowToLowerTheTimer)
{
    PortInfo adapter;
    adapter.LatencyTimerMs = 16;
    adapter.LatencyTimerFile = "/sys/class/tty/ttyUSB0/device/latency_timer";
    const std::vector<int32_t> fast(100, 900);
    std::vector<int32_t> slow(100, 15800);
    slow[0] = -200;  // a reply cannot take less than its line time: nothing is added for it
    EXPECT_FALSE(LatencyNote(DelaysOf(fast), adapter, true));
    // No replies means no median to judge, so there is no note.
    EXPECT_FALSE(LatencyNote(DelaysOf({}), adapter, true));
    // The limit itself is still quiet: 4000 us gives no note and 4100 us gives one.
    EXPECT_FALSE(LatencyNote(DelaysOf(std::vector<int32_t>(100, 4000)), adapter, true));
    EXPECT_TRUE(LatencyNote(DelaysOf(std::vector<int32_t>(100, 4100)), adapter, true));

    const auto note = LatencyNote(DelaysOf(slow), adapter, false);
    // Stops the test here if there is no note, since reading an empty optional below would be
    // undefined.
    ASSERT_TRUE(note);
    // The figure is the median, 15.8 ms. A mean that counted the negative reply as zero would be
    // 1564.2 / 100, which prints as 15.6.
    EXPECT_THAT(*note, HasSubstr("в среднем на 15.8 мс"));
    EXPECT_THAT(*note, HasSubstr("за эту плату это 1.6 с."));  // 99 × 15.8 ms
    EXPECT_THAT(*note, HasSubstr("не принят"));
    EXPECT_THAT(*note, HasSubstr("16 мс (/sys/class/tty/ttyUSB0/device/latency_timer)"));

    // This port has no timer value or file to name, so the note must point to the driver's
    // settings dialog and leave sysfs out.
    PortInfo windowsPort;
    windowsPort.SettingsInDeviceManager = true;
    EXPECT_THAT(*LatencyNote(DelaysOf(slow), windowsPort, std::nullopt), HasSubstr("«Дополнительно»"));
    EXPECT_THAT(*LatencyNote(DelaysOf(slow), windowsPort, std::nullopt), Not(HasSubstr("sysfs")));
}

// A long run keeps fixed room: its total counts every reply, its median the latest ones.
TEST(LatencyNoteTest, ARunOfManyRepliesKeepsFixedRoomAndItsLatestMedian)
{
    PortInfo adapter;
    ReplyDelays delays;
    for (int i = 0; i < 100000; ++i)
        delays.Add(16000);
    EXPECT_EQ(delays.Count(), 100000u);
    EXPECT_EQ(delays.Recent().size(), ReplyDelays::Kept);
    // 100000 replies of 16000 us make 1600 s, so the total goes on counting replies that Recent no
    // longer holds.
    EXPECT_DOUBLE_EQ(delays.TotalSeconds(), 1600.0);
    EXPECT_THAT(*LatencyNote(delays, adapter, std::nullopt), HasSubstr("в среднем на 16.0 мс"));
    // The adapter was set right: the latest replies speak, not the whole run.
    for (size_t i = 0; i < ReplyDelays::Kept; ++i)
        delays.Add(500);
    // Kept new replies of 0.5 ms have pushed out the 16 ms ones, so the median falls below the
    // limit although the total is still above 1600 s.
    EXPECT_FALSE(LatencyNote(delays, adapter, std::nullopt));
    delays.Clear();
    EXPECT_EQ(delays.Count(), 0u);
    EXPECT_TRUE(delays.Recent().empty());
    EXPECT_DOUBLE_EQ(delays.TotalSeconds(), 0.0);
}

TEST(LatencyNoteTest, ALateBootloaderIsToldWithItsTimeOutAndTheAdaptersTimer)
{
    PortInfo adapter;
    adapter.LatencyTimerMs = 16;
    adapter.LatencyTimerFile = "/sys/class/tty/ttyUSB0/device/latency_timer";
    // The first number is the wait that ran out and the second the most by which the answer missed
    // it, both in ms. The last argument says that the low-latency request was accepted, which the
    // text then reports as not having helped.
    EXPECT_EQ(LateAnswerText(100, 52, adapter, true),
              "Загрузчик отвечает слишком поздно: его ответ пришёл уже после конца ожидания (100 мс), не позже "
              "чем через 52 мс после него. Вероятная причина — таймер задержки (latency timer) USB-адаптера. "
              "Запрос низкой задержки при открытии порта принят, но задержка осталась. Таймер задержки адаптера: "
              "16 мс (/sys/class/tty/ttyUSB0/device/latency_timer); уменьшить до 1 мс: echo 1 | sudo tee "
              "/sys/class/tty/ttyUSB0/device/latency_timer.");
}

class LineTimeTest : public ScriptedLinkTest {};

TEST_F(LineTimeTest, APageTakesItsFramesBitsAtTheRatePlusThePauseBeforeEachRequest)
{
    OpenLink();
    // Port type 2 brings the 2 ms pause before each request that the expected times include.
    link->SetPortType(2);
    struct Case {
        const BootloaderVariant& Variant;
        uint32_t Rate;
        double Seconds;
    };
    // Worked by hand: 11 bits a character (8 data bits, two stop bits). 244: 64 LoadPiece exchanges
    // of 45 bytes and a WritePage of 18, 2898 bytes in 1.6603125 s at 19200 baud, and 65 pauses of
    // 2 ms. 241: 12 of 141 and one of 15, 1707 bytes at 115200 baud, 13 pauses. 252: 128 of 45 and
    // one of 18, 5778 bytes at 115200 baud, 129 pauses.
    const Case cases[] = {
        {Bootloader244, 19200, 1.7903125},
        {Bootloader241, 115200, 0.188994792},
        {Bootloader252, 115200, 0.80971875},
    };
    // The rate belongs to the link and the frame sizes to the variant, so both are in place before
    // the time is asked for.
    for (const Case& c : cases) {
        link->BaudRate = c.Rate;
        BootloaderCommands commands(*link, c.Variant);
        EXPECT_NEAR(PageLineSeconds(commands), c.Seconds, 1e-8) << int{c.Variant.Address};
    }
    // The two results for Bootloader244 at 19200 baud differ by 0.13 s, which is exactly the 65
    // pauses of 2 ms.
    link->SetPortType(0);
    link->BaudRate = 19200;
    // RS-232 has no pause before a request.
    EXPECT_NEAR(PageLineSeconds(BootloaderCommands(*link, Bootloader244)), 1.6603125, 1e-8);
}

} // namespace
