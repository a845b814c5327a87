#include "link/bootloader_commands.h"
#include "link/latency_note.h"
#include "link/page_time.h"
#include "link/port_problem_text.h"
#include "platform/port_names.h"
#include "tests/support/scripted_link.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(PortProblemTextTest, EachProblemSaysWhyWithThePortAndItsPath)
{
    ResetPortPaths(false);
    SetPortPath(3, "/dev/ttyUSB0");
    struct Case {
        PortProblem Problem;
        std::string Text;
    };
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
        {{PortProblemKind::Failed, {}, {}, "Input/output error"},
         "COM3 (/dev/ttyUSB0): порт не открывается: Input/output error."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortProblemText(3, c.Problem), c.Text);
    EXPECT_EQ(PortProblemText(4, {PortProblemKind::NoDevice}), "COM4: номер не назначен ни одному устройству.");
    ResetPortPaths(true);
}

TEST(LatencyNoteTest, AppearsOnlyAboveAFewMillisecondsAndTellsHowToLowerTheTimer)
{
    PortInfo adapter;
    adapter.LatencyTimerMs = 16;
    adapter.LatencyTimerFile = "/sys/class/tty/ttyUSB0/device/latency_timer";
    const std::vector<int32_t> fast(100, 900);
    std::vector<int32_t> slow(100, 15800);
    slow[0] = -200;  // a reply cannot take less than its line time: nothing is added for it
    EXPECT_FALSE(LatencyNote(fast, adapter, true));
    EXPECT_FALSE(LatencyNote({}, adapter, true));
    EXPECT_FALSE(LatencyNote(std::vector<int32_t>(100, 4000), adapter, true));
    EXPECT_TRUE(LatencyNote(std::vector<int32_t>(100, 4100), adapter, true));

    const auto note = LatencyNote(slow, adapter, false);
    ASSERT_TRUE(note);
    EXPECT_THAT(*note, HasSubstr("в среднем на 15.8 мс"));
    EXPECT_THAT(*note, HasSubstr("это 1.6 с."));  // 99 × 15.8 ms
    EXPECT_THAT(*note, HasSubstr("не принят"));
    EXPECT_THAT(*note, HasSubstr("16 мс (/sys/class/tty/ttyUSB0/device/latency_timer)"));

    PortInfo windowsPort;
    windowsPort.SettingsInDeviceManager = true;
    EXPECT_THAT(*LatencyNote(slow, windowsPort, std::nullopt), HasSubstr("«Дополнительно»"));
    EXPECT_THAT(*LatencyNote(slow, windowsPort, std::nullopt), Not(HasSubstr("sysfs")));
}

class LineTimeTest : public ScriptedLinkTest {};

TEST_F(LineTimeTest, APageTakesItsFramesBitsAtTheRatePlusThePauseBeforeEachRequest)
{
    OpenLink();
    link->SetPortType(2);
    struct Case {
        const BootloaderVariant& Variant;
        uint32_t Rate;
        double Seconds;
    };
    // 8 data bits, no parity, two stop bits: 11 bits a character. A LoadPiece request carries
    // 6 + 1 + piece bytes and its reply 6; WritePage 6 + address bytes, its reply 6 (+2 status).
    const Case cases[] = {
        {Bootloader244, 19200, (64 * (39 + 6) + (10 + 8)) * 11.0 / 19200 + 65 * 0.002},
        {Bootloader241, 115200, (12 * (135 + 6) + (9 + 6)) * 11.0 / 115200 + 13 * 0.002},
        {Bootloader252, 115200, (128 * (39 + 6) + (10 + 8)) * 11.0 / 115200 + 129 * 0.002},
    };
    for (const Case& c : cases) {
        link->BaudRate = c.Rate;
        BootloaderCommands commands(*link, c.Variant);
        EXPECT_NEAR(PageLineSeconds(commands), c.Seconds, 1e-9) << int{c.Variant.Address};
    }
    link->SetPortType(0);
    link->BaudRate = 19200;
    EXPECT_NEAR(PageLineSeconds(BootloaderCommands(*link, Bootloader244)), (64 * 45 + 18) * 11.0 / 19200, 1e-9);
}

} // namespace
