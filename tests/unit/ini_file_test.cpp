/*
 * Checks the ini reader and writer against real files in a temporary folder, down to single bytes.
 * A test puts exact bytes on disk, works on them through TIniFile, and compares the returned
 * values or the whole file afterwards. Most rules stand in tables with the expected result beside
 * the input. Integers have two layers: ReadInteger fetches the text as ReadString does, and
 * ParseIniInteger turns it into a number or the default.
 */
#include "platform/ini_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

// UTF-8 byte order mark, kept as a string of its own so that the cases can put it in front of a
// file or in the middle.
const std::string Bom = "\xEF\xBB\xBF";

struct ReadCase {
    const char* section;
    const char* key;
    std::string expected;
};

TEST(IniFile, ReadsByTheProfileRules)
{
    TempFolder folder;
    const auto path = folder / "read.ini";
    WriteFileBytes(path, "; comment=1\r\n"
                         "[Common]\r\n"
                         "FN = /fw/a.rom ; not a comment  \r\n"
                         "  Quoted = \"  spaced  \"  \r\n"
                         "Single='x'\r\n"
                         "Mismatch=\"x'\r\n"
                         "Lonely=\"\r\n"
                         "Empty=\r\n"
                         "NoEquals\r\n"
                         "Dup=first\r\n"
                         "dup=second\r\n"
                         "Long=" + std::string(3000, 'v') + "\r\n"
                         "[ MainWindow ]\n"
                         "Left=5\n"
                         "[common]\r\n"
                         "Late=1\r\n"
                         "[Tail]\r\n"
                         "Last=no line end");
    // Blanks around key and value go first, then one pair of equal quotes; blanks inside the
    // quotes stay. A lone quote is first and last character at once but no pair, so it is kept, as
    // are quotes that differ. An empty value is found and returned as "", while a line without =
    // leaves the default. Of 3000 characters 2047 come back.
    const ReadCase cases[] = {
        {"Common", "FN", "/fw/a.rom ; not a comment"},
        {"COMMON", "fn", "/fw/a.rom ; not a comment"},
        {"Common", "Quoted", "  spaced  "},
        {"Common", "Single", "x"},
        {"Common", "Mismatch", "\"x'"},
        {"Common", "Lonely", "\""},
        {"Common", "Empty", ""},
        {"Common", "NoEquals", "default"},
        {"Common", "Dup", "first"},
        {"Common", "Long", std::string(2047, 'v')},
        {"mainwindow", "left", "5"},
        {"Common", "Late", "default"},  // only the first section of a name counts
        {"Tail", "Last", "no line end"},
        {"Missing", "FN", "default"},
        {"Common", "comment", "default"},
    };
    const TIniFile ini(path.string());
    for (const ReadCase& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
}

TEST(IniFile, ReadsAFileBehindAByteOrderMarkAsWithoutIt)
{
    TempFolder folder;
    const auto path = folder / "notepad.ini";
    const std::string body = "[Ports]\r\nCOM5=/dev/pts/7\r\n[RS232]\r\nPort=5\r\n";
    WriteFileBytes(path, Bom + body);
    const TIniFile ini(path.string());
    EXPECT_TRUE(ini.Readable());
    EXPECT_EQ(ini.ReadString("Ports", "COM5", "none"), "/dev/pts/7");
    EXPECT_EQ(ini.ReadInteger("RS232", "Port", 0), 5);
    // Only a mark in front is one: the same bytes inside the file are text.
    WriteFileBytes(path, "\r\n" + Bom + body);
    // The header line now starts with the three mark bytes instead of a bracket, so no section
    // Ports exists and the default comes back.
    EXPECT_EQ(TIniFile(path.string()).ReadString("Ports", "COM5", "none"), "none");
}

TEST(IniFile, ReadsIntegersThroughTheTextRules)
{
    TempFolder folder;
    const auto path = folder / "numbers.ini";
    // Hex is quoted: the quotes are stripped while the text is read, so the parser sees 0x20 and
    // gives 32. Text exists but is no number, which ends in the same default as an absent key.
    WriteFileBytes(path, "[N]\r\nDollar = $20\r\nHex=\"0x20\"\r\nText=abc\r\nNegative=-32000\r\n");
    const TIniFile ini(path.string());
    EXPECT_EQ(ini.ReadInteger("n", "dollar", 7), 32);
    EXPECT_EQ(ini.ReadInteger("N", "Hex", 7), 32);
    EXPECT_EQ(ini.ReadInteger("N", "Text", 7), 7);
    EXPECT_EQ(ini.ReadInteger("N", "Negative", 7), -32000);
    EXPECT_EQ(ini.ReadInteger("N", "Absent", 7), 7);
}

TEST(IniFile, ParsesIntegersAsTheOldRuntime)
{
    // Blanks may lead a decimal or $ number but not 0x, and may not trail. A sign goes with
    // decimals only. Hex is a 32-bit pattern, so $FFFFFFFF is -1. Its value counts, not its
    // digits: $000000010 is 16, while $100000000 needs 33 bits and gives the default. Decimals
    // must fit the signed range, so 2147483648 fails and -2147483648 passes.
    const struct {
        const char* text;
        int32_t expected;  // -7 is the default
    } cases[] = {
        {"$20", 32},
        {"0x20", 32},
        {"0X1f", 31},
        {"abc", -7},
        {"-32000", -32000},
        {"+15", 15},
        {"   12", 12},
        {"  $10", 16},
        {"12 ", -7},
        {"12abc", -7},
        {"", -7},
        {"$", -7},
        {"0x", -7},
        {"  0x20", -7},
        {"- 5", -7},
        {"-$10", -7},
        {"+-5", -7},
        {"$FFFFFFFF", -1},
        {"$7fffffff", INT32_MAX},
        {"$000000010", 16},
        {"$100000000", -7},
        {"2147483647", INT32_MAX},
        {"2147483648", -7},
        {"-2147483648", INT32_MIN},
        {"-2147483649", -7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIniInteger(c.text, -7), c.expected) << '"' << c.text << '"';
}

TEST(IniFile, GrowsAFileMadeFromNothingInWriteOrder)
{
    TempFolder folder;
    const auto path = folder / "new.ini";
    // The object is made while no file exists. Reads then give their defaults, and the first write
    // creates the file.
    TIniFile ini(path.string());
    EXPECT_EQ(ini.ReadString("Common", "FN", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("RS232", "Port", 4), 4);

    // The order of these calls becomes the order of sections and keys in the new file, so changing
    // it changes the expected bytes.
    const auto writeAll = [&](int port, const std::string& fn, int left) {
        ini.WriteInteger("RS232", "Port", port);
        ini.WriteString("Common", "FN", fn);
        ini.WriteInteger("MainWindow", "State", 0);
        ini.WriteInteger("MainWindow", "Left", left);
        ini.WriteInteger("MainWindow", "Top", 20);
        ini.WriteInteger("MainWindow", "Width", 300);
        ini.WriteInteger("MainWindow", "Height", 200);
    };
    writeAll(3, "/fw/a.rom", 10);
    const std::string first = "[RS232]\r\nPort=3\r\n"
                              "[Common]\r\nFN=/fw/a.rom\r\n"
                              "[MainWindow]\r\nState=0\r\nLeft=10\r\nTop=20\r\nWidth=300\r\nHeight=200\r\n";
    EXPECT_EQ(ReadFileBytes(path), first);

    // A second pass replaces values where they stand.
    writeAll(12, "/другая папка/b.rom", -32000);
    const std::string second =
        "[RS232]\r\nPort=12\r\n"
        "[Common]\r\nFN=/другая папка/b.rom\r\n"
        "[MainWindow]\r\nState=0\r\nLeft=-32000\r\nTop=20\r\nWidth=300\r\nHeight=200\r\n";
    EXPECT_EQ(ReadFileBytes(path), second);
    EXPECT_EQ(ini.ReadString("Common", "FN", ""), "/другая папка/b.rom");
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", 0), -32000);

    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

struct EditCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST(IniFile, EditsKeepEveryOtherLineByteForByte)
{
    // A replaced line loses its old blanks: "  x = 1 " becomes x=9. It keeps the key as the file
    // spells it, so writing left gives LEFT=5. A new key goes behind the last non-blank line of
    // its section, ahead of the blank lines before the next one. A last line without an end gets
    // one first, or the new text would run into it. Only the first section of a name is searched,
    // so k in [a] stays 1.
    const EditCase cases[] = {
        {"value replaced where it stands", "; head\n[A]\r\n  x = 1 \r\nkeep =  spaced ;c\r\n\r\n[B]\r\ny=2",
         "A", "x", "9", "; head\n[A]\r\nx=9\r\nkeep =  spaced ;c\r\n\r\n[B]\r\ny=2"},
        {"other letter case", "[Main]\r\nLEFT=1\r\n", "main", "left", "5", "[Main]\r\nLEFT=5\r\n"},
        {"new key after the last non-blank line", "[A]\r\nx=1\r\n\r\n\r\n[B]\r\n", "A", "y", "2",
         "[A]\r\nx=1\r\ny=2\r\n\r\n\r\n[B]\r\n"},
        {"new key after a comment", "[A]\r\n;note\r\n\r\n", "A", "k", "v", "[A]\r\n;note\r\nk=v\r\n\r\n"},
        {"new key behind a last line without line end", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"new section without a blank line", " \r\n[A]\r\nx=1\r\n", "B", "k", "v",
         " \r\n[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"new section behind a last line without line end", "[A]\r\nx=1", "B", "k", "v",
         "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"first of two sections of a name", "[A]\r\n[a]\r\nk=1\r\n", "A", "k", "2",
         "[A]\r\nk=2\r\n[a]\r\nk=1\r\n"},
        {"line without = is no key", "[A]\r\nk\r\n", "A", "k", "v", "[A]\r\nk\r\nk=v\r\n"},
        // Notepad's byte order mark stays in front and hides no section.
        {"first section behind a byte order mark", Bom + "[Ports]\r\nCOM5=/dev/a\r\n", "ports", "com5",
         "/dev/b", Bom + "[Ports]\r\nCOM5=/dev/b\r\n"},
        {"new key behind a byte order mark", Bom + "[A]\r\nx=1", "A", "y", "2", Bom + "[A]\r\nx=1\r\ny=2\r\n"},
        {"new section behind a lone byte order mark", Bom, "B", "k", "v", Bom + "[B]\r\nk=v\r\n"},
    };
    TempFolder folder;
    const auto path = folder / "edit.ini";
    for (const EditCase& c : cases) {
        WriteFileBytes(path, c.before);
        TIniFile(path.string()).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(ReadFileBytes(path), c.after) << c.name;
    }
}

TEST(IniFile, FailedWritesRaiseAndLoseNothing)
{
    namespace fs = std::filesystem;
    TempFolder folder;
    fs::create_directory(folder / "folder.ini");
    const auto kept = folder / "kept.ini";
    WriteFileBytes(kept, "[A]\r\nk=1\r\n");
    // Read-only is refused even for root, who could write it anyway.
    const auto readOnly = folder / "read-only.ini";
    WriteFileBytes(readOnly, "[A]\r\nk=1\r\n");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto binary = folder / "binary.ini";
    // The length is given because the content holds a zero byte, at which a plain literal would
    // end: 5 bytes of header line, 3 of k=1 and the two binary ones make 10.
    WriteFileBytes(binary, std::string("[A]\r\nk=1\0\x7f", 10));
    const auto prose = folder / "prose.ini";
    WriteFileBytes(prose, "Dear diary,\r\nnothing here is a setting.\r\n");
    const auto loop = folder / "loop.ini";
    // A link to itself can never be resolved, so opening it fails though the name exists in the
    // folder.
    fs::create_symlink(loop, loop);
    // A path with nothing at it counts as readable, like an empty file, so only the write fails
    // there. The folder, the binary file, the prose and the looping link exist but cannot be taken
    // as settings: readable is false, and a write is refused rather than replacing them. The line
    // break in the third value would otherwise start a section [B] of its own.
    const struct {
        fs::path path;
        const char* value;
        std::string message;
        bool readable;
    } cases[] = {
        {folder / "missing" / "x.ini", "1", "Unable to write to " + (folder / "missing" / "x.ini").string(), true},
        {folder / "folder.ini", "1", "Unable to write to " + (folder / "folder.ini").string(), false},
        {kept, "1\r\n[B]", "Unable to write to " + kept.string() + ": the value of k holds a line break", true},
        {readOnly, "2", "Unable to write to " + readOnly.string(), true},
        {binary, "2", "Unable to write to " + binary.string(), false},
        {prose, "2", "Unable to write to " + prose.string(), false},
        {loop, "2", "Unable to write to " + loop.string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TIniFile ini(c.path.string());
        EXPECT_EQ(ini.Readable(), c.readable);
        if (!c.readable) {
            EXPECT_EQ(ini.ReadInteger("A", "k", 7), 7);
        }
        try {
            ini.WriteString("A", "k", c.value);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const IniFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(ReadFileBytes(kept), "[A]\r\nk=1\r\n");
    EXPECT_EQ(ReadFileBytes(readOnly), "[A]\r\nk=1\r\n");
    EXPECT_EQ(ReadFileBytes(binary), std::string("[A]\r\nk=1\0\x7f", 10));
    EXPECT_EQ(ReadFileBytes(prose), "Dear diary,\r\nnothing here is a setting.\r\n");
    EXPECT_TRUE(fs::is_directory(folder / "folder.ini"));
    EXPECT_TRUE(fs::is_symlink(loop));
    // The six entries are those made above. A seventh would be a temporary file left by a failed
    // write, or the folder "missing" created on the way.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 6);
}

TEST(IniFile, ReplacedFileKeepsItsLinkAndPermissions)
{
    namespace fs = std::filesystem;
    TempFolder folder;
    const auto target = folder / "real.ini";
    const auto link = folder / "link.ini";
    WriteFileBytes(target, "[A]\r\nk=1\r\n");
    // Bits that no usual umask gives a new file.
    const auto kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(target, kept);
    fs::create_symlink(target, link);
    // A second name for the same file. The equivalent check below holds only while both names lead
    // to one file, so a write that renames a new file over real.ini would fail the test.
    const auto other = folder / "other-name.ini";
    fs::create_hard_link(target, other);
    TIniFile(link.string()).WriteInteger("A", "k", 2);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "[A]\r\nk=2\r\n");
    EXPECT_EQ(fs::status(target).permissions(), kept);
    EXPECT_TRUE(fs::equivalent(target, other));
}

}  // namespace
