#include "platform/port_info.h"
#include "platform/system_error_text.h"
#include "platform/port_names.h"
#include "platform/serial_device.h"
#include "platform/write_limit.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace {

// Queues of a megabyte each way: a whole image fits, so nothing waits on the driver.
constexpr DWORD QueueSize = 1048576;

// Whether a failed read or write means the port is gone (an adapter pulled out). With abort on
// error off, an aborted call comes from a purge or from the device leaving; a port that still
// reports its state is there.
bool PortGone(HANDLE handle, DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY: return true;
    case ERROR_OPERATION_ABORTED: {
        DWORD errors = 0;
        COMSTAT status{};
        return !ClearCommError(handle, &errors, &status);
    }
    default: return false;
    }
}

// A COM port that someone holds answers "access denied": the system names no holder.
PortProblem OpenProblem(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return {PortProblemKind::NoDevice};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return {PortProblemKind::Held};
    default: return {PortProblemKind::Failed, {}, {}, SystemErrorText(error)};
    }
}

// The invalid-handle value or 0 both mean the open failed; only a character device (a serial
// port) counts, so a [Ports] entry naming a plain file is never taken for a port.
HANDLE OpenComm(const std::string& path, DWORD access, PortProblem& problem)
{
    problem = ProblemBeforeOpen(path);
    if (problem.Kind != PortProblemKind::None)
        return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileA(DeviceNamespaceName(path).c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        problem = OpenProblem(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(handle) != FILE_TYPE_CHAR) {
        CloseHandle(handle);
        problem = {PortProblemKind::NotSerial};
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// The driver keeps its own settings except what would change, drop or hold back a frame's bytes,
// and line control that would keep EscapeCommFunction from driving DTR and RTS itself. RTS under
// handshake goes low, the receiving side of an RS-485 adapter.
void MakeTransparent(DCB& dcb)
{
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE)
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
    if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE)
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
}

bool ReadState(HANDLE handle, DCB& dcb)
{
    dcb = DCB{};
    dcb.DCBlength = sizeof dcb;
    return GetCommState(handle, &dcb) != FALSE;
}

// Reads return at once with what has arrived. A write may take what its bytes take at the rate:
// a USB device that stops taking data then fails the write instead of freezing the program.
bool SetTimeouts(HANDLE handle, uint32_t rate)
{
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, WriteMsPerByte(rate), WriteSlackMs};
    return SetCommTimeouts(handle, &timeouts) != FALSE;
}

// Big queues, transparent bytes and the time-outs. A port that refuses those time-outs is not
// used: its reads would block and stall the whole program.
bool Configure(HANDLE handle)
{
    SetupComm(handle, QueueSize, QueueSize);
    DCB dcb;
    uint32_t rate = 0;
    if (ReadState(handle, dcb)) {
        MakeTransparent(dcb);
        SetCommState(handle, &dcb);
        rate = dcb.BaudRate;
    }
    return SetTimeouts(handle, rate);
}

// A handle whose USB adapter has been pulled fails every call.
bool Alive(HANDLE handle)
{
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle, &errors, &status) != FALSE;
}

class Win32SerialDevice : public SerialDevice {
public:
    ~Win32SerialDevice() override
    {
        Close();
        ReleaseClaim();
    }

    void KeepClaim(bool on) override
    {
        keep_ = on;
        if (!on && handle_ == INVALID_HANDLE_VALUE)
            ReleaseClaim();
    }

    bool Probe(const PortRef& port) override
    {
        HANDLE handle = OpenComm(port.Path, 0, problem_);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(handle);
        return true;
    }

    bool Open(const PortRef& port) override
    {
        Close();
        if (claim_ != INVALID_HANDLE_VALUE && (claimPort_ != port.Path || !Alive(claim_)))
            ReleaseClaim();
        // A port is opened by one handle at a time: the claim kept since the last Close is the
        // port itself, still there, and serves again.
        HANDLE handle = claim_;
        claim_ = INVALID_HANDLE_VALUE;
        if (handle == INVALID_HANDLE_VALUE)
            handle = OpenComm(port.Path, GENERIC_READ | GENERIC_WRITE, problem_);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        if (!Configure(handle)) {
            problem_ = {PortProblemKind::Failed, {}, {}, SystemErrorText(GetLastError())};
            CloseHandle(handle);
            return false;
        }
        // Sleep(1) between polls would otherwise last a whole 15.6 ms scheduler tick.
        timeBeginPeriod(1);
        handle_ = handle;
        port_ = port.Path;
        return true;
    }

