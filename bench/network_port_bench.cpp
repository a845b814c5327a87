// A download over rfc2217:// against ser2net on loopback, beside the same download on the local
// pseudo-terminal: the 240 bootloader at the clock that gives it 115200 baud. Each pair is timed
// with bootsim answering at once (a pseudo-terminal carries bytes in no time) and with bootsim
// paced as a 115200 line (every byte of the echo and of the replies takes its wire time, as on a
// real line), and against ser2net as installed (its defaults), with its character delay off (it
// otherwise holds what its port receives for two characters' time, at least 1 ms, to gather it
// into fewer packets), and with that and TCP_NODELAY on its side too (it otherwise leaves Nagle's
// algorithm on, so a reply waits until the echo before it is acknowledged). Prints each run and,
// per combination, the medians and their ratio.
// Usage: network_port_bench [RUNS] [PAGES] [socket]; with "socket" the download goes over
// socket:// instead, which shows what the server's hop costs without the Telnet layer. ser2net
// must be installed.

#include "bench/spawned_program.h"
#include "sim/boot_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

namespace {

namespace fs = std::filesystem;

constexpr const char* Clock115200 = "176947200";
constexpr uint32_t LineRate = 115200;
constexpr size_t PageSize = 256;

pid_t Spawn(const std::vector<std::string>& args, bool quiet)
{
    return SpawnProgram(args, quiet ? "/dev/null" : nullptr, quiet);
}

int WaitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether something accepts on 127.0.0.1:port; the probe connection closes at once.
bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

struct ServerSetting {
    const char* Name;
    const char* Tcp;      // the accepter's TCP layer
    const char* Options;  // lines under the connection's options
};

// ser2net serving the pseudo-terminal on 127.0.0.1:port.
class Server {
public:
    Server(const fs::path& folder, const std::string& pty, int port, bool raw, const ServerSetting& setting)
    {
        const std::string config = (folder / "ser2net.yaml").string();
        const std::string options = setting.Options;
        std::ofstream(config) << "connection: &bench\n  accepter: " << (raw ? "" : "telnet(rfc2217),") << setting.Tcp
                              << ",127.0.0.1," << port << "\n  connector: serialdev," << pty << ",115200n81,local\n"
                              << (options.empty() ? "" : "  options:\n" + options);
        pid_ = Spawn({"/usr/sbin/ser2net", "-n", "-u", "-c", config}, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Accepts(port)) {
            if (pid_ < 0 || std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "network_port_bench: ser2net does not accept on 127.0.0.1:%d\n", port);
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Server()
    {
        kill(pid_, SIGTERM);
        WaitFor(pid_);
    }

private:
    pid_t pid_ = -1;
};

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
    const bool raw = argc > 3 && std::string(argv[3]) == "socket";
    const fs::path folder = fs::temp_directory_path() / ("network_port_bench." + std::to_string(getpid()));
    fs::create_directories(folder);
    BootSim sim;

    std::vector<char> body(pages * PageSize - 7, 0x5A);
    const std::string image = (folder / "bench.rom").string();
    {
        std::ofstream out(image, std::ios::binary);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        const char trailer[7] = {1, 0, 1, 0, 0, 0, 0};
        out.write(trailer, sizeof trailer);
    }
    const int port = 40000 + getpid() % 20000;
    const std::string url = (raw ? "socket://127.0.0.1:" : "rfc2217://127.0.0.1:") + std::to_string(port);
    const ServerSetting servers[] = {{"defaults", "tcp", ""},
                                     {"chardelay-off", "tcp", "    chardelay: false\n"},
                                     {"chardelay-off+nodelay", "tcp(nodelay)", "    chardelay: false\n"}};

    std::vector<std::string> summary;
    for (const uint32_t pace : {0u, LineRate}) {
        sim.ThrottleOutput(pace);
        const std::string line = pace ? std::to_string(pace) : "none";
        for (const auto& s : servers) {
            const Server server(folder, sim.SlavePath(), port, raw, s);
            std::vector<double> local, network;
            for (int i = 0; i < runs; ++i) {
                local.push_back(Download(sim.SlavePath(), image));
                network.push_back(Download(url, image));
                std::printf("line=%s server=%s run %d: pty %.3f s, %s %.3f s\n", line.c_str(), s.Name, i + 1,
                            local.back(), url.c_str(), network.back());
                std::fflush(stdout);
            }
            char text[256];
            std::snprintf(text, sizeof text,
                          "line=%s server=%s pages=%zu pty_median_s=%.3f network_median_s=%.3f "
                          "extra_ms_per_page=%.2f ratio=%.4f",
                          line.c_str(), s.Name, pages, Median(local), Median(network),
                          1000 * (Median(network) - Median(local)) / static_cast<double>(pages),
                          Median(network) / Median(local));
            summary.push_back(text);
        }
    }
    fs::remove_all(folder);
    for (const std::string& text : summary)
        std::printf("%s\n", text.c_str());
    return 0;
}
