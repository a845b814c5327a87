// The settings file as the program reads it at start: any bytes on disk as armloader.ini, and the
// same bytes behind a UTF-8 byte order mark.

#include "app/forms/settings_file.h"
#include "fuzz/fuzz_check.h"
#include "platform/port_names.h"
#include "tests/support/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <filesystem>
#include <string_view>
#include <utility>

namespace {

// Runs one input through the settings reader and writer in three passes over files in a temporary
// folder. The first pass only reads, with this in-memory window receiving the stored placement.
// The second writes two values and checks them through a fresh reader, and the third compares the
// file with a copy behind a byte order mark. The passes share the file on disk, so its bytes are
// put back before the third.
class Placement : public TWindowPlacement {
public:
    explicit Placement(bool resizable) : resizable_(resizable) {}

    int WindowState() const override { return state_; }
    void SetWindowState(int state) override { state_ = state; }
    int Left() const override { return left_; }
    void SetLeft(int left) override { left_ = left; }
    int Top() const override { return top_; }
    void SetTop(int top) override { top_ = top; }
    int Width() const override { return width_; }
    void SetWidth(int width) override { width_ = width; }
    int Height() const override { return height_; }
    void SetHeight(int height) override { height_ = height; }
    bool Resizable() const override { return resizable_; }

private:
    bool resizable_;
    int state_ = wsNormal;
    // Position and size start out non-negative, so a negative one after ReadPlacement can only
    // have been set by it.
    int left_ = 10;
    int top_ = 20;
    int width_ = 640;
    int height_ = 480;
};

void ReadAtStart(const TMIniFile& ini)
{
    // Both kinds of window are tried, as the size is checked only for a resizable one while the
    // position is checked for both.
    for (const bool resizable : {false, true}) {
        Placement window(resizable);
        ini.ReadPlacement("MainWindow", window);
        FuzzCheck(window.Left() >= 0 && window.Top() >= 0, "a placement kept a negative position");
        if (resizable)
            FuzzCheck(window.Width() >= 0 && window.Height() >= 0, "a placement kept a negative size");
    }
    // The values read here are dropped: any result will do, as long as the call returns.
    ini.ReadString("Common", "FN", "");
    ini.ReadInteger("RS232", "Port", 0);
    // The loaded paths outlive this call, so they are reset before and after; otherwise one
    // input's paths could reach the next and a failure would not repeat from its input alone.
    ResetPortPaths(false);
    LoadPortPaths(ini);
    ResetPortPaths(false);
}

// A value written is the value read back from disk by a fresh reader, and a write leaves the
// other sections alone.
void WriteAndReadBack(TMIniFile& ini)
{
    // Taken before the writes, to be compared with what the file holds after them.
    const std::string password = ini.ReadString("Access", "Password", "");
    try {
        ini.WriteInteger("RS232", "Port", 7);
        ini.WriteString("Common", "FN", "/tmp/fw.rom");
    } catch (const IniFileError&) {
        // A refused write is an accepted outcome, and with it nothing is left to read back.
        return;
    }
    // A second object opened by file name has to take the values from disk, where asking ini again
    // could only show what it holds in memory.
    const TMIniFile reread(ini.FileName());
    FuzzCheck(reread.ReadInteger("RS232", "Port", 0) == 7, "an integer written did not read back");
    FuzzCheck(reread.ReadString("Common", "FN", "") == "/tmp/fw.rom", "a string written did not read back");
    FuzzCheck(reread.ReadString("Access", "Password", "") == password, "a write changed another section");
}

// Behind a UTF-8 byte order mark the same bytes read and are written as without it, and the
// mark stays in front.
void SameBehindByteOrderMark(const std::filesystem::path& plain, const std::filesystem::path& marked)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    const std::string text = ReadFileBytes(plain);
    if (std::string_view(text).starts_with(bom))
        return;  // a second mark would be text of the first line
    WriteFileBytes(marked, std::string(bom) + text);
    TMIniFile withMark(marked.string());
    const TMIniFile without(plain.string());
    FuzzCheck(withMark.Readable() == without.Readable(), "a byte order mark changed whether the file reads");
    // The default "-" keeps a missing key apart from one with an empty value.
    for (const auto& [section, key] : {std::pair{"RS232", "Port"}, {"Common", "FN"}, {"Ports", "COM1"}})
        FuzzCheck(withMark.ReadString(section, key, "-") == without.ReadString(section, key, "-"),
                  "a byte order mark changed a value read");
    // The reads are compared before this point because the writes below change both files.
    TMIniFile edited(plain.string());
    // A refusal is fine as long as both files get the same answer, so the two outcomes are
    // recorded apart and compared afterwards.
    bool written = true;
    bool writtenWithMark = true;
    try {
        edited.WriteString("Ports", "COM1", "/dev/x");
    } catch (const IniFileError&) {
        written = false;
    }
    try {
        withMark.WriteString("Ports", "COM1", "/dev/x");
    } catch (const IniFileError&) {
        writtenWithMark = false;
    }
    FuzzCheck(written == writtenWithMark, "a byte order mark changed whether the file may be written");
    // Compares whole files, also when both writes were refused.
    FuzzCheck(ReadFileBytes(marked) == std::string(bom) + ReadFileBytes(plain),
              "a write lost the byte order mark or changed other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Created once and kept for the whole run; each input overwrites the files of the one before.
    static const TempFolder folder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = folder / "armloader.ini";
    WriteFileBytes(path, text);

    // The number parser gets the whole input directly, so it also meets text that no key in the
    // file would hand it.
    ParseIniInteger(std::string(text), -1);
    TMIniFile ini(path.string());
    ReadAtStart(ini);
    WriteAndReadBack(ini);
    // WriteAndReadBack may have changed the file, and the comparison has to start from the input's
    // own bytes.
    WriteFileBytes(path, text);
    SameBehindByteOrderMark(path, folder / "marked.ini");
    return 0;
}
