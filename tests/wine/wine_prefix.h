#pragma once

#include "tests/support/child_process.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The Wine prefix that the test wine_prefix_setup made for this run (tests/wine/wine-prefix), and
// the Windows build's armloader-cli.exe run in it.
class WinePrefix {
public:
    WinePrefix();

    // Why the tests cannot run here (no Wine, no Windows build); empty when they can.
    const std::string& Unusable() const { return unusable_; }

    // Points COMn of the prefix at a device for the life of the returned object; every other
    // number names nothing.
    class PortLink {
    public:
        PortLink(std::filesystem::path link, const std::string& device);
        ~PortLink();
        PortLink(const PortLink&) = delete;
        PortLink& operator=(const PortLink&) = delete;

    private:
        std::filesystem::path link_;
    };
    PortLink MapPort(int portNumber, const std::string& device) const;

    // armloader-cli.exe of the Windows build, and beside it in that build the window program
    // armloader.exe and the window probe armloader-probe.exe.
    const std::string& Cli() const { return cli_; }
    std::filesystem::path WindowProgram() const;
    std::filesystem::path Probe() const;

    // armloader-cli.exe with these arguments, started in the prefix.
    std::unique_ptr<ChildProcess> StartCli(const std::vector<std::string>& args) const;
    // A Windows program of this machine, started in the prefix under a Unix locale (LANG, with the
    // LC_* of the tests' own environment dropped), from which Wine takes the ANSI code page, and
    // on an X display when one is named (none otherwise: nothing may open a window). Its user
    // language is Russian, the programs' own, in every locale.
    std::unique_ptr<ChildProcess> Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        const std::string& locale, const std::string& display = {}) const;

    // Ends the prefix's server and the desktop process with it, and waits for them. A desktop
    // started by a program without a display serves later programs without one too, so windows
    // need a new one; the next program starts the server again.
    void EndServer() const;

    // While it lives, the programs started in the prefix open their windows inside one window of
    // Wine's own desktop, where Wine places and sizes them as Windows does, with no window manager
    // between.
    class OwnDesktop {
    public:
        explicit OwnDesktop(const WinePrefix& prefix);
        ~OwnDesktop();
        OwnDesktop(const OwnDesktop&) = delete;
        OwnDesktop& operator=(const OwnDesktop&) = delete;

    private:
        const WinePrefix& prefix_;
    };

    // The name under which a Windows program sees a file of this machine (drive Z: is /).
    static std::string WindowsPath(const std::filesystem::path& path);

private:
    std::string unusable_;
    std::filesystem::path run_;
    std::string cli_;
};
