#include "app/core/download_command.h"
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/port_choice.h"
#include "cli/port_report.h"
#include "cli/terminal_progress.h"
#include "common/messages.h"
#include "link/library_downloads.h"
#include "link/progress_window.h"
#include "link/rs_link.h"
#include "platform/component.h"
#include "platform/port_names.h"

#include <iostream>
#include <memory>

namespace {
enum ExitCode {
    ExitFinished = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitNoAnswer = 3,
    ExitCancelled = 130,  // as a shell reports a program ended by SIGINT
};

int ExitCodeOf(DownloadOutcome outcome)
{
    switch (outcome) {
    case DownloadOutcome::Finished: return ExitFinished;
    case DownloadOutcome::NoAnswer: return ExitNoAnswer;
    case DownloadOutcome::Cancelled: return ExitCancelled;
    case DownloadOutcome::Error:
    case DownloadOutcome::Mismatch:
    case DownloadOutcome::Refused:
    case DownloadOutcome::NoFile: break;
    }
    return ExitFailed;
}

// The sequence of the chosen bootloader.
DownloadOutcome Download(TZr_RS& link, const CliOptions& options, const DownloadOptions& download)
{
    switch (options.Variant) {
    case 240:
        return DownloadTyped(link, options.FileName, options.CheckType, options.ClockHz.value_or(0),
                             options.TypeCode.value_or(0), download);
    case 241: return DownloadKeepHead(link, options.FileName, download);
    case 252: return DownloadChecked(link, options.FileName, download);
    default: return DownloadFirmware(link, options.FileName, download);
    }
}

int Run(const CliOptions& options)
{
    const int port = PreparePort(options);
    if (options.ListPorts)
        return PrintPortList(std::cout) ? ExitFinished : ExitFailed;
    {
        // The tool uses one port: PortUsable says what is wrong with it, not with every number.
        RecordingMessageBackend scanMessages;
        ScopedMessageBackend scope(scanMessages);
        // Owned by the application object, as in the window program.
        LinkDevice = new TZr_RS(nullptr, nullptr);
    }
    TZr_RS& link = *LinkDevice;
    if (!StartTrace(link, options))
        return ExitFailed;
    if (!PortUsable(link, port))
        return ExitFailed;
    link.PortNumber = port;
    link.SetPortType(options.PortType);
    link.ReplyTimeout = 100;
    std::cout << "COM" << port << ": " << PortDevicePath(port) << std::endl;

    CatchInterrupt();
    const bool terminal = StdoutIsTerminal();
    SetProgressWindowFactory(
        [terminal] { return std::make_unique<TerminalProgress>(std::cout, terminal, Interrupted); });
    DownloadOptions download;
    if (options.WaitSeconds)
        download.WaitLimitMs = *options.WaitSeconds * 1000;
    const DownloadOutcome outcome = Download(link, options, download);
    if (outcome == DownloadOutcome::NoAnswer)
        ShowError("Загрузчик не ответил за " + std::to_string(*options.WaitSeconds) + " с.");
    PrintLatencyNote(std::cout, link);
    return ExitCodeOf(outcome);
}
}  // namespace

int main(int argc, char** argv)
{
    CliOptions options;
    try {
        options = ParseCliOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << e.what() << "\nСправка: armloader-cli --help" << std::endl;
        return ExitUsage;
    }
    if (options.Help) {
        std::cout << UsageText;
        return ExitFinished;
    }
    const int code = Run(options);
    // Destroys the link, which closes its port.
    Application().DestroyComponents();
    return code;
}
