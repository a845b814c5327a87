#include "link/rs_base.h"

#include "common/messages.h"
#include "common/save_flags.h"
#include "link/port_problem_text.h"
#include "link/port_title.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"

#include <stdexcept>

std::string NoFreePortText(const TZr_RS_Base& link)
{
    std::string text = Text(NoFreePortMessage);
    for (int n = 1; n <= MaxPortNumber; ++n) {
        // Numbers that name nothing present are the normal case: listing them helps no one.
        const PortProblemKind kind = link.PortProblems[n].Kind;
        if (kind != PortProblemKind::None && kind != PortProblemKind::NoDevice && kind != PortProblemKind::NoHardware &&
            kind != PortProblemKind::Console) {
            text += '\n';
            text += PortProblemText(n, link.PortProblems[n]);
        }
    }
    return text;
}

bool ShowOpenProblem(TZr_RS_Base& link)
{
    if (link.PortOpen || link.OpenProblem.Kind == PortProblemKind::None)
        return false;
    link.Session.ShowError(PortProblemText(link.Port(), link.OpenProblem), PortProblemCode(link.OpenProblem.Kind));
    return true;
}

void ShowTraceFailure(TZr_RS_Base& link)
{
    if (!link.Trace)
        return;
    if (const auto failure = link.Trace->TakeFailure())
        link.Session.ShowError(*failure);
}

TZr_RS_Base::TZr_RS_Base(TMenuItem* menuParent, TMenuItem* secondMenuParent)
    : TZrBaseInterface(menuParent, secondMenuParent), device_(CreateSerialDevice())
{
    BaudRate = 115200;
    ByteSize = 8;
    Parity = NoParity;
    StopBits = TwoStopBits;
    SectionName = "RS232Base";
}

bool TZr_RS_Base::TakeFirstFreePort()
{
    if (!ScanPorts()) {
        NoFreePort = 1;
        return false;
    }
    // Only stored: the port is opened later, by the settings or the user.
    PortNumber = FirstFreePort();
    return true;
}

TZr_RS_Base::~TZr_RS_Base() { TZr_RS_Base::ClosePort(); }

bool TZr_RS_Base::ProbePort(int32_t n)
{
    if (n < 1 || n > MaxPortNumber)
        return false;
    PortAvailable[n] = device_->Probe(n);
    PortProblems[n] = PortAvailable[n] ? PortProblem{} : device_->LastProblem();
    return PortAvailable[n];
}

bool TZr_RS_Base::Probe(const PortRef& port, PortProblem& problem)
{
    if (port.Number != 0) {
        const bool free = ProbePort(port.Number);
        problem = PortProblems[port.Number];
        return free;
    }
    const bool free = device_->Probe(port);
    problem = free ? PortProblem{} : device_->LastProblem();
    return free;
}

bool TZr_RS_Base::ScanPorts()
{
    // Our own port would probe as taken: release it so that it counts as available.
    if (PortHandle != InvalidHandle)
        ClosePort();
    PortCount = 0;
    for (int n = 1; n <= MaxPortNumber; ++n)
        if (ProbePort(n))
            ++PortCount;
    scanned_ = true;
    return PortCount != 0;
}

int32_t TZr_RS_Base::FirstFreePort() const
{
    for (int n = 1; n <= MaxPortNumber; ++n)
        if (PortAvailable[n])
            return n;
    return 0;
}

void TZr_RS_Base::OpenPort(int32_t n)
{
    if (n <= 0)
        return;
    PortNumber = n;
    // After a scan (the window program) the lowest free port stands in for one that is not
    // available; without one (the tool) only the port asked for is ever opened.
    if (scanned_ && (n > MaxPortNumber || !PortAvailable[n]))
        PortNumber = FirstFreePort();
    if (PortNumber == 0) {
        Session.ShowError(NoFreePortText(*this), "no-free-port");
        NoFreePort = 1;
        return;
    }
    OpenAt(PortNumber);
}

PortRef TZr_RS_Base::Port() const { return NamedPort.empty() ? PortRef(PortNumber) : PortRef(NamedPort); }

