/*
 * Turns a station's options into a job and a job back into options. JobOfOptions copies the fields
 * one way. The way back goes through text: JobArguments writes the job as command-line arguments
 * and JobRunOptions has ParseJobCommandLine read them, so a job passes the same checks as a typed
 * command. The table JobSettings drives this way back, both for the arguments and for finding
 * options that contradict the job.
 */
#include "cli/job_options.h"

#include "cli/file_roles.h"
#include "common/text.h"
#include "platform/file_names.h"

#include <filesystem>

namespace {
namespace fs = std::filesystem;

// The ports as a job keeps them, as they were given.
std::vector<std::string> PortTextsOfOptions(const CliOptions& options)
{
    std::vector<std::string> ports;
    for (const PortChoice& port : options.Ports)
        ports.push_back(port.Given);
    return ports;
}

// The ports the station drives, as the command line names them: each a slot of its own.
std::vector<std::string> StationPortArguments(const std::vector<std::string>& ports)
{
    // One argument for each port, value attached: ports "3" and "5" give "--port=3" and
    // "--port=5", in the job's order.
    std::vector<std::string> arguments;
    for (const std::string& port : ports)
        arguments.push_back("--port=" + port);
    return arguments;
}

// Resolved against the current directory, so that the job names the same file when it is run from
// another one. The normal form is worked out on the text alone: "a/../b" becomes "b" without a
// look at the disk.
std::string AbsoluteName(const std::string& name)
{
    return SystemName(fs::absolute(SystemPath(name)).lexically_normal());
}

// For messages only: "3" and "5" give "3,5", an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : ",") + text;
    return joined;
}

// One download setting that a job fixes: whether the command line gave it, whether it gave the
// job's value, the job's arguments for it and its value in words.
struct JobSetting {
    // The name as a message shows it, hence "FILE.rom" for the image, which has no option.
    const char* Option;
    bool (*Given)(const CliOptions& given);
    // Asked only once Given has said yes: the --log row dereferences both LogFile values without a
    // test of its own.
    bool (*Same)(const CliOptions& given, const CliOptions& job);
    // May be empty, when the job leaves the setting open.
    std::vector<std::string> (*Arguments)(const Job& job);
    std::string (*Value)(const Job& job);
};

// Looks at what was typed, not at the value: an option typed with its default value still counts
// as given.
bool Gave(const CliOptions& given, const char* option) { return given.GivenOptions.contains(option); }

// The rows' order is the order of the arguments. A setting added to the job needs a row here as
// well as its line in JobOfOptions, or a run from the job would neither apply it nor notice a
// contradiction.
const JobSetting JobSettings[] = {
    {"--port", [](const CliOptions& g) { return Gave(g, "--port") || Gave(g, "--device"); },
     [](const CliOptions& g, const CliOptions& j) { return g.Ports == j.Ports; },
     [](const Job& job) { return StationPortArguments(job.Ports); }, [](const Job& job) { return Joined(job.Ports); }},
    {"--variant", [](const CliOptions& g) { return Gave(g, "--variant"); },
     [](const CliOptions& g, const CliOptions& j) { return g.Variant == j.Variant; },
     [](const Job& job) { return std::vector<std::string>{"--variant=" + std::to_string(job.Variant)}; },
     [](const Job& job) { return std::to_string(job.Variant); }},
    {"--port-type", [](const CliOptions& g) { return Gave(g, "--port-type"); },
     [](const CliOptions& g, const CliOptions& j) { return g.PortType == j.PortType; },
     [](const Job& job) { return std::vector<std::string>{"--port-type=" + std::to_string(job.PortType)}; },
     [](const Job& job) { return std::to_string(job.PortType); }},
    {"--clock", [](const CliOptions& g) { return Gave(g, "--clock"); },
     [](const CliOptions& g, const CliOptions& j) { return g.ClockHz == j.ClockHz; },
     [](const Job& job) {
         // An unset clock adds no argument, which leaves the choice to the parser; in a message it
         // shows as "-".
         return job.ClockHz ? std::vector<std::string>{"--clock=" + ClockText(*job.ClockHz)} : std::vector<std::string>{};
     },
     [](const Job& job) { return job.ClockHz ? ClockText(*job.ClockHz) : "-"; }},
    {"--count", [](const CliOptions& g) { return Gave(g, "--count"); },
     [](const CliOptions& g, const CliOptions& j) { return g.Count == j.Count; },
     [](const Job& job) {
         return job.Count ? std::vector<std::string>{"--count=" + std::to_string(*job.Count)} : std::vector<std::string>{};
     },
     [](const Job& job) { return job.Count ? std::to_string(*job.Count) : "-"; }},
    {"--log", [](const CliOptions& g) { return Gave(g, "--log"); },
     [](const CliOptions& g, const CliOptions& j) { return SameFile(*g.LogFile, *j.LogFile); },
     [](const Job& job) { return std::vector<std::string>{"--log=" + job.Log}; },
     [](const Job& job) { return ShownFileName(job.Log); }},
    {"FILE.rom", [](const CliOptions& g) { return !g.FileName.empty(); },
     [](const CliOptions& g, const CliOptions& j) { return SameFile(g.FileName, j.FileName); },
     [](const Job& job) { return std::vector<std::string>{job.Image}; },
     [](const Job& job) { return ShownFileName(job.Image); }},
};
}  // namespace

