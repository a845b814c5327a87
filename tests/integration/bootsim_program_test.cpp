// The bootsim program as a newcomer meets it: its link, its version, and a line that takes its time.
#include "tests/support/case_budget.h"
#include "tests/support/cli_process.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifdef ARMLOADER_BOOTSIM

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One bootsim program with its link, its output in a folder of its own.
struct Bootsim {
    Bootsim(const fs::path& link, const CaseBudget& budget, std::vector<std::string> options = {})
        : link(link)
    {
        options.insert(options.end(), {"--link", link.string(), "--quiet"});
        process = std::make_unique<CliProcess>(ARMLOADER_BOOTSIM, options, folder, budget);
    }
    // Its first line is the port's path, printed once the link is made.
    bool Started() const { return process->WaitForOutput("\n"); }

    fs::path link;
    TempFolder folder;
    std::unique_ptr<CliProcess> process;
};

std::string ImageFile(const TempFolder& folder, size_t pages)
{
    std::string rom(pages * 2048, '\x5a');
    const std::vector<uint8_t> trailer = RomTrailer(1, 0x0100, 0x08004000);
    std::copy(trailer.begin(), trailer.end(), rom.end() - static_cast<std::ptrdiff_t>(trailer.size()));
    const fs::path path = folder / "firmware.rom";
    WriteFileBytes(path, rom);
    return path.string();
}

// A second bootsim at the same link leaves the first one's line alone; a link only replaced
// behind a running bootsim's back stays when that one ends.
TEST(BootsimProgram, ALinkThatAnotherRunningBootsimHoldsIsRefusedAndEachRemovesOnlyItsOwn)
{
    CaseBudget budget;
    TempFolder folder;
    const fs::path link = folder / "board";
    Bootsim first(link, budget);
    ASSERT_TRUE(first.Started());
    const fs::path line = fs::read_symlink(link);

    Bootsim second(link, budget);
    const CliResult refused = second.process->Wait();
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_THAT(refused.Err, HasSubstr(link.string() + " уже ведёт к линии " + line.string()));
    EXPECT_THAT(refused.Err, HasSubstr("(pid " + std::to_string(first.process->Pid()) + ")"));
    EXPECT_EQ(fs::read_symlink(link), line);

    // The first one's exit leaves a link that now leads elsewhere.
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    first.process->Signal(SIGTERM);
    EXPECT_EQ(first.process->Wait().ExitCode, 0);
    EXPECT_EQ(fs::read_symlink(link), "/dev/null");

    // A link whose line is gone (its bootsim killed) is taken over, and removed at the end.
    fs::remove(link);
    {
        Bootsim killed(link, budget);
        ASSERT_TRUE(killed.Started());
        killed.process->Signal(SIGKILL);
        killed.process->Wait();
    }
    ASSERT_TRUE(fs::is_symlink(link));
    Bootsim next(link, budget);
    ASSERT_TRUE(next.Started());
    next.process->Signal(SIGTERM);
    EXPECT_EQ(next.process->Wait().ExitCode, 0);
    EXPECT_FALSE(fs::is_symlink(link));
}

TEST(BootsimProgram, VersionAloneIsTheProgramsAndWithANumberTheDevices)
{
    CaseBudget budget;
    TempFolder folder, cliFolder;
    CliResult own = CliProcess(ARMLOADER_BOOTSIM, {"--version"}, folder, budget).Wait();
    const CliResult cli = CliProcess(ARMLOADER_CLI, {"--version"}, cliFolder, budget).Wait();
    EXPECT_EQ(own.ExitCode, 0);
    ASSERT_THAT(cli.Out, StartsWith("armloader-cli "));
    EXPECT_EQ(own.Out, "bootsim " + cli.Out.substr(cli.Out.find(' ') + 1));

    Bootsim device(folder / "board", budget, {"--at-once", "--version", "0x0203"});
    ASSERT_TRUE(device.Started());
    const CliResult identified =
        CliProcess(ARMLOADER_CLI, {"--identify", "--device", (folder / "board").string(), "--wait-seconds", "10"},
                   cliFolder, budget)
            .Wait();
    EXPECT_EQ(identified.ExitCode, 0) << identified.Err;
    EXPECT_THAT(identified.Out, HasSubstr("0x0203"));
}

// The plan line names the time the pages take at the line's rate: by default bootsim takes it.
TEST(BootsimProgram, ByDefaultItAnswersAtTheLinesPace)
{
    CaseBudget budget;
    TempFolder folder, cliFolder;
    Bootsim paced(folder / "board", budget);
    ASSERT_TRUE(paced.Started());

    const CliResult r = CliProcess(ARMLOADER_CLI,
                                   {"--device", (folder / "board").string(), "--wait-seconds", "20",
                                    ImageFile(cliFolder, 1)},
                                   cliFolder, budget)
                            .Wait();

    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::smatch plan, written;
    ASSERT_TRUE(std::regex_search(r.Out, plan, std::regex("не меньше ([0-9.]+) с"))) << r.Out;
    ASSERT_TRUE(std::regex_search(r.Out, written, std::regex("Записано страниц: 1, 2048 байт за ([0-9.]+) с"))) << r.Out;
    // Not a measure of speed: a paced line cannot be quicker than its bytes' time.
    EXPECT_GE(std::stod(written[1]), std::stod(plan[1])) << r.Out;
}

}  // namespace

#endif
