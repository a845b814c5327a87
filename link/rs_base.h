#pragma once

#include "common/text.h"
#include "link/base_interface.h"
#include "link/link_session.h"
#include "link/frame_trace.h"
#include "platform/port_names.h"
#include "platform/serial_device.h"

#include <cstdint>
#include <memory>
#include <string>

class PortDialogs;

// Serial-port level: finds which of COM1..COM32 can be opened, opens one with the library's line
// settings, changes them, drives DTR and RTS, purges and closes.
class TZr_RS_Base : public TZrBaseInterface {
public:
    static constexpr intptr_t InvalidHandle = -1;

    TZr_RS_Base(TMenuItem* menuParent, TMenuItem* secondMenuParent);
    ~TZr_RS_Base() override;

    int32_t PortCount = 0;
    bool PortAvailable[MaxPortNumber + 1] = {};  // indexed 1..32
    intptr_t PortHandle = InvalidHandle;
    bool PortOpen = false;
    int32_t PortNumber = 0;
    // A port named directly, by its device path or URL: opened by that name, which no COM number
    // stands for. Empty: the port is PortNumber's device.
    std::string NamedPort;
    // Where this link's download speaks, keeps time and shows progress.
    LinkSession Session;
    uint32_t BaudRate = 0;
    uint8_t ByteSize = 0;
    ParityCode Parity = NoParity;
    StopBitsCode StopBits = OneStopBit;
    // Why each port that is not available is not, from the last scan; why the last OpenPort failed.
    PortProblem PortProblems[MaxPortNumber + 1] = {};
    PortProblem OpenProblem;
    // The traffic trace, when one is kept: the settings' [RS232] Trace=<file>, or the caller's.
    std::shared_ptr<FrameTrace> Trace;
    void TraceEvent(const std::string& text);

    // The window program's start: scans COM1..COM32 and takes the lowest free port, without opening
    // it. False when there is none: the caller says so (NoFreePortText). The tool never scans.
    bool TakeFirstFreePort();
    // Probes every port; after that OpenPort falls back to the lowest free one.
    bool ScanPorts();
    // Probes port n alone (1..32), noting whether it is available and why not.
    bool ProbePort(int32_t n);
    // Probes a port alone, numbered or named; why it cannot be used in problem.
    bool Probe(const PortRef& port, PortProblem& problem);
    int32_t FirstFreePort() const;
    void OpenPort(int32_t n);
    // The port the link opens: NamedPort, or PortNumber's device.
    PortRef Port() const;
    void SetActive(bool open);
    void SetBaudRate(uint32_t v);
    void SetByteSize(uint8_t v);
    void SetParity(ParityCode v);
    void SetStopBits(StopBitsCode v);
    void SetDTR();
    void SetRTS();
    void ClearRTS();

    // The port commands: the password gate, then their dialog, both run through the caller's
    // dialogs.
    virtual void ChoosePort(PortDialogs& dialogs);
    virtual void ChooseBaudRate(PortDialogs& dialogs);
    virtual void ClosePort();
    virtual void PurgeInput();
    virtual void PurgeOutput();

    void LoadSettings(TIniFile& ini) override;
    void SaveSettings(TIniFile& ini) override;
    // The port the settings keep (as read, or as the user chose): when it differs from PortNumber,
    // another port stands in for it.
    int32_t SettingsPort() const { return settingsPort_; }

    // The port itself, for the transport.
    SerialDevice& Device() { return *device_; }

private:
    void OpenAt(const PortRef& port);
    // Reads the line settings, lets change() alter one member, writes them back.
    template <typename Change>
    void ApplyLine(Change change);
    // The port's notes: into the trace, or once to the user.
    void TellPortNotes();

    std::unique_ptr<SerialDevice> device_;
    bool scanned_ = false;
    int32_t settingsPort_ = 0;  // the port the settings keep: as read, or as the user chose
};

// Shown when none of COM1..COM32 can be opened.
constexpr TextKey NoFreePortMessage = TextKey("link.no-free-port");
// That message with the reasons of the ports that name a device and still cannot be used.
std::string NoFreePortText(const TZr_RS_Base& link);
// When the last OpenPort failed, shows why and returns true.
bool ShowOpenProblem(TZr_RS_Base& link);
// Shows the trace's first failed write, once; called after a download, never inside one.
void ShowTraceFailure(TZr_RS_Base& link);
// Shown when the port does not run at a rate asked of it.
constexpr TextKey RateRefusedMessage = TextKey("link.rate-refused");
