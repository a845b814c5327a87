#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// The link's traffic for support: one line per frame or event, with the milliseconds since the
// trace began. Frames are collected in memory and written out at events (time-outs, retries,
// pauses, port openings) and at the end, so that no file write sits between a request and its
// reply.
class FrameTrace {
public:
    // "-" traces to standard error. Creates or replaces only a regular file: a pipe, a device or
    // a folder is refused. Throws std::runtime_error when the file cannot be made.
    static std::shared_ptr<FrameTrace> Open(const std::string& fileName);
    // name: what the failure message calls the output.
    explicit FrameTrace(std::ostream& out, std::string name = "-");
    ~FrameTrace();
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

    enum class Direction { Sent, Echo, Received };
    void Frame(Direction direction, const uint8_t* bytes, size_t count, const char* name);
    void Event(const std::string& text);
    void Flush();
    // The first failed write, told once: from then on the trace is dropped. Nothing when every
    // write went through or the failure was taken already.
    std::optional<std::string> TakeFailure();
    // The file written, "-" for standard error.
    const std::string& Name() const { return name_; }

private:
    FrameTrace(std::unique_ptr<std::ostream> owned, std::string name);
    void Stamp();

    std::unique_ptr<std::ostream> owned_;
    std::ostream& out_;
    std::string name_;
    bool failed_ = false;
    std::optional<std::string> failure_;
    std::string pending_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
