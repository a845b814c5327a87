#include "armloader_version.h"
#include "cli/board_journal.h"
#include "cli/cli_options.h"
#include "cli/board_line.h"
#include "cli/check_command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/identify_command.h"
#include "cli/file_roles.h"
#include "cli/image_check.h"
#include "cli/json_events.h"
#include "cli/last_message.h"
#include "cli/log_lock_wait.h"
#include "cli/info_command.h"
#include "cli/job_options.h"
#include "cli/make_job_command.h"
#include "cli/make_rom_command.h"
#include "cli/port_choice.h"
#include "cli/port_help.h"
#include "cli/station.h"
#include "cli/station_slots.h"
#include "cli/port_report.h"
#include "cli/terminal_progress.h"
#include "common/messages.h"
#include "common/text.h"
#include "job/job_file.h"
#include "link/port_title.h"
#include "link/progress_window.h"
#include "link/rs_link.h"
#include "platform/append_file.h"
#include "platform/component.h"
#include "platform/file_names.h"
#include "platform/user_language.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

// --quiet: errors and questions pass, information does not (each board's end line says it).
class QuietMessages : public MessageBackend {
public:
    QuietMessages(MessageBackend& next, bool quiet) : next_(next), quiet_(quiet) {}
    int Show(MessageKind kind, const std::string& text) override
    {
        return quiet_ && kind == MessageKind::Information ? 0 : next_.Show(kind, text);
    }

private:
    MessageBackend& next_;
    bool quiet_;
};

// What a run that fails before any board still tells of itself: its port (when it has one) and
// the image it checked.
struct RunSoFar {
    std::string Port;
    std::string ImageSha256;
    bool Slots = false;  // several ports ran: each told its own end
};

int Run(const CliOptions& options, std::ostream& json, RunEvents& events, RunSoFar& soFar)
{
    if (options.ListPorts) {
        PreparePorts(options);
        return PrintPortList(json, options.Json) ? ExitFinished : ExitFailed;
    }
    // Before anything is opened for writing: one file in two roles would be destroyed.
    if (const auto problem = SharedFileProblem(options)) {
        ShowError(*problem, "same-file-twice");
        return ExitUsage;
    }
    const std::vector<PortRef> ports = PreparePorts(options);
    if (const auto problem = SamePortTwice(ports)) {
        ShowError(*problem, "same-port-twice");
        return ExitUsage;
    }
    // No board is loaded without its record: a log that cannot be opened stops the run first. A
    // board that an earlier run on a port left without its row gets it before anything else.
    std::unique_ptr<AppendFile> log;
    CatchInterrupt();
    if (options.LogFile) {
        try {
            log = std::make_unique<AppendFile>(*options.LogFile);
        } catch (const AppendFileError& e) {
            ShowError(e.what(), "log-unwritable");
            return ExitFailed;
        }
        for (const PortRef& port : ports)
            if (!RecordLeftBoard(*log, port.Path, events, LogLockWait(*options.LogFile)))
                return ExitFailed;
    }
    // Checked before the user is asked to power the device: a bad file fails at once, not after.
    std::optional<FirmwareImage> image;
    if (!options.Identify) {
        LinkSession program;
        image = CheckedImage(options, program);
        if (!image)
            return ExitFailed;
        soFar.ImageSha256 = ImageSha256(image->Bytes());
    }
    const bool terminal = !options.Json && StdoutIsTerminal();
    const bool colour = ColourWanted(terminal, std::getenv("NO_COLOR")) && TerminalShowsColour();
    soFar.Slots = ports.size() > 1;
    if (soFar.Slots)
        return RunStationSlots(options, ports, image ? &*image : nullptr, log.get(), json, events, terminal, colour);
    const PortRef& port = ports.front();
    if (!port.Path.empty() || port.Number != 0)
        soFar.Port = PortLabel(port);
    // Owned by the application object, as in the window program. No port scan: every open raises
    // DTR and RTS, which resets boards wired for it, and other numbers may be other programs' ports.
    LinkDevice = new TZr_RS(nullptr, nullptr);
    TZr_RS& link = *LinkDevice;
    if (!StartTrace(link, options))
        return ExitFailed;
    if (!PortUsable(link, port))
        return ExitFailed;
    UsePort(link, port, options);
    // A device named directly is shown by its own name.
    if (!options.Quiet)
        std::cout << (port.Number ? Text("cli.port.numbered", {{"number", port.Number}, {"path", port.Path}})
                                  : Text("cli.port.device", {{"port", port.Path}}))
                  << std::endl;

    BoardContext board;
    SetProgressWindowFactory([terminal, quiet = options.Quiet, &board, &events] {
        auto window = std::make_unique<TerminalProgress>(std::cout, terminal, Interrupts, GuardPageWrites, quiet);
        TerminalProgress& shown = *window;
        return std::make_unique<BoardProgress>(
            std::move(window), [&shown](const std::string& text) { shown.Note(text); }, board, events);
    });
    if (options.Identify)
        return RunIdentify(link, options, board, events, std::cout);
    if (options.Check)
        return RunCheck(link, options, *image, board, events, std::cout);
    Station station(link, options, port, std::move(*image), log.get(), board, events, std::cout, Interrupts);
    station.ColourEndLines(colour);
    const int code = options.Repeat ? station.RunLine() : station.RunOnce();
    if (link.Trace) {
        link.Trace->Flush();
        ShowTraceFailure(link);
    }
    return code;
}

