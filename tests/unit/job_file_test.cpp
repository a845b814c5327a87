#include "job/job_file.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

const std::string Sha = "c729d57bfd9fa43125279e00ef83c37f42f77761a5f16aa0181454aafdf0d715";

// A job file of these lines ("Key=value", CR LF between them) beside an image fw.rom.
class JobFileTest : public ::testing::Test {
protected:
    JobFileTest()
    {
        WriteFileBytes(folder / "fw.rom", "image");
        fs::create_directory(folder / "sub");
        WriteFileBytes(folder / "sub" / "other.rom", "image");
    }

    std::string Write(const std::vector<std::string>& lines, const std::string& head = "[Job]\r\n",
                      const std::string& end = "\r\n")
    {
        std::string text = head;
        for (const std::string& line : lines)
            text += line + end;
        WriteFileBytes(file, text);
        return file.string();
    }

    static std::vector<std::string> Typical()
    {
        return {"Name=Line 1", "Image=fw.rom", "ImageSha256=" + Sha, "Variant=244", "PortType=2",
                "Ports=COM3",  "Log=boards.csv"};
    }

    static std::vector<std::string> Without(std::vector<std::string> lines, const std::string& key)
    {
        std::erase_if(lines, [&](const std::string& line) { return line.starts_with(key + "="); });
        return lines;
    }

    static std::vector<std::string> With(std::vector<std::string> lines, const std::string& line)
    {
        const std::string key = line.substr(0, line.find('='));
        lines = Without(lines, key);
        lines.push_back(line);
        return lines;
    }

    std::string Error(const std::string& fileName)
    {
        try {
            ReadJobFile(fileName);
        } catch (const JobFileError& e) {
            return e.what();
        }
        return "(read)";
    }

    TempFolder folder;
    fs::path file = folder / "line.armjob";
};

TEST_F(JobFileTest, ATypicalJobReadsWithItsPathsFromItsOwnFolder)
{
    const Job job = ReadJobFile(Write(Typical()));

    EXPECT_EQ(job.Name, "Line 1");
    EXPECT_EQ(job.Image, (folder / "fw.rom").string());
    EXPECT_EQ(job.ImageSha256, Sha);
    EXPECT_EQ(job.Variant, 244);
    EXPECT_EQ(job.PortType, 2);
    EXPECT_EQ(job.ClockHz, std::nullopt);
    EXPECT_EQ(job.Ports, std::vector<std::string>{"COM3"});
    EXPECT_EQ(job.Log, (folder / "boards.csv").string());
    EXPECT_EQ(job.Count, std::nullopt);
    EXPECT_EQ(job.Language, std::nullopt);
}

