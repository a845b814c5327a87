#include "link/frame_trace.h"

#include "platform/file_names.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {
// Written out once this much has gathered, so that a long download needs no more memory.
constexpr size_t FlushSize = 64 * 1024;
} // namespace

std::shared_ptr<FrameTrace> FrameTrace::Open(const std::string& fileName)
{
    if (fileName == "-")
        return std::make_shared<FrameTrace>(std::cerr);
    auto file = std::make_unique<std::ofstream>(SystemPath(fileName), std::ios::binary | std::ios::trunc);
    if (!*file)
        throw std::runtime_error("Не могу создать файл трассировки " + fileName + ".");
    return std::shared_ptr<FrameTrace>(new FrameTrace(std::move(file)));
}

FrameTrace::FrameTrace(std::ostream& out) : out_(out) {}

FrameTrace::FrameTrace(std::unique_ptr<std::ostream> owned) : owned_(std::move(owned)), out_(*owned_) {}

FrameTrace::~FrameTrace() { Flush(); }

void FrameTrace::Stamp()
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    char text[32];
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
    out_ << pending_ << std::flush;
    pending_.clear();
}
