// The job file on the built tool against bootsim: --make-job writes it, --job runs the line it
// describes and loads no other image than the one it locks.

#include "common/sha256.h"
#include "link/bootloader_commands.h"
#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/cli_process.h"
#include "tests/support/csv_rows.h"
#include "tests/support/open_watch.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/sent_requests.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto BoardSwap = 1000ms;  // longer than an unanswered Identify with its retries

// The type stays 1 whatever the seed, so an image with another seed suits the same device but has
// another hash.
Bytes MakeImage(size_t bodySize, uint8_t seed = 5) { return RomWithBody(bodySize, 1, seed); }

// Hashes the whole file, trailer included, and gives it as the text that the job, the log and the
// messages carry.
std::string Sha256Of(const Bytes& bytes) { return ToHex(Sha256(std::string(bytes.begin(), bytes.end()))); }

// Members are built in the order they are declared: the folder comes before the paths made from
// it, and the image and its path are ready when the constructor's body writes the file. Each test
// thus starts with an image on disk, a simulated device, and neither job nor log.
class CliJobTest : public ::testing::Test {
protected:
    CliJobTest() { WriteImage(image); }

    void WriteImage(const Bytes& bytes) const { WriteFileBytes(imagePath, std::string(bytes.begin(), bytes.end())); }

    CliResult Run(const std::vector<std::string>& args) { return CliProcess(ARMLOADER_CLI, args, folder, budget).Wait(); }

    // The job of this test's line: bootsim's port, the log and the image in the folder.
    CliResult MakeJob(const std::vector<std::string>& more = {})
    {
        // The extra options go in before the image path, which stays the last argument.
        std::vector<std::string> args{"--make-job", job, "--device", sim.SlavePath(), "--log", log};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(imagePath);
        return Run(args);
    }

    const CaseBudget budget;
    BootSim sim;
    TempFolder folder;
    const Bytes image = MakeImage(2 * 2048);
    const std::string imagePath = (folder / "firmware.rom").string();
    const std::string job = (folder / "line.armjob").string();
    const std::string log = (folder / "line.csv").string();
};

