// A download over rfc2217:// against ser2net on loopback, beside the same download on the local
// pseudo-terminal, both against bootsim paced as a line at 115200 baud: the 240 bootloader at the
// clock that gives it 115200. Prints each run's time and, last, the median ratio.
// Usage: network_port_bench [RUNS] [PAGES] [socket]; with "socket" the download goes over
// socket:// instead, which shows what the server's hop costs without the Telnet layer. ser2net
// must be installed.

#include "sim/boot_sim.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* Clock115200 = "176947200";
constexpr size_t PageSize = 256;

pid_t Spawn(const std::vector<std::string>& args, bool quiet)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Download(const std::string& port, const std::string& image)
{
    const auto start = std::chrono::steady_clock::now();
    const int code = WaitFor(Spawn({ARMLOADER_CLI, "--device", port, "--variant", "240", "--clock", Clock115200, image}, true));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != 0) {
        std::fprintf(stderr, "network_port_bench: the download through %s ended with %d\n", port.c_str(), code);
        std::exit(1);
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const size_t pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 32;
    const fs::path folder = fs::temp_directory_path() / ("network_port_bench." + std::to_string(getpid()));
    fs::create_directories(folder);
    BootSim sim;
    sim.ThrottleOutput(115200);

    std::vector<char> body(pages * PageSize - 7, 0x5A);
    const std::string image = (folder / "bench.rom").string();
    {
        std::ofstream out(image, std::ios::binary);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        const char trailer[7] = {1, 0, 1, 0, 0, 0, 0};
        out.write(trailer, sizeof trailer);
    }
    const bool raw = argc > 3 && std::string(argv[3]) == "socket";
    const int port = 40000 + getpid() % 20000;
    const std::string config = (folder / "ser2net.yaml").string();
    std::ofstream(config) << "connection: &bench\n  accepter: " << (raw ? "tcp" : "telnet(rfc2217),tcp") << ",127.0.0.1," << port
                          << "\n  connector: serialdev," << sim.SlavePath() << ",115200n81,local\n";
    const pid_t server = Spawn({"/usr/sbin/ser2net", "-n", "-u", "-c", config}, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string url = (raw ? "socket://127.0.0.1:" : "rfc2217://127.0.0.1:") + std::to_string(port);

    std::vector<double> local, network;
    for (int i = 0; i < runs; ++i) {
        local.push_back(Download(sim.SlavePath(), image));
        network.push_back(Download(url, image));
        std::printf("run %d: pty %.3f s, %s %.3f s\n", i + 1, local.back(), url.c_str(), network.back());
    }
    kill(server, SIGTERM);
    WaitFor(server);
    fs::remove_all(folder);
    std::printf("pages=%zu pty_median_s=%.3f network_median_s=%.3f ratio=%.4f\n", pages, Median(local),
                Median(network), Median(network) / Median(local));
    return 0;
}
