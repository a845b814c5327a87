/*
 * Gathers trace lines as text in memory and writes them to a stream in batches. Frames and events
 * both start with a time stamp, but an event forces the write while a frame does so only once the
 * buffer is large. The first write that fails stops all later output, and its message waits until
 * it is taken.
 */
#include "link/frame_trace.h"

#include "common/messages.h"
#include "common/text.h"
#include "platform/file_names.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace {
// Written out once this much has gathered, so that a long download needs no more memory.
constexpr size_t FlushSize = 64 * 1024;
} // namespace

std::shared_ptr<FrameTrace> FrameTrace::Open(const std::string& fileName)
{
    if (fileName == "-")
        return std::make_shared<FrameTrace>(std::cerr, "-");
    std::error_code error;
    const auto status = std::filesystem::status(SystemPath(fileName), error);
    // Tested before the open below, which would empty an existing file. A name that does not exist
    // yet passes.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw std::runtime_error(Text("link.trace.not-regular", {{"file", ShownFileName(fileName)}}));
    auto file = std::make_unique<std::ofstream>(SystemPath(fileName), std::ios::binary | std::ios::trunc);
    if (!*file)
        throw std::runtime_error(Text("link.trace.cannot-create", {{"file", ShownFileName(fileName)}}));
    // This constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<FrameTrace>(new FrameTrace(std::move(file), fileName));
}

FrameTrace::FrameTrace(std::ostream& out, std::string name) : out_(out), name_(std::move(name)) {}

// The reference binds to the stream through the member, which is declared first and so already
// holds it; the parameter is empty by then.
FrameTrace::FrameTrace(std::unique_ptr<std::ostream> owned, std::string name)
    : owned_(std::move(owned)), out_(*owned_), name_(std::move(name))
{
}

FrameTrace::~FrameTrace() { Flush(); }

void FrameTrace::Stamp()
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    char text[32];
    // 1234.5 ms becomes "1234.500" behind two spaces, which keeps the columns aligned.
    std::snprintf(text, sizeof text, "%10.3f ", ms);
    pending_ += text;
}

void FrameTrace::Frame(Direction direction, const uint8_t* bytes, size_t count, const char* name)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    Stamp();
    pending_ += direction == Direction::Sent ? "->" : "<-";
    for (size_t i = 0; i < count; ++i) {
        pending_ += ' ';
        // High half first: 0xA5 is written as "A5".
        pending_ += Digits[bytes[i] >> 4];
        pending_ += Digits[bytes[i] & 15];
    }
    pending_ += "  ";
    pending_ += name;
    if (direction == Direction::Echo)
        pending_ += " echo";
    pending_ += '\n';
    if (pending_.size() >= FlushSize)
        Flush();
}

void FrameTrace::Event(const std::string& text)
{
    Stamp();
    pending_ += "-- " + text + '\n';
    Flush();
}

void FrameTrace::Flush()
{
    if (pending_.empty())
        return;
    if (!failed_)
        out_ << pending_ << std::flush;
    // Emptied even when nothing was written, so a failed trace does not grow in memory.
    pending_.clear();
    if (out_ || failed_)
        return;
    failed_ = true;
    failure_ = name_ == "-" ? Text("link.trace.write-failed-stderr")
                            : Text("link.trace.write-failed", {{"file", ShownFileName(name_)}});
}

std::optional<std::string> FrameTrace::TakeFailure()
{
    // Taking the message leaves the failed state set, so output stays off.
    return std::exchange(failure_, std::nullopt);
}
