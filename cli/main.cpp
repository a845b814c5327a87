#include "armloader_version.h"
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/image_check.h"
#include "cli/port_choice.h"
#include "cli/station.h"
#include "cli/port_report.h"
#include "cli/terminal_progress.h"
#include "common/messages.h"
#include "link/progress_window.h"
#include "link/rs_link.h"
#include "platform/append_file.h"
#include "platform/component.h"
#include "platform/file_names.h"
#include "platform/port_names.h"

#include <iostream>
#include <memory>

namespace {

int Run(const CliOptions& options)
{
    if (options.ListPorts) {
        PreparePort(options);
        return PrintPortList(std::cout) ? ExitFinished : ExitFailed;
    }
    // Checked before the user is asked to power the device: a bad file fails at once, not after.
    std::optional<FirmwareImage> image = CheckedImage(options);
    if (!image)
        return ExitFailed;
    const int port = PreparePort(options);
    // Owned by the application object, as in the window program. No port scan: every open raises
    // DTR and RTS, which resets boards wired for it, and other numbers may be other programs' ports.
    LinkDevice = new TZr_RS(nullptr, nullptr);
    TZr_RS& link = *LinkDevice;
    if (!StartTrace(link, options))
        return ExitFailed;
    if (!PortUsable(link, port))
        return ExitFailed;
    // No board is loaded without its record: a log that cannot be opened stops the run first.
    std::unique_ptr<AppendFile> log;
    if (options.LogFile) {
        try {
            log = std::make_unique<AppendFile>(*options.LogFile);
        } catch (const AppendFileError& e) {
            ShowError(e.what());
            return ExitFailed;
        }
    }
    link.PortNumber = port;
    link.SetPortType(options.PortType);
    link.ReplyTimeout = 100;
    std::cout << "COM" << port << ": " << PortDevicePath(port) << std::endl;

    CatchInterrupt();
    const bool terminal = StdoutIsTerminal();
    SetProgressWindowFactory([terminal] {
        return std::make_unique<TerminalProgress>(std::cout, terminal, Interrupts, GuardPageWrites);
    });
    Station station(link, options, port, std::move(*image), log.get());
    const int code = options.Repeat ? station.RunLine() : station.RunOnce();
    PrintLatencyNote(std::cout, link);
    return code;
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
        std::cout << UsageText << WithFileName("Файл настроек: %s\n", LoaderSettingsPath());
        return ExitFinished;
    }
    if (options.Version) {
        std::cout << "armloader-cli " ARMLOADER_VERSION "\n";
        return ExitFinished;
    }
    const int code = Run(options);
    // Destroys the link, which closes its port.
    Application().DestroyComponents();
    return code;
}
