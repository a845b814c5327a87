// The settings file as the program reads it at start: any bytes on disk as armloader.ini.

#include "app/forms/settings_file.h"
#include "fuzz/fuzz_check.h"
#include "platform/port_names.h"
#include "tests/support/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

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
    int left_ = 10;
    int top_ = 20;
    int width_ = 640;
    int height_ = 480;
};

void ReadAtStart(const TMIniFile& ini)
{
    for (const bool resizable : {false, true}) {
        Placement window(resizable);
        ini.ReadPlacement("MainWindow", window);
        FuzzCheck(window.Left() >= 0 && window.Top() >= 0, "a placement kept a negative position");
        if (resizable)
            FuzzCheck(window.Width() >= 0 && window.Height() >= 0, "a placement kept a negative size");
    }
    ini.ReadString("Common", "FN", "");
    ini.ReadInteger("RS232", "Port", 0);
    ResetPortPaths(false);
    LoadPortPaths(ini);
    ResetPortPaths(false);
}

// A value written is the value read back from disk by a fresh reader, and a write leaves the
// other sections alone.
void WriteAndReadBack(TMIniFile& ini)
{
    const std::string password = ini.ReadString("Access", "Password", "");
    try {
        ini.WriteInteger("RS232", "Port", 7);
        ini.WriteString("Common", "FN", "/tmp/fw.rom");
    } catch (const IniFileError&) {
        return;
    }
    const TMIniFile reread(ini.FileName());
    FuzzCheck(reread.ReadInteger("RS232", "Port", 0) == 7, "an integer written did not read back");
    FuzzCheck(reread.ReadString("Common", "FN", "") == "/tmp/fw.rom", "a string written did not read back");
    FuzzCheck(reread.ReadString("Access", "Password", "") == password, "a write changed another section");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TempFolder folder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = folder / "armloader.ini";
    WriteFileBytes(path, text);

    ParseIniInteger(std::string(text), -1);
    TMIniFile ini(path.string());
    ReadAtStart(ini);
    WriteAndReadBack(ini);
    return 0;
}
