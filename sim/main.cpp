// bootsim: a simulated bootloader on a pseudo-terminal, for demos and scripts.
#include "armloader_version.h"
#include "common/text.h"
#include "link/bootloader_commands.h"
#include "platform/user_language.h"
#include "sim/boot_sim.h"
#include "sim/line_link.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

// The only thing the signal handler shares with the loop in main. The type is one that a handler
// may write while the program is interrupted anywhere, and volatile makes the loop read it afresh
// on each turn. Nothing sets it back to 0, so a second signal changes nothing.
volatile std::sig_atomic_t stopRequested = 0;

// Sets the flag and leaves the rest to main: removing the link, writing the flash and printing
// take locks and memory, which a signal handler must not touch.
extern "C" void RequestStop(int) { stopRequested = 1; }

// Largest flash image the tool writes out: pages far apart would make a huge file.
constexpr uint64_t MaxFlashOut = 64u << 20;

// Reads the whole text as a number of at most max, max included. Base 0 takes C notation: "0x10"
// is 16 and "010" is 8. Empty text, trailing characters and a leading minus are refused. The value
// is written even when the result is false, so callers use it only after true.
bool ParseNumber(const char* text, unsigned long max, unsigned long& value)
{
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success; an old error left here
    // would refuse a good number.
    errno = 0;
    value = std::strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && value <= max && text[0] != '-';
}

// "query" and the command names are the protocol's own, in every language.
void Print(const SimFrame& f)
{
    // The fields are padded before they go into the text, so the columns line up whatever the
    // language: address 7 becomes "  7", and "query" gets four spaces after it. snprintf cuts a
    // longer name rather than overrun the buffer.
    char address[8], command[16], size[24];
    std::snprintf(address, sizeof address, "%3u", f.Address);
    std::snprintf(command, sizeof command, "%-9s", f.IsQuery() ? "query" : BootCommandName(f.Command));
    std::snprintf(size, sizeof size, "%3zu", f.Raw.size());
    const std::initializer_list<TextArg> fields = {{"address", address}, {"command", command}, {"size", size}};
    const std::string line = f.SumOk ? (f.Answered ? Text("sim.frame", fields) : Text("sim.frame.no-reply", fields))
                                     : (f.Answered ? Text("sim.frame.bad-checksum", fields)
                                                   : Text("sim.frame.bad-checksum-no-reply", fields));
    std::printf("%s\n", line.c_str());
    // Into a pipe or file, stdout is buffered in blocks; without the flush a script would see
    // frames late.
    std::fflush(stdout);
}

bool WriteFlash(const SimFlash& flash, const std::string& path)
{
    uint32_t start = 0;
    uint64_t length = 0;
    // The file runs from the lowest written address to the end of the highest page, with gaps as
    // 0xFF. Pages of 2048 bytes at 0x08000000 and 0x08001000 give 6144 bytes, the middle 2048 all
    // 0xFF. A blank flash gives an empty file.
    flash.Extent(start, length);
    // Must come before Read, which builds the whole range in memory. Exactly 64 MiB still passes.
    if (length > MaxFlashOut) {
        std::fprintf(stderr, "%s\n", Text("sim.flash-too-wide", {{"bytes", length}, {"file", path}}).c_str());
        return false;
    }
    const auto bytes = flash.Read(start, static_cast<size_t>(length));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open or to write stays failed, so this one test covers opening,
    // writing and flushing.
    if (!out.flush()) {
        std::fprintf(stderr, "%s\n", Text("sim.flash-write-failed", {{"file", path}}).c_str());
        return false;
    }
    char from[16];
    std::snprintf(from, sizeof from, "0x%08X", start);
    std::fprintf(stderr, "%s\n", Text("sim.flash-written", {{"bytes", bytes.size()}, {"from", from}, {"file", path}}).c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* const slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const char* const program = slash ? slash + 1 : argc > 0 ? argv[0] : "bootsim";
    UseLanguage(SystemLanguage());
    BootSimOptions options;
    SimIdentity identity;
    std::string linkPath;
    std::string flashOut;
    bool quiet = false;
    bool atOnce = false;
    std::optional<std::chrono::milliseconds> nextBoard;
    int replyDelayMs = 0;
    // A numeric option steps i inside its condition. When ParseNumber refuses the value, no later
    // branch matches the same arg, so control reaches the last else, which names the option and
    // returns 2. An option that lacks its value ends there too.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", Text("sim.usage", {{"program", program}}).c_str());
            return 0;
        } else if (arg == "--no-echo") {
            options.Echo = false;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--at-once") {
            atOnce = true;
        } else if (arg == "--version" && !hasValue) {
            // Alone at the end, as every program takes it; with a number it is the device's version.
            std::printf("%s %s\n", program, ARMLOADER_VERSION);
            return 0;
        } else if (arg == "--link" && hasValue) {
            linkPath = argv[++i];
        } else if (arg == "--flash-out" && hasValue) {
            flashOut = argv[++i];
        } else if (arg == "--type" && hasValue && ParseNumber(argv[++i], 0xFF, n)) {
            identity.McuType = static_cast<uint8_t>(n);
        } else if (arg == "--version" && hasValue && ParseNumber(argv[++i], 0xFFFF, n)) {
            identity.Version = static_cast<uint16_t>(n);
        } else if (arg == "--type-code" && hasValue && ParseNumber(argv[++i], 0xFFFF, n)) {
            identity.TypeCode = static_cast<uint16_t>(n);
        } else if (arg == "--next-board" && hasValue && ParseNumber(argv[++i], 3600000, n)) {
            nextBoard = std::chrono::milliseconds(n);
        } else if (arg == "--reply-delay" && hasValue && ParseNumber(argv[++i], 10000, n)) {
            replyDelayMs = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "%s\n%s", Text("sim.bad-option", {{"program", program}, {"option", arg}}).c_str(),
                         Text("sim.usage", {{"program", program}}).c_str());
            return 2;
        }
    }
    // Done after the loop, so the order of the identity options does not matter, and before
    // BootSim is built from these options.
    for (auto& [address, answer] : options.Answers)
        answer = identity;

    // Set before the port and the link exist, so that a stop from here on goes through the loop
    // and the link is still removed.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    BootSim sim(options);
    if (nextBoard)
        sim.SwapBoardAfterFinish(*nextBoard);
    sim.SetReplyDelay(replyDelayMs);
    // As at a bench: the progress and Ctrl+C of a download take the line's time.
    sim.PaceAsLine(!atOnce);
    std::optional<LineLink> link;
    if (!linkPath.empty()) {
        std::string problem;
        auto made = LineLink::Make(linkPath, sim.SlavePath(), problem);
        if (!made) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        link.emplace(std::move(*made));
    }
    // Printed once the link is in place: a script that waits for this line can open either name.
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);

    // Frames are taken under --quiet as well. Left in the log they would pile up, and WaitUntil,
    // finding it not empty, would return at once and make this loop spin.
    while (!stopRequested) {
        // The bound keeps a stop signal from waiting on a quiet line.
        sim.Log().WaitUntil([](const std::vector<SimFrame>& frames) { return !frames.empty(); },
                            std::chrono::milliseconds(200));
        // Taken, not copied: a simulator left running for days keeps no history.
        for (const SimFrame& frame : sim.Log().TakeAll())
            if (!quiet)
                Print(frame);
    }
    // Removes the link while sim still holds the port it leads to, and before a flash write that
    // may take time or fail.
    link.reset();
    return flashOut.empty() || WriteFlash(sim.FlashCopy(), flashOut) ? 0 : 1;
}
