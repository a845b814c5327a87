// Any command line of armloader-cli. Each argument ends with a NUL byte; bytes after the last NUL
// are one more argument. Seeds are written as `printf '%s\0' ARG... > corpus/cli_options/NAME.args`.

#include "cli/cli_options.h"
#include "fuzz/fuzz_check.h"
#include "platform/port_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What the program does with a command line that parses.
bool OnlyPrints(const CliOptions& o) { return o.Help || o.Version; }
// Help and Version take precedence over every mode: a line that also sets MakeRom or Info counts
// as printing only, so the promises built on this helper ask nothing of it.
bool ReadsAnImageOnly(const CliOptions& o) { return !OnlyPrints(o) && (o.MakeRom || o.Info); }
bool MakesAJob(const CliOptions& o) { return !OnlyPrints(o) && o.MakeJob; }
// Defined by what is left once the modes that do not wait are taken out. Check and JobFile are not
// among those, so such lines count here as well, and through Downloads they need a file name.
bool WaitsForTheBootloader(const CliOptions& o)
{
    return !OnlyPrints(o) && !o.ListPorts && !o.MakeRom && !o.Info && !o.MakeJob;
}
bool Downloads(const CliOptions& o) { return WaitsForTheBootloader(o) && !o.Identify; }

// One promise of the parser each: what must hold of every command line it accepts, given
// whether "--" ended its options.
struct Promise {
    // The text FuzzCheck prints when Holds returns false, so it words the broken state and not the
    // rule.
    const char* Broken;
    // A plain function pointer, which only lambdas without captures convert to. Whatever a promise
    // needs besides the options has to come in as a parameter, as optionsEnded does.
    bool (*Holds)(const CliOptions&, bool optionsEnded);
};

// Most entries read "does not apply, or holds": the left side lets through lines the rule is not
// about. They are tried in order and FuzzCheck aborts at the first broken one, so one run reports
// one promise.
const Promise Promises[] = {
    {"a download or a job without a firmware file",
     [](const CliOptions& o, bool) { return !(Downloads(o) || MakesAJob(o)) || !o.FileName.empty(); }},
    {"an option taken as the file name",
     [](const CliOptions& o, bool optionsEnded) {
         // A lone "-" passes as a name of its own. A name such as "-fw.rom" passes only if "--"
         // was given, since otherwise it should have been parsed as an option.
         return o.FileName.empty() || o.FileName == "-" || o.FileName[0] != '-' || optionsEnded;
     }},
    {"an empty device path",
     [](const CliOptions& o, bool) {
         return std::none_of(o.Ports.begin(), o.Ports.end(), [](const PortChoice& p) { return p.Given.empty(); });
     }},
    {"a port number out of range",
     [](const CliOptions& o, bool) {
         // Zero is within the range because a port given as a path carries no number; the next
         // promise relies on that.
         return std::all_of(o.Ports.begin(), o.Ports.end(),
                            [](const PortChoice& p) { return p.Number >= 0 && p.Number <= MaxPortNumber; });
     }},
    {"a COM number taken as a path, or a path as a number",
     [](const CliOptions& o, bool) {
         // Only a port numbered 0 may hold a slash or backslash in its text: "/dev/ttyS3" with
         // Number 3 breaks this, with Number 0 it holds.
         return std::all_of(o.Ports.begin(), o.Ports.end(), [](const PortChoice& p) {
             return p.Number == 0 || p.Given.find_first_of("/\\") == std::string::npos;
         });
     }},
    {"a trace of several ports",
     [](const CliOptions& o, bool) { return OnlyPrints(o) || !o.TraceFile || o.Ports.size() <= 1; }},
    {"a port type out of range", [](const CliOptions& o, bool) { return o.PortType <= 2; }},
    {"an unknown variant",
     [](const CliOptions& o, bool) {
         return o.Variant == 244 || o.Variant == 240 || o.Variant == 241 || o.Variant == 252;
     }},
    {"a wait beyond the tick counter",
     [](const CliOptions& o, bool) { return !o.WaitSeconds || *o.WaitSeconds <= UINT32_MAX / 1000; }},
    {"240 options on another variant",
     [](const CliOptions& o, bool) {
         // Limited to lines that wait for the bootloader; the modes that only read an image have
         // their own promise about these options further down.
         return !WaitsForTheBootloader(o) || o.Variant == 240 || (!o.ClockHz && !o.TypeCode && !o.CheckType);
     }},
    {"240 without a clock",
     [](const CliOptions& o, bool) { return !WaitsForTheBootloader(o) || o.Variant != 240 || (o.ClockHz && *o.ClockHz > 0); }},
    {"a clock of 0 Hz or less", [](const CliOptions& o, bool) { return !o.ClockHz || *o.ClockHz > 0; }},
    {"--type without --check-type",
     [](const CliOptions& o, bool) { return !WaitsForTheBootloader(o) || o.CheckType == o.TypeCode.has_value(); }},
    {"--count without --repeat", [](const CliOptions& o, bool) { return !Downloads(o) || !o.Count || o.Repeat; }},
    {"a count of 0 boards", [](const CliOptions& o, bool) { return !o.Count || *o.Count > 0; }},
    {"an empty log file name", [](const CliOptions& o, bool) { return !o.LogFile || !o.LogFile->empty(); }},
    {"an empty trace file name", [](const CliOptions& o, bool) { return !o.TraceFile || !o.TraceFile->empty(); }},
    {"two modes at once",
     [](const CliOptions& o, bool) {
         // Each flag or has_value() adds 0 or 1, so MakeRom with Info gives 2 and fails. Repeat is
         // left out because it modifies a download and is no mode.
         return OnlyPrints(o) || o.MakeRom + o.Info + o.Identify + o.Check + o.ListPorts + o.MakeJob.has_value() +
                                         o.JobFile.has_value() <=
                                     1;
     }},
    {"--make-job without the line's port and log",
     [](const CliOptions& o, bool) { return !MakesAJob(o) || (!o.Ports.empty() && o.LogFile); }},
    {"--make-job with an option a job does not keep",
     [](const CliOptions& o, bool) {
         return !MakesAJob(o) || (!o.WaitSeconds && !o.TypeCode && !o.CheckType && !o.TraceFile && !o.Json && !o.Quiet);
     }},
    {"--make-job options without --make-job",
     [](const CliOptions& o, bool) { return OnlyPrints(o) || o.MakeJob || (!o.Force && !o.JobName); }},
    {"an empty job file or job name",
     [](const CliOptions& o, bool) {
         // An absent value is fine, a present but empty one is not. There is no exemption for Help
         // or Version here, so this must hold of those lines too.
         return (!o.MakeJob || !o.MakeJob->empty()) && (!o.JobFile || !o.JobFile->empty()) &&
                (!o.JobName || !o.JobName->empty());
     }},
    {"--check with a line or a log",
     [](const CliOptions& o, bool) { return !o.Check || OnlyPrints(o) || (!o.Repeat && !o.Count && !o.LogFile); }},
    {"--make-rom options without --make-rom",
     [](const CliOptions& o, bool) {
         return OnlyPrints(o) || o.MakeRom || (!o.OutFile && !o.McuType && !o.FwVersion && !o.BaseAddress);
     }},
    {"--make-rom without its values",
     [](const CliOptions& o, bool) {
         return !o.MakeRom || OnlyPrints(o) || (o.OutFile && !o.OutFile->empty() && o.McuType && o.FwVersion);
     }},
    {"--json on --make-rom", [](const CliOptions& o, bool) { return !o.MakeRom || OnlyPrints(o) || !o.Json; }},
    {"no file to make an image of or to show",
     [](const CliOptions& o, bool) { return !ReadsAnImageOnly(o) || !o.FileName.empty(); }},
    {"an image for a variant without a trailer",
     [](const CliOptions& o, bool) { return !ReadsAnImageOnly(o) || o.Variant == 244 || o.Variant == 252; }},
    {"port or download options on a mode that opens no port",
     [](const CliOptions& o, bool) {
         // PortType has no unset state to test, so it is compared with 2; a line that asks for
         // type 2 outright cannot be told from one that leaves it out.
         return !ReadsAnImageOnly(o) || (o.Ports.empty() && !o.WaitSeconds && !o.TraceFile && o.PortType == 2 &&
                                         !o.Repeat && !o.Count && !o.LogFile && !o.ClockHz && !o.TypeCode &&
                                         !o.CheckType);
     }},
    {"--identify with a file or a line",
     [](const CliOptions& o, bool) {
         // Ports, clock and type options are not refused here, because identifying a device still
         // opens the line and waits for the bootloader.
         return !o.Identify || OnlyPrints(o) || (o.FileName.empty() && !o.Repeat && !o.Count && !o.LogFile);
     }},
};

