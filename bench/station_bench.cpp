// Several ports in one process: armloader-cli with 1, 2, 4 and 8 ports, each against a bootsim of
// its own paced as a real 115200 line (the 252 bootloader, port type 2, 8 pages), one board per
// port. Prints, per count of ports, the median time of a board (from the bootloader's answer to
// the end, as the JSON result's write_seconds has it) against one port alone, and the tool's CPU
// time per port. With "memory": a line of 4 ports x BOARDS boards (bootsim answering at once, the
// 244 bootloader) and the tool's resident memory over it.
// Usage: station_bench [RUNS]   or   station_bench memory [BOARDS]

#include "bench/spawned_program.h"
#include "sim/boot_sim.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t LineRate = 115200;

pid_t Spawn(const std::vector<std::string>& args, const fs::path& out)
{
    return SpawnProgram(args, out.c_str(), true);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string WriteImage(const fs::path& folder, size_t pageSize, size_t pages, uint8_t type)
{
    std::vector<char> body(pages * pageSize - 7, 0x5A);
    const fs::path image = folder / "bench.rom";
    std::ofstream out(image, std::ios::binary);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    const char trailer[7] = {static_cast<char>(type), 0, 1, 0, 0, 0, 0};
    out.write(trailer, sizeof trailer);
    return image.string();
}

std::vector<std::string> PortArgs(const std::vector<std::unique_ptr<BootSim>>& sims)
{
    std::vector<std::string> args;
    for (const auto& sim : sims)
        args.insert(args.end(), {"--device", sim->SlavePath()});
    return args;
}

// The write_seconds of every result, and the child's CPU seconds.
void Collect(const fs::path& out, std::vector<double>& boards)
{
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.value("event", "") == "result" && event.contains("write_seconds"))
            boards.push_back(event["write_seconds"].get<double>());
    }
}

int Speed(int runs, const fs::path& folder)
{
    const std::string image = WriteImage(folder, 4096, 8, 1);
    const fs::path out = folder / "out.jsonl";
    double alone = 0, cpuAlone = 0;
    for (const size_t ports : {1u, 2u, 4u, 8u}) {
        std::vector<std::unique_ptr<BootSim>> sims;
        for (size_t i = 0; i < ports; ++i) {
            sims.push_back(std::make_unique<BootSim>());
            sims.back()->ThrottleOutput(LineRate);
        }
        std::vector<double> boards, cpu;
        for (int run = 0; run < runs; ++run) {
            std::vector<std::string> args = {ARMLOADER_CLI, "--variant", "252", "--port-type", "2", "--json"};
            const auto portArgs = PortArgs(sims);
            args.insert(args.end(), portArgs.begin(), portArgs.end());
            args.push_back(image);
            const pid_t pid = Spawn(args, out);
            int status = 0;
            rusage usage{};
            wait4(pid, &status, 0, &usage);
            const double seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                                   usage.ru_stime.tv_usec / 1e6;
            cpu.push_back(seconds / static_cast<double>(ports));
            Collect(out, boards);
            std::printf("ports=%zu run %d: exit %d, cpu per port %.3f s\n", ports, run + 1,
                        WIFEXITED(status) ? WEXITSTATUS(status) : -1, cpu.back());
            std::fflush(stdout);
        }
        const double board = Median(boards);
        if (ports == 1) {
            alone = board;
            cpuAlone = Median(cpu);
        }
        std::printf("ports=%zu boards=%zu board_median_s=%.3f ratio_to_one=%.4f cpu_per_port_s=%.3f "
                    "cpu_ratio_to_one=%.3f\n",
                    ports, boards.size(), board, board / alone, Median(cpu), Median(cpu) / cpuAlone);
        std::fflush(stdout);
    }
    return 0;
}

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int Memory(int boards, const fs::path& folder)
{
    const std::string image = WriteImage(folder, 2048, 2, 1);
    std::vector<std::unique_ptr<BootSim>> sims;
    for (int i = 0; i < 4; ++i) {
        sims.push_back(std::make_unique<BootSim>());
        sims.back()->SwapBoardAfterFinish(std::chrono::milliseconds(20));
    }
    std::vector<std::string> args = {ARMLOADER_CLI, "--repeat", "--count", std::to_string(boards), "--log",
                                     (folder / "line.csv").string(), "--json"};
    const auto portArgs = PortArgs(sims);
    args.insert(args.end(), portArgs.begin(), portArgs.end());
    args.push_back(image);
    const pid_t pid = Spawn(args, folder / "out.jsonl");
    std::vector<long> samples;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        const long rss = ResidentKiB(pid);
        if (rss > 0)
            samples.push_back(rss);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (samples.size() < 8) {
        std::printf("too short a line to tell\n");
        return 1;
    }
    // The most of the second eighth against the most of the last: a warm start against the end.
    const size_t eighth = samples.size() / 8;
    const long early = *std::max_element(samples.begin() + static_cast<long>(eighth),
                                         samples.begin() + static_cast<long>(2 * eighth));
    const long late = *std::max_element(samples.end() - static_cast<long>(eighth), samples.end());
    std::printf("ports=4 boards_per_port=%d samples=%zu rss_early_kib=%ld rss_late_kib=%ld growth_kib=%ld\n", boards,
                samples.size(), early, late, late - early);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path folder = fs::temp_directory_path() / ("station_bench." + std::to_string(getpid()));
    fs::create_directories(folder);
    int code = 0;
    if (argc > 1 && std::string(argv[1]) == "memory")
        code = Memory(argc > 2 ? std::max(8, std::atoi(argv[2])) : 250, folder);
    else
        code = Speed(argc > 1 ? std::max(1, std::atoi(argv[1])) : 3, folder);
    fs::remove_all(folder);
    return code;
}
