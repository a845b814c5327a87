// A job file as the station reads it: any bytes on disk as a .armjob beside an image, and the
// same bytes behind a UTF-8 byte order mark.

#include "fuzz/fuzz_check.h"
#include "job/job_file.h"
#include "tests/support/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The job, or the error's message.
struct Reading {
    std::optional<Job> Read;
    std::string Message;
};

Reading Read(const std::filesystem::path& file)
{
    try {
        return {ReadJobFile(file.string()), {}};
    } catch (const JobFileError& e) {
        return {std::nullopt, e.what()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TempFolder folder;
    static const bool made = [] {
        WriteFileBytes(folder / "fw.rom", "image");
        std::filesystem::create_directories(folder / "sub");
        WriteFileBytes(folder / "sub" / "fw.rom", "image");
        return true;
    }();
    (void)made;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = folder / "line.armjob";
    WriteFileBytes(file, text);

    const Reading reading = Read(file);
    // Every refusal names the file it refuses, so the operator knows which one to fix.
    FuzzCheck(reading.Read || reading.Message.find("line.armjob") != std::string::npos,
              "an error did not name the job file");

    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (!text.starts_with(bom)) {
        const auto marked = folder / "marked.armjob";
        WriteFileBytes(marked, std::string(bom) + std::string(text));
        const Reading behindMark = Read(marked);
        FuzzCheck(behindMark.Read == reading.Read, "a byte order mark changed the job read");
    }

    if (!reading.Read)
        return 0;
    // What the writer wrote of a job read reads back as the same job; a refusal names the file (a
    // path outside the folder, written whole, may grow past what a value holds).
    const auto again = folder / "again.armjob";
    try {
        WriteJobFile(*reading.Read, again.string());
    } catch (const JobFileError& e) {
        FuzzCheck(std::string_view(e.what()).find("again.armjob") != std::string_view::npos,
                  "the writer's error did not name the job file");
        return 0;
    }
    const Reading back = Read(again);
    FuzzCheck(back.Read == reading.Read, "a job written did not read back the same");
    return 0;
}