void TZr_RS_Base::OpenAt(const PortRef& port)
{
    ClosePort();
    device_->UseClock(Session.Time);
    // A failed open stays silent here: the download that needs the port tells why.
    if (!device_->Open(port)) {
        OpenProblem = device_->LastProblem();
        TellPortNotes();
        TraceEvent("open " + PortProblemText(port, OpenProblem));
        return;
    }
    OpenProblem = {};
    TraceEvent("open " + PortTitle(port));
    TellPortNotes();
    PortHandle = device_->Handle();
    SetBaudRate(BaudRate);
    SetByteSize(ByteSize);
    SetParity(Parity);
    SetStopBits(StopBits);
    SetDTR();
    device_->PurgeInput();
    PortOpen = true;
}

void TZr_RS_Base::SetActive(bool open)
{
    if (open && !NamedPort.empty())
        OpenAt(PortRef(NamedPort));
    else if (open)
        OpenPort(PortNumber);
    else
        ClosePort();
}

template <typename Change> void TZr_RS_Base::ApplyLine(Change change)
{
    LineSettings line;
    if (!device_->GetLine(line))
        return;
    change(line);
    device_->SetLine(line);
    TellPortNotes();
}

void TZr_RS_Base::TellPortNotes()
{
    for (const PortNote& note : device_->TakeNotes()) {
        if (note.What == PortNote::Kind::Trace)
            TraceEvent(note.Text);
        else
            Session.ShowInfo(PortNoteText(Port().Path, note));
    }
}

void TZr_RS_Base::SetBaudRate(uint32_t v)
{
    BaudRate = v;
    ApplyLine([v](LineSettings& line) { line.BaudRate = v; });
    // Keep the rate the port really runs at, so that callers can see a refused one.
    LineSettings back;
    if (device_->GetLine(back) && back.BaudRate != 0)
        BaudRate = back.BaudRate;
}

void TZr_RS_Base::SetByteSize(uint8_t v)
{
    ByteSize = v;
    ApplyLine([v](LineSettings& line) { line.ByteSize = v; });
}

void TZr_RS_Base::SetParity(ParityCode v)
{
    Parity = v;
    ApplyLine([v](LineSettings& line) { line.Parity = v; });
}

void TZr_RS_Base::SetStopBits(StopBitsCode v)
{
    StopBits = v;
    ApplyLine([v](LineSettings& line) { line.StopBits = v; });
}

void TZr_RS_Base::SetDTR() { device_->SetDTR(true); }

void TZr_RS_Base::SetRTS() { device_->SetRTS(true); }

void TZr_RS_Base::ClearRTS() { device_->SetRTS(false); }

void TZr_RS_Base::TraceEvent(const std::string& text)
{
    if (Trace)
        Trace->Event(text);
}

void TZr_RS_Base::ClosePort()
{
    if (PortHandle != InvalidHandle) {
        TellPortNotes();
        device_->Close();
        TraceEvent("close");
    }
    PortHandle = InvalidHandle;
    PortOpen = false;
}

void TZr_RS_Base::PurgeInput() { device_->PurgeInput(); }

void TZr_RS_Base::PurgeOutput() { device_->PurgeOutput(); }

void TZr_RS_Base::LoadSettings(TIniFile& ini)
{
    TZrBaseInterface::LoadSettings(ini);
    // Off unless asked for: a trace for support, written by the window program as by the tool.
    const std::string trace = ini.ReadString(SectionName, "Trace", "");
    // Replaced by the trace, the settings would be lost at the first frame.
    const bool namesSettings = !trace.empty() && IdentityOf(trace) && IdentityOf(trace) == IdentityOf(ini.FileName());
    if (namesSettings)
        ShowError(Text("link.trace-names-settings", {{"section", SectionName}, {"file", ShownFileName(ini.FileName())}}));
    if (!trace.empty() && !Trace && !namesSettings) {
        try {
            Trace = FrameTrace::Open(trace);
        } catch (const std::runtime_error& e) {
            ShowError(e.what());
        }
    }
    const int32_t stored = ini.ReadInteger(SectionName, "Port", PortNumber);
    settingsPort_ = stored;
    OpenPort(stored);
}

void TZr_RS_Base::SaveSettings(TIniFile& ini)
{
    TZrBaseInterface::SaveSettings(ini);
    // A stored port that was only absent keeps its number, unless the user chose another: an
    // unplugged adapter must not send the next start's download to whatever port stood in for it.
    const bool keep = settingsPort_ >= 1 && settingsPort_ <= MaxPortNumber;
    ini.WriteInteger(SectionName, "Port", keep ? settingsPort_ : PortNumber);
}
