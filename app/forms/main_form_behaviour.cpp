#include "app/forms/main_form_behaviour.h"

#include "app/forms/main_form_design.h"
#include "app/forms/settings_file.h"
#include "common/messages.h"
#include "platform/program_folder.h"
#include "common/text.h"
#include "image/image_formats.h"
#include "link/access_gate.h"
#include "link/downloads/download_request.h"
#include "link/rs_link.h"
#include "link/unwritten_tail.h"
#include "platform/file_names.h"
#include "platform/file_identity.h"
#include "platform/port_names.h"
#include "platform/settings_folder.h"

#include <exception>
#include <filesystem>
#include <utility>

namespace {
constexpr uint32_t LinkBaudRate = 19200;
constexpr uint16_t IdleReplyTimeout = 100;

// A compiler's output in place of an image, or program past the last whole page, is refused
// before the port is opened. A file that cannot be read is left to the download, which says so
// once the bootloader has answered.
std::optional<std::string> ProblemBeforePort(const DownloadRequest& request)
{
    std::optional<FirmwareImage> image;
    try {
        image = FirmwareImage::Load(request.FileName);
    } catch (const FirmwareFileError&) {
        return std::nullopt;
    }
    if (auto problem = CompilerOutputProblem(*image, request.FileName))
        return problem;
    try {
        RequireNoProgramPastPages(*image, PageSizeBeforeAnswer(request), VariantOf(request), request.FileName);
    } catch (const FirmwareFileError& e) {
        return e.what();
    }
    return std::nullopt;
}
} // namespace

MainFormOptions MainFormOptionsFromArguments(const std::vector<std::string>& arguments)
{
    MainFormOptions options;
    if (!arguments.empty() && !arguments.front().empty())
        options.ImageFile = SystemName(std::filesystem::absolute(SystemPath(arguments.front())));
    return options;
}

MainFormBehaviour::MainFormBehaviour(MainFormView& view, MainFormOptions options)
    : JustOne1(options.InstanceName, options.LockFolder), view_(view), options_(std::move(options))
{
}

bool MainFormBehaviour::DownloadRunning() const { return LinkDevice && LinkDevice->DownloadActive; }

std::string MainFormBehaviour::SettingsPath() const
{
    return options_.SettingsFile.empty() ? SettingsFileName() : options_.SettingsFile;
}

void MainFormBehaviour::FirstShow()
{
    if (shown_)
        return;
    shown_ = true;
    FormShow();
    CentreOnScreen();
}

void MainFormBehaviour::FormShow()
{
    // The program ends at once: no trace is started and no port opened under the running copy.
    if (SecondInstance())
        return;
    try {
        EnterExeDir();
        view_.UseFullStop();
        // Ports named in the settings file must be known before the link scans them. Read only:
        // a missing file is created by the settings pass below.
        LoadPortPaths(TIniFile(SettingsPath()));
        LinkDevice = new TZr_RS(nullptr, nullptr);
        if (!LinkDevice->TakeFirstFreePort())
            ShowError(NoFreePortText(*LinkDevice));
        FirmwareFileName.clear();
        // RS-485 with echo unless the settings name another kind of line.
        int32_t portType = Rs485WithEcho;
        {
            TMIniFile ini(SettingsPath());
            portType = ini.ReadInteger("RS232", "PortType", portType);
            LinkDevice->LoadSettings(ini);
            FirmwareFileName = ini.ReadString("Common", "FN", FirmwareFileName);
            if (!options_.ImageFile.empty())
                FirmwareFileName = options_.ImageFile;
            AccessPassword = ini.ReadString("Access", "Password", AccessPassword);
            ini.ReadPlacement("MainWindow", view_.Placement());
            // Such a file is left as it is: the close writes nothing over it.
            settingsRead_ = ini.Readable();
            if (!settingsRead_)
                ShowError(Text(UnreadableSettingsFormat, {{"file", ShownFileName(ini.FileName())}}));
        }
        AccessGranted = true;
        view_.SetOpenDialogFolder(ProgramOpenDialogFolder());
        LinkDevice->SetBaudRate(LinkBaudRate);
        LinkDevice->SetActive(false);
        LinkDevice->SetPortType(static_cast<uint8_t>(portType >= Rs232 && portType <= Rs485WithEcho ? portType
                                                                                                  : Rs485WithEcho));
        view_.SetPortCaption(Text(MainFormDesign::bRS232Caption));
        LinkDevice->ReplyTimeout = IdleReplyTimeout;
        view_.ShowFileName(FirmwareFileName);
        linkReady_ = true;
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    // A link that was not made, or not set up for the line, must not be used.
    view_.EnableLinkCommands(linkReady_);
}

void MainFormBehaviour::FormClose()
{
    if (!settingsRead_)
        return;
    try {
        EnterExeDir();
        TMIniFile ini(SettingsPath());
        LinkDevice->SaveSettings(ini);
        ini.WriteString("Common", "FN", FirmwareFileName);
        ini.WritePlacement("MainWindow", view_.Placement());
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void MainFormBehaviour::bRS232Click()
{
    if (!linkReady_ || DownloadRunning())
        return;
    try {
        if (options_.Dialogs)
            LinkDevice->ChoosePort(*options_.Dialogs);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    LinkDevice->SetActive(false);
}

void MainFormBehaviour::bOpenClick()
{
    if (DownloadRunning())
        return;
    // The file restored from the settings is not preselected: the dialog starts in its folder.
    if (const auto chosen = view_.RunOpenDialog()) {
        FirmwareFileName = *chosen;
        view_.ShowFileName(FirmwareFileName);
    }
}

void MainFormBehaviour::bLoadProgClick()
{
    if (!linkReady_ || DownloadRunning())
        return;
    // The trace would be read as the image, and the image overwritten by the trace.
    const auto& trace = LinkDevice->Trace;
    if (trace && trace->Name() != "-" && IdentityOf(trace->Name()) &&
        IdentityOf(trace->Name()) == IdentityOf(FirmwareFileName)) {
        ShowError(Text("app.main.image-is-trace", {{"file", ShownFileName(FirmwareFileName)}}));
        return;
    }
    try {
        DownloadRequest request;
        request.FileName = FirmwareFileName;
        request.Options.PortTypeAdvice =
            Text("app.main.port-type-advice", {{"file", ShownFileName(SettingsPath())}});
        request.Options.RefusesProgramPastPages = true;
        if (const auto problem = ProblemBeforePort(request)) {
            ShowError(*problem);
            return;
        }
        RunDownload(*LinkDevice, request);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    ShowTraceFailure(*LinkDevice);
}

void MainFormBehaviour::CentreOnScreen()
{
    TWindowPlacement& placement = view_.Placement();
    const DesignPoint at = CentredOver(view_.ScreenArea(), placement.Width(), placement.Height());
    placement.SetLeft(at.Left);
    placement.SetTop(at.Top);
}

bool MainFormBehaviour::CloseRequested()
{
    // The run holds the one link object in a wait: it must not be destroyed under it.
    if (DownloadRunning())
        return false;
    if (!SecondInstance())
        FormClose();
    return true;
}
