#include "platform/network_serial_device.h"

#include "common/clock.h"
#include "platform/com_port_option.h"
#include "platform/port_url.h"
#include "platform/telnet_stream.h"
#include "platform/write_limit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

using namespace telnet;

namespace {

// How long a raw server may take to close on a client it turns away, beyond two round trips.
constexpr uint32_t RawRefusalWaitMs = 20;

enum class OptionState : uint8_t { Off, Asked, On };

bool Wanted(uint8_t option)
{
    return option == BinaryOption || option == SuppressGoAheadOption || option == ComPortOption;
}

std::string OptionName(uint8_t option)
{
    switch (option) {
    case BinaryOption: return "BINARY";
    case EchoOption: return "ECHO";
    case SuppressGoAheadOption: return "SUPPRESS-GO-AHEAD";
    case ComPortOption: return "COM-PORT-OPTION";
    }
    return "option " + std::to_string(option);
}

std::string VerbName(uint8_t verb)
{
    switch (verb) {
    case WILL: return "WILL";
    case WONT: return "WONT";
    case DO: return "DO";
    case DONT: return "DONT";
    }
    return std::to_string(verb);
}

// What a server wrote before it closed the connection ("Port already in use"), fit for a message.
std::string ServerWords(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (const uint8_t b : bytes) {
        if (text.size() >= 120)
            break;
        if (b >= 0x20 && b < 0x7F)
            text += static_cast<char>(b);
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool ValidLine(const LineSettings& line)
{
    return line.BaudRate != 0 && line.ByteSize >= 5 && line.ByteSize <= 8 && line.Parity <= SpaceParity &&
           line.StopBits <= TwoStopBits;
}

class NetworkSerialDevice : public SerialDevice {
public:
    explicit NetworkSerialDevice(std::unique_ptr<ByteLink> link) : link_(std::move(link)) {}
    ~NetworkSerialDevice() override { Close(); }

    void UseClock(Clock* clock) override { clock_ = clock; }

    // Nothing is sent to tell whether a server is there: a connection would take the server's
    // port from whoever uses it. A well-formed address counts as available.
    bool Probe(const PortRef& port) override
    {
        const bool parsed = ParseNetworkPortName(port.Path).has_value();
        problem_ = parsed ? PortProblem{} : PortProblem{PortProblemKind::BadAddress};
        return parsed;
    }

    bool Open(const PortRef& port) override
    {
        Close();
        const std::string& url = port.Path;
        const auto address = ParseNetworkPortName(url);
        if (!address) {
            problem_ = {PortProblemKind::BadAddress};
            return false;
        }
        telnet_ = address->Kind == NetworkPortKind::Rfc2217;
        const std::string where = NetworkAddressText(*address);
        ResetSession();
        const uint32_t start = Now();
        std::string failure;
        if (!link_->Connect(*address, NetworkConnectLimitMs, failure)) {
            problem_ = {PortProblemKind::Unreachable, {}, {}, failure};
            Trace("connect " + where + ": " + failure);
            return false;
        }
        const uint32_t connectMs = TicksSince(start, Now());
        Trace("connected to " + where + " in " + std::to_string(connectMs) + " ms");
        roundTripMs_ = connectMs;
        if (telnet_ ? !Negotiate() : TurnedAway())
            return false;
        if (!telnet_ && !told_[static_cast<size_t>(PortNote::Kind::SettingsOfServer)]) {
            Tell(PortNote::Kind::SettingsOfServer);
        }
        Trace("round trip " + std::to_string(roundTripMs_) + " ms measured at connection; " +
              std::to_string(roundTripMs_) + " ms added to each reply time-out");
        problem_ = {};
        return true;
    }

    void Close() override { link_->Close(); }
    bool IsOpen() const override { return link_->IsOpen(); }
    intptr_t Handle() const override { return link_->Handle(); }
    PortProblem LastProblem() const override { return problem_; }
    uint32_t AddedReplyMs() const override { return roundTripMs_; }

    std::vector<PortNote> TakeNotes() override
    {
        std::vector<PortNote> notes;
        notes.swap(notes_);
        return notes;
    }

    bool GetLine(LineSettings& line) override
    {
        if (!IsOpen() || !line_)
            return false;
        line = *line_;
        return true;
    }

    // Only what changed goes to the server. The rate waits for the server's answer, since a rate it
    // does not take must show; the rest is checked when its answer comes, and nothing waits on it.
    bool SetLine(const LineSettings& line) override
    {
        if (!IsOpen() || !ValidLine(line))
            return false;
        if (!ComPortAgreed()) {
            line_ = line;
            return true;
        }
        const std::optional<LineSettings> before = asked_;
        asked_ = line;
        std::vector<uint8_t> out;
        out.swap(pending_);
        const bool rate = !before || before->BaudRate != line.BaudRate;
        if (rate) {
            Request(out, ComPortCommand::SetBaudRate, line.BaudRate);
            answeredRate_.reset();
        }
        if (!before || before->ByteSize != line.ByteSize)
            Request(out, ComPortCommand::SetDataSize, line.ByteSize);
        if (!before || before->Parity != line.Parity)
            Request(out, ComPortCommand::SetParity, ComPortParity(line.Parity));
        if (!before || before->StopBits != line.StopBits)
            Request(out, ComPortCommand::SetStopSize, ComPortStopSize(line.StopBits));
        if (!SendCommands(out))
            return false;
        line_ = line;
        if (rate) {
            const uint32_t limit = NetworkAnswerLimitMs + roundTripMs_;
            if (!WaitUntil([this] { return answeredRate_.has_value(); }, limit))
                Trace("rfc2217: no answer to SET-BAUDRATE within " + std::to_string(limit) +
                      " ms; the rate is taken as set");
            else if (*answeredRate_ != 0)
                line_->BaudRate = *answeredRate_;
        }
        return !gone_;
    }

    void SetDTR(bool on) override { Control(on ? ControlDtrOn : ControlDtrOff); }
    void SetRTS(bool on) override { Control(on ? ControlRtsOn : ControlRtsOff); }

    void PurgeInput() override
    {
        if (!IsOpen())
            return;
        Pump();
        data_.clear();
        dataRead_ = 0;
        Purge(PurgeReceiveBuffer);
    }

    void PurgeOutput() override { Purge(PurgeTransmitBuffer); }

    long Write(const uint8_t* data, size_t count) override
    {
        if (!IsOpen() || gone_)
            return -1;
        out_.swap(pending_);
        pending_.clear();
        const size_t commands = out_.size();
        if (telnet_)
            AppendTelnetData(out_, data, count);
        else
            out_.insert(out_.end(), data, data + count);
        const uint32_t rate = line_ ? line_->BaudRate : 0;
        const long sent = link_->Send(out_.data(), out_.size(), WriteLimitMs(out_.size(), rate) + roundTripMs_);
        if (sent < 0) {
            gone_ = true;
            return -1;
        }
        if (static_cast<size_t>(sent) == out_.size())
            return static_cast<long>(count);
        if (static_cast<size_t>(sent) <= commands)
            return 0;
        // A stalled connection: the data bytes whose whole form went out.
        size_t whole = 0;
        for (size_t at = commands; whole < count; ++whole) {
            at += data[whole] == IAC && telnet_ ? 2 : 1;
            if (at > static_cast<size_t>(sent))
                break;
        }
        return static_cast<long>(whole);
    }

    long Read(uint8_t* data, size_t max) override
    {
        if (!IsOpen())
            return -1;
        SendPending();
        if (dataRead_ == data_.size())
            Pump();
        const size_t n = std::min(max, data_.size() - dataRead_);
        if (n == 0)
            return gone_ ? -1 : 0;
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(dataRead_), n, data);
        dataRead_ += n;
        if (dataRead_ == data_.size()) {
            data_.clear();
            dataRead_ = 0;
        }
        return static_cast<long>(n);
    }

    // Commands arriving alone wake the wait without ending it.
    bool WaitReadable(uint32_t ms) override
    {
        if (!IsOpen())
            return false;
        SendPending();
        const uint32_t start = Now();
        for (;;) {
            if (dataRead_ < data_.size() || gone_)
                return true;
            const uint32_t waited = TicksSince(start, Now());
            const uint32_t left = waited >= ms ? 0 : ms - waited;
            if (!AwaitInput(left))
                return false;
            if (left == 0 && dataRead_ == data_.size() && !gone_)
                return false;
        }
    }

private:
    uint32_t Now() const { return clock_ ? clock_->TickCount() : TickMs(); }

    void ResetSession()
    {
        decoder_ = TelnetDecoder();
        pending_.clear();
        local_.fill(OptionState::Off);
        remote_.fill(OptionState::Off);
        data_.clear();
        dataRead_ = 0;
        gone_ = false;
        asked_.reset();
        // Unknown until set: the rate goes first, with the format the port is then asked for.
        line_ = LineSettings{};
        answeredRate_.reset();
        roundTripMs_ = 0;
    }

    void Trace(std::string text) { notes_.push_back({PortNote::Kind::Trace, std::move(text)}); }

    void Tell(PortNote::Kind kind)
    {
        told_[static_cast<size_t>(kind)] = true;
        notes_.push_back({kind, {}});
    }

    // Waits until done() holds, the connection ends or limitMs pass; whether done() holds.
    template <typename Done>
    bool WaitUntil(Done done, uint32_t limitMs)
    {
        const uint32_t start = Now();
        while (!done() && !gone_) {
            const uint32_t waited = TicksSince(start, Now());
            if (waited >= limitMs)
                break;
            AwaitInput(limitMs - waited);
        }
        return done();
    }

    // The opening: our options asked and the COM-PORT option settled. The server offers its options
    // before it hears ours, so the round trip is timed on a question only it can answer: the rate
    // its port runs at. A server that turns us away (a port in use) says why and closes meanwhile.
    bool Negotiate()
    {
        std::vector<uint8_t> out;
        constexpr std::pair<uint8_t, uint8_t> asks[] = {{WILL, ComPortOption},
                                                        {WILL, BinaryOption},
                                                        {DO, BinaryOption},
                                                        {WILL, SuppressGoAheadOption},
                                                        {DO, SuppressGoAheadOption}};
        for (const auto& [verb, option] : asks) {
            AppendTelnetOption(out, verb, option);
            (verb == WILL ? local_ : remote_)[option] = OptionState::Asked;
        }
        Trace("telnet asked: WILL COM-PORT-OPTION, WILL BINARY, DO BINARY, WILL SUPPRESS-GO-AHEAD, "
              "DO SUPPRESS-GO-AHEAD");
        if (!SendCommands(out))
            return Refused();
        const uint32_t start = Now();
        const bool settled =
            WaitUntil([this] { return local_[ComPortOption] != OptionState::Asked; }, NetworkNegotiationLimitMs);
        if (gone_)
            return Refused();
        if (!settled) {
            Trace("telnet: no answer to WILL COM-PORT-OPTION within " + std::to_string(NetworkNegotiationLimitMs) + " ms");
            local_[ComPortOption] = OptionState::Off;
        }
        if (ComPortAgreed()) {
            out.clear();
            answeredRate_.reset();
            Request(out, ComPortCommand::SetBaudRate, 0);
            const uint32_t asked = Now();
            if (!SendCommands(out))
                return Refused();
            if (WaitUntil([this] { return answeredRate_.has_value(); }, NetworkNegotiationLimitMs))
                roundTripMs_ = std::max(roundTripMs_, TicksSince(asked, Now()));
            else if (!gone_)
                Trace("rfc2217: no answer to the question of the rate within " +
                      std::to_string(NetworkNegotiationLimitMs) + " ms");
            if (gone_)
                return Refused();
        } else {
            roundTripMs_ = std::max(roundTripMs_, settled ? TicksSince(start, Now()) : 0u);
            if (!told_[static_cast<size_t>(PortNote::Kind::ComPortRefused)])
                Tell(PortNote::Kind::ComPortRefused);
        }
        return true;
    }

    // A raw server has nothing to answer: one that turns us away closes at once, within a round trip.
    bool TurnedAway()
    {
        WaitUntil([] { return false; }, 2 * roundTripMs_ + RawRefusalWaitMs);
        if (!gone_)
            return false;
        Refused();
        return true;
    }

    // The server closed the connection in the opening: a port in use, when its words say so.
    bool Refused()
    {
        const std::string words = ServerWords(data_);
        problem_ = words.empty() ? PortProblem{PortProblemKind::ServerClosed}
                                 : PortProblem{PortProblemKind::Held, {}, {}, words};
        Trace("the server closed the connection" + (words.empty() ? std::string() : ": " + words));
        link_->Close();
        return false;
    }

    // Waits for input up to ms and takes it; false on time-out.
    bool AwaitInput(uint32_t ms)
    {
        if (!link_->WaitReadable(ms))
            return false;
        Pump();
        return true;
    }

    // Takes what has arrived: data to the data queue, commands answered.
    void Pump()
    {
        std::array<uint8_t, 4096> in;
        while (!gone_) {
            const long n = link_->Receive(in.data(), in.size());
            if (n < 0)
                gone_ = true;
            if (n <= 0)
                break;
            if (!telnet_) {
                data_.insert(data_.end(), in.begin(), in.begin() + n);
                continue;
            }
            commands_.clear();
            decoder_.Feed(in.data(), static_cast<size_t>(n), data_, commands_);
            for (const TelnetCommand& command : commands_)
                Handle(command);
            if (!reply_.empty()) {
                std::vector<uint8_t> answer;
                answer.swap(reply_);
                SendCommands(answer);
            }
        }
    }

    void Handle(const TelnetCommand& command)
    {
        if (command.What == TelnetCommand::Kind::Option)
            HandleOption(command.Verb, command.Option);
        else if (command.What == TelnetCommand::Kind::Subnegotiation && command.Option == ComPortOption)
            HandleAnswer(command.Payload);
    }

    // Each option settles once: an answer is sent only when the state changes, so no two ends loop.
    void HandleOption(uint8_t verb, uint8_t option)
    {
        Trace("telnet server: " + VerbName(verb) + " " + OptionName(option));
        const bool enable = verb == WILL || verb == DO;
        std::array<OptionState, 256>& state = (verb == WILL || verb == WONT) ? remote_ : local_;
        const uint8_t yes = (verb == WILL || verb == WONT) ? DO : WILL;
        const uint8_t no = (verb == WILL || verb == WONT) ? DONT : WONT;
        if (enable) {
            if (!Wanted(option)) {
                AppendTelnetOption(reply_, no, option);
                return;
            }
            if (state[option] == OptionState::Off)
                AppendTelnetOption(reply_, yes, option);
            state[option] = OptionState::On;
            return;
        }
        if (state[option] == OptionState::On)
            AppendTelnetOption(reply_, no, option);
        state[option] = OptionState::Off;
    }

    void HandleAnswer(const std::vector<uint8_t>& payload)
    {
        const auto answer = ParseComPortAnswer(payload);
        if (!answer)
            return;
        if (answer->Command == ComPortCommand::SetBaudRate) {
            answeredRate_ = answer->Value;
            Trace("rfc2217 server: " + ComPortText(answer->Command, answer->Value));
            return;
        }
        if (!asked_)
            return;
        std::optional<std::pair<PortNote::Setting, uint32_t>> asked;
        switch (answer->Command) {
        case ComPortCommand::SetDataSize: asked = {PortNote::Setting::DataSize, asked_->ByteSize}; break;
        case ComPortCommand::SetParity: asked = {PortNote::Setting::Parity, ComPortParity(asked_->Parity)}; break;
        case ComPortCommand::SetStopSize: asked = {PortNote::Setting::StopBits, ComPortStopSize(asked_->StopBits)}; break;
        default: return;  // control and purge answers tell nothing the download needs
        }
        Trace("rfc2217 server: " + ComPortText(answer->Command, answer->Value));
        const size_t index = static_cast<size_t>(asked->first);
        if (answer->Value != asked->second && !keptTold_[index]) {
            keptTold_[index] = true;
            notes_.push_back({PortNote::Kind::SettingKept, {}, asked->first, asked->second, answer->Value});
        }
    }

    bool ComPortAgreed() const { return telnet_ && local_[ComPortOption] == OptionState::On; }

    void Request(std::vector<uint8_t>& out, ComPortCommand command, uint32_t value)
    {
        AppendTelnetSubnegotiation(out, ComPortOption, ComPortRequest(command, value));
        Trace("rfc2217 asked: " + ComPortText(command, value));
    }

    // Modem lines and purges are never traced: the request frames show where they happen. They
    // wait to go out in one piece with the next bytes or before the next wait, since every small
    // piece may cost the server's side a delayed acknowledgement.
    void Control(uint8_t value)
    {
        if (IsOpen() && ComPortAgreed())
            AppendTelnetSubnegotiation(pending_, ComPortOption, ComPortRequest(ComPortCommand::SetControl, value));
    }

    void Purge(uint8_t value)
    {
        if (IsOpen() && ComPortAgreed())
            AppendTelnetSubnegotiation(pending_, ComPortOption, ComPortRequest(ComPortCommand::PurgeData, value));
    }

    void SendPending()
    {
        if (pending_.empty())
            return;
        std::vector<uint8_t> out;
        out.swap(pending_);
        SendCommands(out);
    }

    bool SendCommands(const std::vector<uint8_t>& out)
    {
        if (out.empty())
            return !gone_;
        if (link_->Send(out.data(), out.size(), NetworkAnswerLimitMs) != static_cast<long>(out.size()))
            gone_ = true;
        return !gone_;
    }

    std::unique_ptr<ByteLink> link_;
    PortProblem problem_;
    bool telnet_ = false;
    TelnetDecoder decoder_;
    std::vector<TelnetCommand> commands_;
    std::array<OptionState, 256> local_{};   // what we do, as agreed
    std::array<OptionState, 256> remote_{};  // what the server does
    std::vector<uint8_t> reply_;             // answers to the server's options, sent after a piece
    std::vector<uint8_t> data_;              // data bytes not read yet, from dataRead_
    size_t dataRead_ = 0;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> pending_;  // control and purge requests not sent yet
    bool gone_ = false;
    std::optional<LineSettings> asked_;  // what the server was asked, since the connection opened
    std::optional<LineSettings> line_;   // what the port runs, as far as known
    std::optional<uint32_t> answeredRate_;
    uint32_t roundTripMs_ = 0;
    std::vector<PortNote> notes_;
    Clock* clock_ = nullptr;
    // Told once for the program's run, over every connection.
    std::array<bool, 4> told_{};
    std::array<bool, 3> keptTold_{};
};

} // namespace

std::unique_ptr<SerialDevice> CreateNetworkSerialDevice(std::unique_ptr<ByteLink> link)
{
    return std::make_unique<NetworkSerialDevice>(std::move(link));
}