    void Close() override
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return;
        if (keep_ && Alive(handle_)) {
            claim_ = handle_;
            claimPort_ = port_;
        } else {
            CloseHandle(handle_);
        }
        handle_ = INVALID_HANDLE_VALUE;
        timeEndPeriod(1);
        if (!keep_)
            ReleaseClaim();
    }

    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    PortProblem LastProblem() const override { return problem_; }
    intptr_t Handle() const override { return reinterpret_cast<intptr_t>(handle_); }

    bool GetLine(LineSettings& line) override
    {
        DCB dcb;
        if (!IsOpen() || !ReadState(handle_, dcb))
            return false;
        line.BaudRate = dcb.BaudRate;
        line.ByteSize = dcb.ByteSize;
        line.Parity = dcb.Parity;
        line.StopBits = dcb.StopBits;
        return true;
    }

    // The line-settings codes are the DCB's own. The driver may adjust what it cannot run:
    // GetLine tells what the port really does.
    bool SetLine(const LineSettings& line) override
    {
        DCB dcb;
        if (!IsOpen() || line.BaudRate == 0 || !ReadState(handle_, dcb))
            return false;
        dcb.BaudRate = line.BaudRate;
        dcb.ByteSize = line.ByteSize;
        dcb.Parity = line.Parity;
        dcb.StopBits = line.StopBits;
        return SetCommState(handle_, &dcb) && SetTimeouts(handle_, line.BaudRate);
    }

    void SetDTR(bool on) override { Escape(on ? SETDTR : CLRDTR); }
    void SetRTS(bool on) override { Escape(on ? SETRTS : CLRRTS); }

    void PurgeInput() override
    {
        if (IsOpen())
            PurgeComm(handle_, PURGE_RXCLEAR);
    }

    void PurgeOutput() override
    {
        if (IsOpen())
            PurgeComm(handle_, PURGE_TXCLEAR);
    }

    long Write(const uint8_t* data, size_t count) override
    {
        if (!IsOpen())
            return -1;
        size_t done = 0;
        while (done < count) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, MAXDWORD));
            DWORD written = 0;
            if (!WriteFile(handle_, data + done, chunk, &written, nullptr)) {
                if (PortGone(handle_, GetLastError()))
                    return -1;
                break;
            }
            // Nothing taken within the write time-out: a stalled line, told by the short count.
            if (written == 0)
                break;
            done += written;
        }
        return static_cast<long>(done);
    }

    long Read(uint8_t* data, size_t max) override
    {
        if (!IsOpen())
            return -1;
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(max, MAXDWORD));
        if (!ReadFile(handle_, data, wanted, &got, nullptr))
            return PortGone(handle_, GetLastError()) ? -1 : 0;
        return static_cast<long>(got);
    }

    // A blocking wait would need an overlapped handle; the read time-outs make polling the input
    // queue cheap instead.
    bool WaitReadable(uint32_t ms) override
    {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(ms);
        for (;;) {
            DWORD errors = 0;
            COMSTAT status{};
            // A closed or vanished port still takes its time, so that no caller spins.
            if (IsOpen() && ClearCommError(handle_, &errors, &status) && status.cbInQue > 0)
                return true;
            if (steady_clock::now() >= deadline)
                return false;
            ::Sleep(1);
        }
    }

private:
    void Escape(DWORD function)
    {
        if (IsOpen())
            EscapeCommFunction(handle_, function);
    }

    void ReleaseClaim()
    {
        if (claim_ != INVALID_HANDLE_VALUE)
            CloseHandle(claim_);
        claim_ = INVALID_HANDLE_VALUE;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string port_;
    // KeepClaim: the port's handle, kept open while the port is closed, and its port.
    bool keep_ = false;
    HANDLE claim_ = INVALID_HANDLE_VALUE;
    std::string claimPort_;
    PortProblem problem_;
};

} // namespace

std::unique_ptr<SerialDevice> CreateLocalSerialDevice() { return std::make_unique<Win32SerialDevice>(); }