// MakeJob and LogFile must be set: both are dereferenced unchecked.
Job JobOfOptions(const CliOptions& options, const std::string& imageSha256)
{
    Job job;
    // The stem drops the directory and the last extension only: "jobs/line.a.job" gives "line.a".
    // Going through u8string makes the name UTF-8 whatever the platform's own narrow encoding is.
    const std::u8string stem = SystemPath(*options.MakeJob).stem().u8string();
    job.Name = options.JobName ? *options.JobName : std::string(stem.begin(), stem.end());
    job.Image = AbsoluteName(options.FileName);
    job.ImageSha256 = imageSha256;
    job.Variant = options.Variant;
    job.PortType = options.PortType;
    job.ClockHz = options.ClockHz;
    job.Ports = PortTextsOfOptions(options);
    job.Log = AbsoluteName(*options.LogFile);
    job.Count = options.Count;
    return job;
}

// Walks the table and leaves out each setting that `given` has. With default options nothing is
// left out, which gives the whole job.
std::vector<std::string> JobArguments(const Job& job, const CliOptions& given)
{
    std::vector<std::string> arguments{"--repeat"};
    for (const JobSetting& setting : JobSettings)
        if (!setting.Given(given)) {
            const std::vector<std::string> more = setting.Arguments(job);
            arguments.insert(arguments.end(), more.begin(), more.end());
        }
    return arguments;
}

// Parses twice: first the job alone, to have its values for comparison and to blame the job file
// for its own faults, then the job together with argv for the options that are returned.
CliOptions JobRunOptions(const Job& job, const std::string& jobFile, const CliOptions& given, int argc,
                         const char* const* argv)
{
    CliOptions own;
    try {
        // No argv here, so a refusal can only come from the job's content and is reported under
        // the job file's name.
        own = ParseJobCommandLine(JobArguments(job, CliOptions()), 0, nullptr);
    } catch (const UsageError& e) {
        throw JobFileError(Text("job.options-refused", {{"file", ShownFileName(jobFile)}, {"reason", e.what()}}));
    }
    // With variant 2 in the job, a typed --variant=2 passes and --variant=3 is refused, naming the
    // job's value.
    for (const JobSetting& setting : JobSettings)
        if (setting.Given(given) && !setting.Same(given, own))
            throw UsageError(Text("cli.usage.job-contradicted", {{"option", setting.Option},
                                                                 {"file", ShownFileName(jobFile)},
                                                                 {"value", setting.Value(job)}}));
    // Repeated options now come from argv alone, so none appears twice. A UsageError from this
    // parse goes to the caller unchanged.
    CliOptions options = ParseJobCommandLine(JobArguments(job, given), argc, argv);
    // No argument carries the hash, so it is set after parsing; the parse would otherwise lose it.
    options.LockedImageSha256 = job.ImageSha256;
    return options;
}
