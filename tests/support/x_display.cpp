#include "tests/support/x_display.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// For the server and the window manager each to start while builds keep both cores busy.
constexpr auto StartLimit = 15s;

bool OnPath(const std::string& program)
{
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> Environment(const std::string& display)
{
    // A UTF-8 locale: xdotool matches titles with Cyrillic in them only under one.
    std::vector<std::string> environment{"DISPLAY=" + display, "HOME=" + std::string(getenv("HOME") ? getenv("HOME") : "/tmp"),
                                         "LANG=C.UTF-8"};
    if (const char* path = getenv("PATH"))
        environment.push_back(std::string("PATH=") + path);
    return environment;
}

// The process that holds display n, as its lock file says; -1 when none can be read.
pid_t LockHolder(int n)
{
    std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
    long pid = -1;
    lock >> pid;
    return lock ? static_cast<pid_t>(pid) : -1;
}

} // namespace

XDisplay::XDisplay(int width, int height)
{
    for (const char* program : {"Xvfb", "openbox", "xprop", "xdotool"})
        if (!OnPath(program)) {
            unusable_ = std::string(program) + " is not installed (scripts/install-deps installs it)";
            return;
        }
    // A display number that nobody holds: its socket does not exist yet. One limit for every
    // number tried: a server that never comes up is not waited for once per number.
    const auto serverDeadline = Clock::now() + StartLimit;
    for (int n = 40 + getpid() % 200; n < 1000 && name_.empty() && Clock::now() < serverDeadline; n += 7) {
        const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        const std::string name = ":" + std::to_string(n);
        auto server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", name, "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                     "-noreset"},
            Environment(name));
        while (!std::filesystem::exists(socket) && Clock::now() < serverDeadline)
            std::this_thread::sleep_for(20ms);
        // Two tests may try one number at once: the display is ours only if our server holds its lock.
        if (!std::filesystem::exists(socket) || LockHolder(n) != server->Pid())
            continue;
        name_ = name;
        server_ = std::move(server);
    }
    if (name_.empty()) {
        unusable_ = "Xvfb did not start";
        return;
    }
    // The socket comes before the server takes clients, and a window manager that finds no server
    // just ends. (Without -noreset the server also resets when its last client leaves, as this
    // probe does, and refuses clients meanwhile.)
    const auto deadline = Clock::now() + StartLimit;
    while (Run({"xprop", "-root"}).ExitCode != 0) {
        if (Clock::now() >= deadline) {
            unusable_ = "Xvfb does not take clients on " + name_;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"}, Environment(name_));
    // The manager is in charge once it has announced itself on the root window.
    while (Clock::now() < deadline) {
        if (Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).Output.find("window id") != std::string::npos)
            return;
        std::this_thread::sleep_for(50ms);
    }
    unusable_ = "openbox did not start on " + name_;
}

std::vector<std::string> XDisplay::ClientEnvironment() const { return Environment(name_); }

ChildResult XDisplay::Run(const std::vector<std::string>& args, std::chrono::milliseconds limit) const
{
    return ChildProcess(args, Environment(name_)).Wait(limit);
}

namespace {
// xdotool takes the title as a regular expression.
std::string ExactTitle(const std::string& title)
{
    std::string pattern = "^";
    for (char c : title) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}
} // namespace

bool XDisplay::WaitForWindow(const std::string& title, std::chrono::milliseconds limit) const
{
    const ChildResult found = Run({"xdotool", "search", "--sync", "--limit", "1", "--name", ExactTitle(title)}, limit);
    return !found.TimedOut && found.ExitCode == 0;
}

bool XDisplay::Keys(const std::string& title, const std::vector<std::string>& keys) const
{
    // A message box is active already, and the manager may not hand it the activation again.
    const std::vector<std::string> find{"xdotool", "search", "--limit", "1", "--name", ExactTitle(title)};
    std::vector<std::string> activate = find;
    activate.insert(activate.end(), {"windowactivate", "--sync"});
    std::vector<std::string> type{"xdotool", "key", "--delay", "50"};
    type.insert(type.end(), keys.begin(), keys.end());
    const std::string found = Run(find).Output;
    const std::string window = found.substr(0, found.find('\n'));
    if (window.empty())
        return false;
    Run(activate);
    // Keys typed before the program has taken the focus are lost, and a loaded machine takes a
    // while: wait until X says the window has it (a window that never says so is typed at anyway).
    for (const auto deadline = Clock::now() + StartLimit; Clock::now() < deadline;) {
        const std::string focus = Run({"xdotool", "getwindowfocus"}).Output;
        if (focus.substr(0, focus.find('\n')) == window)
            break;
        std::this_thread::sleep_for(100ms);
    }
    return Run(type).ExitCode == 0;
}

namespace {
// The desktop count that the window manager announces on the root window; 0 while it has none.
int Desktops(const XDisplay& display)
{
    const std::string output = display.Run({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"}).Output;
    const size_t equals = output.find(" = ");
    return equals == std::string::npos ? 0 : std::atoi(output.c_str() + equals + 3);
}
} // namespace

bool XDisplay::WaitForManager(std::chrono::milliseconds limit) const
{
    // The manager handles the messages sent to the root window in the order they came: once it
    // has announced a count of desktops asked for now, it has handled all that came before.
    const auto deadline = Clock::now() + limit;
    const int asked = Desktops(*this) + 1;
    Run({"xdotool", "set_num_desktops", std::to_string(asked)});
    while (Desktops(*this) != asked) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}