// json: where JSON goes, the program's standard output.
int RunWithOutput(const CliOptions& options, std::ostream& json)
{
    if (options.Info)
        return RunInfo(options, options.Json ? json : std::cout);
    RunEvents plain;
    JsonEvents lines(json);
    QuietMessages quiet(CurrentMessageBackend(), options.Quiet);
    ScopedMessageBackend quietScope(quiet);
    LastMessage last(CurrentMessageBackend());
    ScopedMessageBackend relay(last);
    RunSoFar soFar;
    const int code = Run(options, json, options.Json ? static_cast<RunEvents&>(lines) : plain, soFar);
    // Destroys the link, which closes its port.
    Application().DestroyComponents();
    if (options.Json && !options.ListPorts && !lines.EndTold() && !soFar.Slots) {
        RunResult result;
        result.Outcome = "failed";
        result.Code = LastErrorCode() ? LastErrorCode() : result.Outcome;
        result.ExitCode = code;
        result.Message = last.Text;
        result.Port = soFar.Port;
        result.ImageSha256 = soFar.ImageSha256;
        lines.Result(result);
    }
    return code;
}
}  // namespace

int main(int argc, char** argv)
{
    IgnoreLostReaders();
    UseProgramLanguage(LoaderSettingsPath());
    CliOptions options;
    try {
        options = ParseCliOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << e.what() << "\n" << Text("cli.usage.see-help") << std::endl;
        return ExitUsage;
    }
    if (options.Help) {
        std::cout << UsageText() << PortHelpText()
                  << Text("cli.help.settings-file", {{"file", ShownFileName(LoaderSettingsPath())}});
        return ExitFinished;
    }
    if (options.Version) {
        std::cout << "armloader-cli " ARMLOADER_VERSION "\n";
        return ExitFinished;
    }
    if (options.MakeRom)
        return RunMakeRom(options, std::cout);
    if (options.MakeJob)
        return RunMakeJob(options, std::cout);
    if (options.JobFile) {
        try {
            const Job job = ReadJobFile(*options.JobFile);
            if (job.Language)
                UseLanguage(*job.Language);
            options = JobRunOptions(job, *options.JobFile, options, argc, argv);
        } catch (const JobFileError& e) {
            std::cerr << e.what() << std::endl;
            return ExitUsage;
        } catch (const UsageError& e) {
            std::cerr << e.what() << "\n" << Text("cli.usage.see-help") << std::endl;
            return ExitUsage;
        }
    }
    // With --json standard output carries only JSON: every text for people goes to standard error.
    std::ostream json(std::cout.rdbuf());
    if (options.Json)
        std::cout.rdbuf(std::cerr.rdbuf());
    const int code = RunWithOutput(options, json);
    std::cout.rdbuf(json.rdbuf());
    return code;
}