// A job's options as it hands them to the parser.
const std::vector<std::string> JobArguments = {"--repeat", "--port=3", "--variant=244", "--port-type=2",
                                               "--log=/srv/line/boards.csv", "/srv/line/fw.rom"};

// The bytes "a", NUL, NUL, "b" give the program name, "a", an empty argument and "b".
std::vector<std::string> Arguments(const uint8_t* data, size_t size)
{
    // Stands in for argv[0], so the fuzzed bytes begin at the first real argument.
    std::vector<std::string> args{"armloader-cli"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    // An empty rest adds nothing, so input ending in NUL does not gain an extra empty argument.
    if (!arg.empty())
        args.push_back(arg);
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> args = Arguments(data, size);
    // These pointers borrow from the strings in args, which must therefore outlive argv and stay
    // unchanged while it is in use.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    // Ends the array as main's argv ends, with a null pointer that args.size() does not count.
    argv.push_back(nullptr);

    // A UsageError is the parser's normal refusal and ends the run quietly. Any other exception
    // escapes and libFuzzer reports it as a crash.
    try {
        CliOptions options = ParseCliOptions(static_cast<int>(args.size()), argv.data());
        // With --job the command line is whole only with the job's options in front.
        if (options.JobFile && !OnlyPrints(options))
            options = ParseJobCommandLine(JobArguments, static_cast<int>(args.size()), argv.data());
        // The search skips the program name. Looking at the typed arguments is enough for a job as
        // well, since JobArguments holds no "--".
        const bool optionsEnded = std::find(args.begin() + 1, args.end(), "--") != args.end();
        for (const Promise& promise : Promises)
            FuzzCheck(promise.Holds(options, optionsEnded), promise.Broken);
    } catch (const UsageError&) {
    }
    return 0;
}