TEST_F(JobFileTest, EveryFormOfAGoodFileReadsAsMeant)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        std::string Head;
        std::string End;
        void (*Check)(const Job& job, const fs::path& folder);
    };
    const Case cases[] = {
        {"a byte order mark", Typical(), "\xEF\xBB\xBF[Job]\r\n", "\r\n",
         [](const Job& job, const fs::path&) { EXPECT_EQ(job.Name, "Line 1"); }},
        {"LF line ends", Typical(), "[Job]\n", "\n",
         [](const Job& job, const fs::path&) { EXPECT_EQ(job.Ports, std::vector<std::string>{"COM3"}); }},
        {"CR LF, keys in any case, blanks around =", With(Without(Typical(), "Ports"), "  ports =  3 , COM4 ,socket://host:4001"),
         "[job]\r\n", "\r\n",
         [](const Job& job, const fs::path&) {
             EXPECT_EQ(job.Ports, (std::vector<std::string>{"3", "COM4", "socket://host:4001"}));
         }},
        {"paths below and above the folder", With(With(Typical(), "Image=sub/../sub/other.rom"), "Log=../boards.csv"),
         "[Job]\r\n", "\r\n",
         [](const Job& job, const fs::path& folder) {
             EXPECT_EQ(job.Image, (folder / "sub" / "other.rom").string());
             EXPECT_EQ(job.Log, (folder.parent_path() / "boards.csv").string());
         }},
        {"an absolute image", With(Typical(), "Image=/proc/self/status"), "[Job]\r\n", "\r\n",
         [](const Job& job, const fs::path&) { EXPECT_EQ(job.Image, "/proc/self/status"); }},
        {"a hash in capitals", With(Typical(), "ImageSha256=C729D57BFD9FA43125279E00EF83C37F42F77761A5F16AA0181454AAFDF0D715"),
         "[Job]\r\n", "\r\n", [](const Job& job, const fs::path&) { EXPECT_EQ(job.ImageSha256, Sha); }},
        {"240 with its clock, a count and a language",
         With(With(With(With(Typical(), "Variant=240"), "Clock=7.3728e6"), "Count=250"), "Language=en"), "[Job]\r\n",
         "\r\n",
         [](const Job& job, const fs::path&) {
             EXPECT_EQ(job.Variant, 240);
             EXPECT_EQ(job.ClockHz, 7372800.0);
             EXPECT_EQ(job.Count, 250u);
             EXPECT_EQ(job.Language, Language::English);
         }},
        {"a quoted name keeps its blanks", With(Typical(), "Name=\" Line 2 \""), "[Job]\r\n", "\r\n",
         [](const Job& job, const fs::path&) { EXPECT_EQ(job.Name, " Line 2 "); }},
        {"another section and comments around it", Typical(), "; made by hand\r\n[Other]\r\nName=x\r\n[Job]\r\n", "\r\n",
         [](const Job& job, const fs::path&) { EXPECT_EQ(job.Name, "Line 1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Check(ReadJobFile(Write(c.Lines, c.Head, c.End)), folder.Path());
        } catch (const JobFileError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(JobFileTest, EveryFaultIsRefusedNamingTheFileAndTheKey)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        std::string Named;  // beside the file's name
    };
    std::vector<Case> cases;
    for (const char* key : {"Name", "Image", "ImageSha256", "Variant", "PortType", "Ports", "Log"}) {
        cases.push_back({key, Without(Typical(), key), key});
        cases.push_back({key, With(Typical(), std::string(key) + "=  "), key});
    }
    const Case wrong[] = {
        {"a clock missing for 240", With(Typical(), "Variant=240"), "Clock"},
        {"a clock for 244", With(Typical(), "Clock=7372800"), "Clock"},
        {"a clock of zero", With(With(Typical(), "Variant=240"), "Clock=0"), "Clock=0"},
        {"a clock of words", With(With(Typical(), "Variant=240"), "Clock=fast"), "Clock=fast"},
        {"a clock without end", With(With(Typical(), "Variant=240"), "Clock=inf"), "Clock=inf"},
        {"an unknown variant", With(Typical(), "Variant=245"), "Variant=245"},
        {"a variant of words", With(Typical(), "Variant=two"), "Variant=two"},
        {"a variant in hex", With(Typical(), "Variant=0xF4"), "Variant=0xF4"},
        {"a port type of 3", With(Typical(), "PortType=3"), "PortType=3"},
        {"a port type with a sign", With(Typical(), "PortType=-1"), "PortType=-1"},
        {"no port between commas", With(Typical(), "Ports=3,,4"), "Ports=3,,4"},
        {"a trailing comma", With(Typical(), "Ports=3,"), "Ports=3,"},
        {"a missing image", With(Typical(), "Image=gone.rom"), "gone.rom"},
        {"an image that is a folder", With(Typical(), "Image=sub"), "Image"},
        {"a short hash", With(Typical(), "ImageSha256=" + Sha.substr(1)), "ImageSha256="},
        {"a hash with a letter past f", With(Typical(), "ImageSha256=g" + Sha.substr(1)), "ImageSha256=g"},
        {"a count of zero", With(Typical(), "Count=0"), "Count=0"},
        {"a count past 32 bits", With(Typical(), "Count=4294967296"), "Count=4294967296"},
        {"a count of words", With(Typical(), "Count=many"), "Count=many"},
        {"an unknown language", With(Typical(), "Language=de"), "Language=de"},
        {"a CR inside the name", With(Typical(), "Name=a\rb"), "Name"},
        {"a value the ini reader may have cut", With(Typical(), "Log=" + std::string(2047, 'x')), "Log"},
    };
    cases.insert(cases.end(), std::begin(wrong), std::end(wrong));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string message = Error(Write(c.Lines));
        EXPECT_THAT(message, HasSubstr("line.armjob"));
        EXPECT_THAT(message, HasSubstr(c.Named));
    }
}

TEST_F(JobFileTest, AFileThatIsNoJobIsRefusedNamingIt)
{
    const fs::path unreadable = folder / "locked.armjob";
    WriteFileBytes(unreadable, "[Job]\r\nName=x\r\n");
    fs::permissions(unreadable, fs::perms::none);
    const bool root = geteuid() == 0;
    struct Case {
        const char* Name;
        std::string File;
        std::string Text;  // of the message, beside the file's name
    };
    const Case cases[] = {
        {"missing", (folder / "none.armjob").string(), "нет"},
        {"a folder", (folder / "sub").string(), "не прочитать"},
        {"binary", Write({"Name=x\0y"}, std::string("\x7F" "ELF\0\0", 6)), "[Job]"},
        {"text without the section", Write(Typical(), "[Station]\r\n"), "[Job]"},
        {"an empty file", Write({}, ""), "[Job]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string message = Error(c.File);
        EXPECT_THAT(message, HasSubstr(fs::path(c.File).filename().string()));
        EXPECT_THAT(message, HasSubstr(c.Text));
    }
    if (!root) {
        EXPECT_THAT(Error(unreadable.string()), HasSubstr("locked.armjob не прочитать"));
    }
}

TEST_F(JobFileTest, AJobWrittenReadsBackTheSameWithPathsInsideItsFolderRelative)
{
    Job job;
    job.Name = " Line \"3\" ";
    job.Image = (folder / "sub" / "other.rom").string();
    job.ImageSha256 = Sha;
    job.Variant = 240;
    job.PortType = 1;
    job.ClockHz = 14745600.5;
    job.Ports = {"3", "COM4", "/dev/ttyUSB0", "rfc2217://[::1]:4001"};
    job.Log = "/var/tmp/boards.csv";
    job.Count = 4000000000u;
    job.Language = Language::Russian;

    WriteJobFile(job, file.string());
    const std::string text = ReadFileBytes(file);

    EXPECT_THAT(text, HasSubstr("\r\nImage=sub/other.rom\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\nLog=/var/tmp/boards.csv\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\nPorts=3,COM4,/dev/ttyUSB0,rfc2217://[::1]:4001\r\n"));
    EXPECT_EQ(ReadJobFile(file.string()), job);
    // Moved with its image, the job still finds it.
    const fs::path moved = folder / "moved";
    fs::create_directories(moved / "sub");
    fs::copy_file(file, moved / "line.armjob");
    fs::copy_file(job.Image, moved / "sub" / "other.rom");
    EXPECT_EQ(ReadJobFile((moved / "line.armjob").string()).Image, (moved / "sub" / "other.rom").string());
}

TEST_F(JobFileTest, TheWriterRefusesWhatTheFileCannotHoldAndKeepsTheOldFile)
{
    Job good = ReadJobFile(Write(Typical()));
    const std::string before = ReadFileBytes(file);
    struct Case {
        const char* Name;
        void (*Spoil)(Job& job);
        const char* Named;
    };
    const Case cases[] = {
        {"a comma in a port", [](Job& job) { job.Ports = {"a,b"}; }, "a,b"},
        {"an empty port", [](Job& job) { job.Ports = {"3", ""}; }, "«»"},
        {"a blank around a port", [](Job& job) { job.Ports = {" 3"}; }, " 3"},
        {"a line break in the name", [](Job& job) { job.Name = "a\nb"; }, "Name"},
        {"an empty name", [](Job& job) { job.Name = " "; }, "Name"},
        {"a name too long", [](Job& job) { job.Name = std::string(3000, 'x'); }, "Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Job job = good;
        c.Spoil(job);
        try {
            WriteJobFile(job, file.string());
            ADD_FAILURE() << "written";
        } catch (const JobFileError& e) {
            EXPECT_THAT(e.what(), HasSubstr("line.armjob"));
            EXPECT_THAT(e.what(), HasSubstr(c.Named));
        }
        EXPECT_EQ(ReadFileBytes(file), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3);
}

TEST(LockedImage, AnImageOfAnotherHashIsRefusedNamingBoth)
{
    const std::string locked = ImageSha256(std::vector<uint8_t>{1, 2, 3});
    const std::string other = ImageSha256(std::vector<uint8_t>{1, 2, 4});

    EXPECT_EQ(LockedImageProblem("/srv/fw.rom", locked, locked), std::nullopt);
    const auto problem = LockedImageProblem("/srv/fw.rom", other, locked);
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, HasSubstr("/srv/fw.rom"));
    EXPECT_THAT(*problem, HasSubstr(locked));
    EXPECT_THAT(*problem, HasSubstr(other));
}

}  // namespace