TEST_F(CliJobTest, AJobMadeFromTheStationsOptionsRunsTheLineWithItsRowInTheLog)
{
    const CliResult made = MakeJob({"--count", "1", "--name", "Line 1"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_THAT(made.Out, HasSubstr(Sha256Of(image)));
    const std::string text = ReadFileBytes(job);
    // The whole file is compared, line ends included. The image and the log were given as full
    // paths but are stored by bare name, since they lie in the job's own folder. Variant and
    // PortType were not given, so 244 and 2 are the defaults.
    EXPECT_EQ(text, "[Job]\r\nName=Line 1\r\nImage=firmware.rom\r\nImageSha256=" + Sha256Of(image) +
                        "\r\nVariant=244\r\nPortType=2\r\nPorts=" + sim.SlavePath() +
                        "\r\nLog=line.csv\r\nCount=1\r\n");
    // An existing job is kept unless --force says otherwise.
    const CliResult again = MakeJob({"--count", "2"});
    EXPECT_EQ(again.ExitCode, 2);
    EXPECT_THAT(again.Err, HasSubstr("line.armjob уже есть"));
    EXPECT_EQ(ReadFileBytes(job), text);

    const CliResult r = Run({"--job", job});

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Плата 1: тип 1, версия 0x0100, окончена, 2 страницы"));
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 1, окончено 1,"));
    // 0x08000800 is 2048 bytes past the base 0x08000000, so this is the second page and must hold
    // image bytes 2048 to 4095.
    EXPECT_EQ(sim.FlashPage(0x08000800), Bytes(image.begin() + 2048, image.begin() + 4096));
    const auto rows = CsvRows(ReadFileBytes(log));
    // The header and one board. The row names the image by its full path, although the job holds
    // only the file name.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], sim.SlavePath());
    EXPECT_EQ(rows[1][6], imagePath);
    EXPECT_EQ(rows[1][7], Sha256Of(image));
    EXPECT_EQ(rows[1][9], "finished");

    const CliResult forced = MakeJob({"--force", "--port-type", "1"});
    EXPECT_EQ(forced.ExitCode, 0) << forced.Err;
    EXPECT_THAT(ReadFileBytes(job), HasSubstr("\r\nName=line\r\n"));
    EXPECT_THAT(ReadFileBytes(job), HasSubstr("\r\nPortType=1\r\n"));
}

TEST_F(CliJobTest, AJobThatCannotBeRunOrAnImageOfAnotherHashOpensNoPort)
{
    ASSERT_EQ(MakeJob().ExitCode, 0);
    const std::string good = ReadFileBytes(job);
    // Changes the first match in a good job, so each case differs from a working one in a single
    // entry. If the text to replace were absent, replace would throw, and no case could run on an
    // unchanged job by mistake.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const Bytes other = MakeImage(2048, 9);
    struct Case {
        const char* Name;
        std::string Text;       // of the job file; none: no file
        Bytes Image;            // the image on disk
        int ExitCode;
        std::vector<std::string> Said;  // on standard error
    };
    // Exit code 2 stands for a job that cannot be used as written, 1 for a sound job whose image
    // on disk has another hash. In the latter case the message must give both hashes, or speak the
    // language the job sets.
    const Case cases[] = {
        {"no job file", "", image, 2, {"line.armjob"}},
        {"garbled", "\x7F" "ELF\x01\x01\x01", image, 2, {"line.armjob", "[Job]"}},
        {"no port", replaced("Ports=" + sim.SlavePath(), "Ports= "), image, 2, {"line.armjob", "Ports"}},
        {"an unknown variant", replaced("Variant=244", "Variant=243"), image, 2, {"line.armjob", "Variant=243"}},
        {"a missing image", replaced("Image=firmware.rom", "Image=gone.rom"), image, 2, {"line.armjob", "gone.rom"}},
        {"a hash garbled", replaced("ImageSha256=", "ImageSha256=x"), image, 2, {"line.armjob", "ImageSha256"}},
        {"a port the command line refuses", replaced("Ports=" + sim.SlavePath(), "Ports=COM99"), image, 2,
         {"line.armjob", "COM99"}},
        {"another image", good, other, 1, {imagePath, Sha256Of(image), Sha256Of(other)}},
        {"another image, in the job's language", good + "Language=en\r\n", other, 1,
         {"is not the job's: its SHA-256 is " + Sha256Of(other)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removed first, so that the case with no text really meets a missing file and not the job
        // of the case before.
        fs::remove(job);
        if (!c.Text.empty())
            WriteFileBytes(job, c.Text);
        WriteImage(c.Image);
        // Set up just before the run, so it counts the opens of this case alone.
        const OpenWatch opens(sim.SlavePath());

        const CliResult r = Run({"--job", job});

        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        for (const std::string& said : c.Said)
            EXPECT_THAT(r.Err, HasSubstr(said));
        EXPECT_EQ(opens.Opens(), 0);
        EXPECT_TRUE(!fs::exists(log) || ReadFileBytes(log).empty());
    }
    // Checked once for all the cases: the device received nothing from any of them.
    EXPECT_EQ(sim.Log().Frames().size(), 0u);
}

TEST_F(CliJobTest, AnImageChangedDuringTheLineStopsItBeforeTheNextBoard)
{
    // Brings a second board after the first, so that the line has something to load if it fails to
    // stop.
    sim.SwapBoardAfterFinish(BoardSwap);
    ASSERT_EQ(MakeJob().ExitCode, 0);
    CliProcess station(ARMLOADER_CLI, {"--job", job}, folder, budget);
    // The first board's Finish has arrived, so its pages came from the old image. The change is
    // made now, before the next board takes its place.
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdFinish, 1, budget.Left()));
    const Bytes changed = MakeImage(2048, 9);
    WriteImage(changed);

    const CliResult r = station.Wait();

    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Out, HasSubstr("Плата 1: тип 1, версия 0x0100, окончена, 2 страницы"));
    // The line must not take up the new contents and go on, as the job allows only the hash it
    // holds.
    EXPECT_THAT(r.Out, Not(HasSubstr("прочитан заново")));
    EXPECT_THAT(r.Err, HasSubstr(Sha256Of(changed)));
    EXPECT_THAT(r.Err, HasSubstr(Sha256Of(image)));
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 1, окончено 1,"));
    // One Finish and, in the log, the header with one row: the second board was neither loaded nor
    // recorded.
    EXPECT_EQ(SentRequests(sim.Log().Frames(), cmdFinish), 1u);
    EXPECT_EQ(CsvRows(ReadFileBytes(log)).size(), 2u);
}

TEST_F(CliJobTest, AnOptionBesideTheJobMayRepeatItButNotContradictIt)
{
    ASSERT_EQ(MakeJob({"--count", "1"}).ExitCode, 0);
    WriteFileBytes(folder / "other.rom", "other");
    // Each entry disagrees with a value in the job, except --check, which asks for another kind of
    // run. That is why its refusal is expected to name --job, and the others the job file.
    const std::vector<std::vector<std::string>> contradicting = {
        {"--port-type", "1"},
        {"--variant", "252"},
        {"--count", "2"},
        {"--log", (folder / "other.csv").string()},
        {"--device", sim.SlavePath() + "x"},
        {"--port", "3"},
        {(folder / "other.rom").string()},
        {"--variant", "240", "--clock", "7372800"},
        {"--check"},
    };
    for (const auto& more : contradicting) {
        SCOPED_TRACE(testing::PrintToString(more));
        std::vector<std::string> args{"--job", job};
        args.insert(args.end(), more.begin(), more.end());
        // The refusal must come before the port is touched, so opens are counted for each
        // combination.
        const OpenWatch opens(sim.SlavePath());

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_THAT(r.Err, HasSubstr(more.front() == "--check" ? "--job" : "line.armjob"));
        EXPECT_EQ(opens.Opens(), 0);
    }

    // The job's own values, some spelt otherwise, and what a job does not hold.
    const CliResult r = Run({"--job", job, "--port-type", "2", "--variant=244", "--count", "1", "--device",
                             sim.SlavePath(), "--log", (folder / "." / "line.csv").string(), "--wait-seconds", "20",
                             "--quiet", "--", imagePath});

    // Here the log's path has an extra "." in it and the variant is joined by "=", yet both count
    // as the job's own values. The wait and --quiet have no entry in the job, so they add to it
    // without contradicting anything.
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 1, окончено 1,"));
    EXPECT_THAT(r.Out, Not(HasSubstr("Определение версии")));  // --quiet came through
}

}  // namespace
