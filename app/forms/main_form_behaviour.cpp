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

#include <chrono>
#include <exception>
#include <filesystem>
#include <utility>

namespace {
constexpr uint32_t LinkBaudRate = 19200;
constexpr uint16_t IdleReplyTimeout = 100;
bool ValidPort(int n) { return n >= 1 && n <= MaxPortNumber; }
std::string PortName(int n) { return "COM" + std::to_string(n); }

// COM3 with what it names (a device path or a URL), which `path` stands for; a Windows COM port
// is its own name.
std::string PortShown(int n, const std::string& path)
{
    const std::string named = ShownPortPath(PortDevicePath(n));
    if (named.empty() || named == PortName(n))
        return PortName(n);
    return Text("app.main.port-named", {{"port", PortName(n)}, {"path", path.empty() ? named : path}});
}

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
    // At once after the guard: a second start finds the channel the moment the lock is held.
    if (!SecondInstance())
        handOvers_ = std::make_unique<HandOverListener>(options_.InstanceName, options_.LockFolder,
                                                        [this](const std::string& file) { FileHandedOver(file); });
}

int MainFormBehaviour::HandOverToRunningCopy()
{
    if (options_.ImageFile.empty())
        return 0;
    if (HandOver(options_.InstanceName, options_.LockFolder, options_.ImageFile, options_.HandOverLimit))
        return 0;
    ShowError(Text("app.main.hand-over-failed", {{"file", ShownFileName(options_.ImageFile)}}));
    return 1;
}

void MainFormBehaviour::FileHandedOver(const std::string& fileName)
{
    view_.BringToFront();
    if (!DownloadRunning()) {
        TakeFile(fileName);
        return;
    }
    pendingFile_ = fileName;
    view_.ShowProgressNote(
        Text("app.main.file-after-download", {{"file", SystemName(SystemPath(fileName).filename())}}));
    ShowNotes();
}

void MainFormBehaviour::TakeFile(const std::string& fileName)
{
    FirmwareFileName = fileName;
    view_.ShowFileName(FirmwareFileName);
}

int MainFormBehaviour::StandInFor() const
{
    if (!LinkDevice)
        return 0;
    const int saved = LinkDevice->SettingsPort();
    const int used = LinkDevice->PortNumber;
    return ValidPort(saved) && ValidPort(used) && saved != used ? saved : 0;
}

void MainFormBehaviour::ShowPort()
{
    if (!LinkDevice)
        return;
    const int n = LinkDevice->PortNumber;
    if (!ValidPort(n) || !LinkDevice->PortAvailable[n])
        view_.ShowPort({Text("app.main.port-none"), "", ""});
    else
        view_.ShowPort(PathLineOf(Text("app.main.port", {{"port", PortShown(n, PathMarker)}}),
                                  ShownPortPath(PortDevicePath(n))));
    ShowNotes();
}

void MainFormBehaviour::ShowNotes()
{
    std::string note;
    if (const int saved = StandInFor())
        note = Text("app.main.port-stands-in", {{"saved", PortName(saved)}, {"port", PortName(LinkDevice->PortNumber)}});
    if (!pendingFile_.empty()) {
        if (!note.empty())
            note += '\n';
        note += Text("app.main.file-after-download", {{"file", SystemName(SystemPath(pendingFile_).filename())}});
    }
    view_.ShowNote(note);
}

bool MainFormBehaviour::PortReadyForDownload()
{
    TZr_RS& link = *LinkDevice;
    // An adapter plugged in since the start is used as found: the saved one first, then the
    // port in use, then the lowest free one.
    const int saved = link.SettingsPort();
    if (ValidPort(saved) && saved != link.PortNumber && link.ProbePort(saved))
        link.PortNumber = saved;
    else if (!ValidPort(link.PortNumber) || !link.ProbePort(link.PortNumber)) {
        if (link.ScanPorts())
            link.PortNumber = link.FirstFreePort();
    }
    ShowPort();
    // Without a port the download would wait for a board it cannot hear.
    if (!ValidPort(link.PortNumber) || !link.PortAvailable[link.PortNumber]) {
        ShowError(NoFreePortText(link), "no-free-port");
        return false;
    }
    if (const int standIn = StandInFor(); standIn && confirmedStandIn_ != link.PortNumber) {
        if (AskYesNo(Text("app.main.confirm-stand-in",
                          {{"saved", PortName(standIn)}, {"port", PortShown(link.PortNumber, {})}})) != mrYes)
            return false;
        confirmedStandIn_ = link.PortNumber;
    }
    return true;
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
        ShowPort();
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
    ShowPort();
}

void MainFormBehaviour::bOpenClick()
{
    if (DownloadRunning())
        return;
    // The file restored from the settings is not preselected: the dialog starts in its folder.
    if (const auto chosen = view_.RunOpenDialog())
        TakeFile(*chosen);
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
        if (!PortReadyForDownload())
            return;
        RunDownload(*LinkDevice, request);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    ShowTraceFailure(*LinkDevice);
    if (!pendingFile_.empty()) {
        TakeFile(std::exchange(pendingFile_, {}));
        ShowNotes();
    }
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
