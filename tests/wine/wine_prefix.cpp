/*
 * Runs Windows programs under Wine for the tests, inside a prefix that an earlier setup step
 * prepared. The constructor reads that run's folder from a file, and the other paths of the prefix
 * are built from it, so a caller must find Unusable() empty before starting programs or mapping
 * ports. Programs go through Start, which rebuilds the environment from the tests' own. PortLink
 * and OwnDesktop make a change to the prefix when constructed and undo it when destroyed.
 */
#include "tests/wine/wine_prefix.h"

#include <cstring>
#include <fstream>
#include <system_error>

extern char** environ;

WinePrefix::WinePrefix() : cli_(ARMLOADER_WINDOWS_CLI)
{
    std::ifstream runFile(ARMLOADER_WINE_RUN_FILE);
    std::string run;
    // The build is checked first, so when both are missing the message names the build. run_ is
    // set only when both are present; otherwise it stays empty and paths made from it would be
    // relative.
    if (cli_.empty())
        unusable_ = "no Windows build given: configure with -DARMLOADER_WINDOWS_CLI=<armloader-cli.exe> "
                    "(scripts/test does, after scripts/build-windows)";
    else if (!std::getline(runFile, run) || run.empty())
        unusable_ = "no Wine prefix: Wine is not installed, or the test wine_prefix_setup did not run";
    else
        run_ = run;
}

WinePrefix::PortLink::PortLink(std::filesystem::path link, const std::string& device) : link_(std::move(link))
{
    // create_symlink fails if the name exists, so a link left there earlier has to go first.
    // Removing a name that is absent is no error.
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(device, link_);
}

WinePrefix::PortLink::~PortLink()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
}

WinePrefix::PortLink WinePrefix::MapPort(int portNumber, const std::string& device) const
{
    return PortLink(run_ / "ports" / ("com" + std::to_string(portNumber)), device);
}

WinePrefix::OwnDesktop::OwnDesktop(const WinePrefix& prefix) : prefix_(prefix)
{
    // The desktop's size is stored under its name before the second command selects that name.
    // Each command is waited for, so they run in this order.
    prefix_.Start("reg", {"add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "armloader", "/d", "1024x768", "/f"}, "")
        ->Wait(std::chrono::seconds(20));
    prefix_.Start("reg", {"add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", "armloader", "/f"}, "")
        ->Wait(std::chrono::seconds(20));
}

WinePrefix::OwnDesktop::~OwnDesktop()
{
    // Only the selection is deleted; the size entry stays, and /f lets the next OwnDesktop
    // overwrite it.
    prefix_.Start("reg", {"delete", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/f"}, "")
        ->Wait(std::chrono::seconds(20));
}

void WinePrefix::EndServer() const
{
    const std::vector<std::string> environment{"WINEPREFIX=" + (run_ / "prefix").string(),
                                               "TMPDIR=" + (run_ / "tmp").string(), "WINEDEBUG=-all",
                                               std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
    // wineserver finds its server by prefix and temporary folder, so both must match those in
    // Start. -k ends the server, and -w then waits until it is gone.
    ChildProcess({"wineserver", "-k"}, environment).Wait(std::chrono::seconds(20));
    ChildProcess({"wineserver", "-w"}, environment).Wait(std::chrono::seconds(20));
}

std::unique_ptr<ChildProcess> WinePrefix::StartCli(const std::vector<std::string>& args) const
{
    return Start(cli_, args, "");
}

std::unique_ptr<ChildProcess> WinePrefix::Start(const std::filesystem::path& program,
                                                const std::vector<std::string>& args, const std::string& locale,
                                                const std::string& display) const
{
    std::vector<std::string> environment;
    // Variables set below are dropped from the copy first, so none appears twice with conflicting
    // values.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view e = *entry;
        // No display: nothing may open a window.
        if (e.starts_with("WINE") || e.starts_with("DISPLAY=") || e.starts_with("WAYLAND_DISPLAY=") ||
            e.starts_with("TMPDIR="))
            continue;
        if (!locale.empty() && (e.starts_with("LANG=") || e.starts_with("LANGUAGE=") || e.starts_with("LC_")))
            continue;
        // Wine takes the user's language from LC_MESSAGES, which LC_ALL would override.
        if (e.starts_with("LC_ALL=") || e.starts_with("LC_MESSAGES="))
            continue;
        environment.emplace_back(e);
    }
    if (!locale.empty())
        environment.push_back("LANG=" + locale);
    // The programs speak their own language here, as the tests expect, whatever the code page.
    environment.push_back("LC_MESSAGES=ru_RU.UTF-8");
    if (!display.empty())
        environment.push_back("DISPLAY=" + display);
    // The prefix and the temporary folder under which its running server is found.
    environment.push_back("WINEPREFIX=" + (run_ / "prefix").string());
    environment.push_back("TMPDIR=" + (run_ / "tmp").string());
    environment.push_back("WINEDEBUG=-all");
    std::vector<std::string> command{"wine", program.string()};
    command.insert(command.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(command, environment);
}

// The Windows build's folders: cli/, app/win32/, tests/wine/probe/.
std::filesystem::path WinePrefix::WindowProgram() const
{
    // Two steps up from the file: build/cli/armloader-cli.exe gives build, then
    // build/app/win32/armloader.exe.
    return std::filesystem::path(cli_).parent_path().parent_path() / "app" / "win32" / "armloader.exe";
}

std::filesystem::path WinePrefix::Probe() const
{
    return std::filesystem::path(cli_).parent_path().parent_path() / "tests" / "wine" / "probe" / "armloader-probe.exe";
}

std::string WinePrefix::WindowsPath(const std::filesystem::path& path)
{
    // The path is made absolute first, since the drive's root is /: /tmp/a.bin becomes
    // Z:\tmp\a.bin.
    std::string name = "Z:" + std::filesystem::absolute(path).string();
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}
