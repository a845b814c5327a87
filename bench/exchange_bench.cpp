// Host cost of one RS-485 exchange: the loader's Identify request with its echo, against bootsim
// over a pseudo-terminal at full speed, so that the line itself costs nothing. Prints the median
// time per Transact beyond its mandated 2 ms pause, and the process's CPU time over wall time.
// Usage: exchange_bench [ROUNDS] [TRACE-FILE]; with a trace file every frame is traced into it.

#include "common/messages.h"
#include "link/rs_link.h"
#include "platform/port_names.h"
#include "sim/boot_sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <vector>

namespace {
constexpr int Port = 1;
constexpr double MandatedPauseUs = 2000;

double Micros(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    RecordingMessageBackend quiet;
    SetMessageBackend(&quiet);
    ResetPortPaths(false);
    BootSim sim;
    SetPortPath(Port, sim.SlavePath());

    TZr_RS link(nullptr, nullptr);
    link.SetBaudRate(19200);
    link.OpenPort(Port);
    if (!link.PortOpen) {
        std::fprintf(stderr, "exchange_bench: cannot open %s\n", sim.SlavePath().c_str());
        return 1;
    }
    link.SetPortType(2);
    link.ReplyTimeout = 100;

    try {
        if (argc > 2)
            link.Trace = FrameTrace::Open(argv[2]);
        for (int i = 0; i < 50; ++i)
            link.SendCommand(244, 1);

        std::vector<double> overheadUs;
        overheadUs.reserve(static_cast<size_t>(rounds));
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            const auto start = std::chrono::steady_clock::now();
            link.SendCommand(244, 1);
            overheadUs.push_back(Micros(std::chrono::steady_clock::now() - start) - MandatedPauseUs);
        }
        const double wallS = Micros(std::chrono::steady_clock::now() - wallStart) / 1e6;
        const double cpuS = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

        std::sort(overheadUs.begin(), overheadUs.end());
        const auto at = [&](double q) {
            return overheadUs[static_cast<size_t>(q * (overheadUs.size() - 1))];
        };
        std::printf("rounds=%d p10_us=%.0f p90_us=%.0f p99_us=%.0f max_us=%.0f\n", rounds, at(0.1), at(0.9),
                    at(0.99), overheadUs.back());
        std::printf("exchange_overhead_us=%.0f cpu_share=%.3f\n", at(0.5), cpuS / wallS);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exchange_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
