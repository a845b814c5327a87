#include "job/job_file.h"

#include "common/sha256.h"
#include "common/text.h"
#include "link/downloads/bootloader_table.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {
namespace fs = std::filesystem;

constexpr const char* Section = "Job";
constexpr const char* SectionLine = "[Job]\r\n";
// No value holds a line break: asked with it as the default, a key that is not there says so.
constexpr const char* Absent = "\n";
constexpr std::size_t Sha256Digits = 64;

struct JobKeys {
    static constexpr const char* Name = "Name";
    static constexpr const char* Image = "Image";
    static constexpr const char* ImageSha256 = "ImageSha256";
    static constexpr const char* Variant = "Variant";
    static constexpr const char* PortType = "PortType";
    static constexpr const char* Clock = "Clock";
    static constexpr const char* Ports = "Ports";
    static constexpr const char* Log = "Log";
    static constexpr const char* Count = "Count";
    static constexpr const char* Language = "Language";
};
constexpr const char* AllKeys[] = {JobKeys::Name, JobKeys::Image,   JobKeys::ImageSha256, JobKeys::Variant,
                                   JobKeys::PortType, JobKeys::Clock, JobKeys::Ports,     JobKeys::Log,
                                   JobKeys::Count,    JobKeys::Language};

// The file's texts are UTF-8; the program keeps names in the system's narrow encoding.
fs::path PathOfText(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string TextOfPath(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path FolderOf(const std::string& fileName)
{
    std::error_code ec;
    return fs::absolute(SystemPath(fileName), ec).lexically_normal().parent_path();
}

std::string VariantList()
{
    std::string list;
    for (const BootloaderVariant& variant : Bootloaders)
        list += (list.empty() ? "" : ", ") + std::to_string(variant.Address);
    return list;
}

bool RateFromClock(uint8_t variant) { return FindBootloader(variant)->Rate == RateRule::FromClock; }

std::string ClockVariants()
{
    std::string list;
    for (const BootloaderVariant& variant : Bootloaders)
        if (variant.Rate == RateRule::FromClock)
            list += (list.empty() ? "" : ", ") + std::to_string(variant.Address);
    return list;
}

std::optional<uint32_t> WholeNumber(std::string_view text, uint32_t low, uint32_t high)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

bool IsSha256Text(std::string_view text)
{
    if (text.size() != Sha256Digits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

class JobReader {
public:
    explicit JobReader(const std::string& fileName)
        : ini_(fileName), shown_(ShownFileName(fileName)), folder_(FolderOf(fileName))
    {
    }

    std::optional<std::string> Value(const char* key) const
    {
        const std::string value = ini_.ReadString(Section, key, Absent);
        if (value == Absent || TrimIniBlanks(value).empty())
            return std::nullopt;
        // A line's own CR stays inside only when it ends in LF alone: no text of a job holds one.
        if (value.find('\r') != std::string::npos)
            throw JobFileError(Text("job.value-line-break", {{"file", shown_}, {"key", key}}));
        // The ini reader gives no more than this: a value that reaches it may have been cut.
        if (value.size() >= MaxIniValueLength)
            throw JobFileError(Text("job.value-too-long", {{"file", shown_}, {"key", key}, {"limit", MaxIniValueLength}}));
        return value;
    }

    std::string Required(const char* key) const
    {
        if (auto value = Value(key))
            return *value;
        throw JobFileError(Text("job.key-missing", {{"file", shown_}, {"key", key}}));
    }

    [[noreturn]] void Refuse(TextKey message, const char* key, const std::string& value) const
    {
        throw JobFileError(Text(message, {{"file", shown_}, {"key", key}, {"value", value}}));
    }

    // A path of the file, relative to the job file's folder, as the program's absolute name.
    std::string Path(const char* key) const
    {
        const std::string text = Required(key);
        try {
            return SystemName((folder_ / PathOfText(text)).lexically_normal());
        } catch (const std::exception&) {
            Refuse(TextKey("job.path-invalid"), key, text);
        }
    }

    bool Readable() const { return ini_.Readable(); }

private:
    TIniFile ini_;
    std::string shown_;
    fs::path folder_;
};

// Quotes keep what a read would otherwise trim or unquote.
std::string StoredValue(const std::string& value)
{
    const bool blankEnds = TrimIniBlanks(value).size() != value.size();
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return blankEnds || quoted ? "\"" + value + "\"" : value;
}

// A path as the file keeps it: relative, with forward slashes, where it lies inside the folder.
std::string StoredPath(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    const fs::path path = fs::absolute(SystemPath(name), ec).lexically_normal();
    const fs::path relative = path.lexically_relative(folder);
    if (!relative.empty() && relative.is_relative() && *relative.begin() != "..")
        return TextOfPath(relative.generic_u8string());
    return TextOfPath(path);
}
}  // namespace

std::string ClockText(double hz)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, hz);
    return std::string(text, result.ptr);
}

Job ReadJobFile(const std::string& fileName)
{
    const std::string shown = ShownFileName(fileName);
    std::error_code ec;
    const fs::path path = SystemPath(fileName);
    if (!fs::exists(path, ec))
        throw JobFileError(Text("job.file-missing", {{"file", shown}}));
    if (!fs::is_regular_file(path, ec) || !std::ifstream(path, std::ios::binary))
        throw JobFileError(Text("job.file-unreadable", {{"file", shown}}));
    const JobReader reader(fileName);
    bool any = false;
    for (const char* key : AllKeys)
        any = any || reader.Value(key).has_value();
    if (!reader.Readable() || !any)
        throw JobFileError(Text("job.file-garbled", {{"file", shown}}));

    Job job;
    job.Name = reader.Required(JobKeys::Name);

    const std::string variant = reader.Required(JobKeys::Variant);
    const auto address = WholeNumber(variant, 0, UINT8_MAX);
    if (!address || !FindBootloader(static_cast<uint8_t>(*address)))
        throw JobFileError(Text("job.variant-unknown",
                                {{"file", shown}, {"key", JobKeys::Variant}, {"value", variant}, {"variants", VariantList()}}));
    job.Variant = static_cast<uint8_t>(*address);

    const std::string portType = reader.Required(JobKeys::PortType);
    const auto type = WholeNumber(portType, 0, 2);
    if (!type)
        throw JobFileError(Text("job.number-invalid",
                                {{"file", shown}, {"key", JobKeys::PortType}, {"value", portType}, {"low", 0}, {"high", 2}}));
    job.PortType = static_cast<uint8_t>(*type);

    if (RateFromClock(job.Variant)) {
        const std::string clock = reader.Required(JobKeys::Clock);
        double hz = 0;
        const auto [end, error] = std::from_chars(clock.data(), clock.data() + clock.size(), hz);
        if (error != std::errc() || end != clock.data() + clock.size() || !std::isfinite(hz) || hz <= 0)
            reader.Refuse(TextKey("job.clock-invalid"), JobKeys::Clock, clock);
        job.ClockHz = hz;
    } else if (const auto clock = reader.Value(JobKeys::Clock)) {
        throw JobFileError(Text("job.clock-unwanted", {{"file", shown},
                                                       {"key", JobKeys::Clock},
                                                       {"variant", job.Variant},
                                                       {"variants", ClockVariants()}}));
    }

    const std::string ports = reader.Required(JobKeys::Ports);
    for (std::string_view rest = ports;;) {
        const auto comma = rest.find(',');
        const std::string_view port = TrimIniBlanks(rest.substr(0, comma));
        if (port.empty())
            reader.Refuse(TextKey("job.port-empty"), JobKeys::Ports, ports);
        job.Ports.emplace_back(port);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }

    job.Image = reader.Path(JobKeys::Image);
    if (!fs::is_regular_file(SystemPath(job.Image), ec))
        throw JobFileError(Text("job.image-missing",
                                {{"file", shown}, {"key", JobKeys::Image}, {"image", ShownFileName(job.Image)}}));
    const std::string sha256 = reader.Required(JobKeys::ImageSha256);
    if (!IsSha256Text(sha256))
        reader.Refuse(TextKey("job.sha256-invalid"), JobKeys::ImageSha256, sha256);
    job.ImageSha256 = Lowered(sha256);

    job.Log = reader.Path(JobKeys::Log);

    if (const auto count = reader.Value(JobKeys::Count)) {
        job.Count = WholeNumber(*count, 1, UINT32_MAX);
        if (!job.Count)
            throw JobFileError(Text("job.number-invalid", {{"file", shown},
                                                           {"key", JobKeys::Count},
                                                           {"value", *count},
                                                           {"low", 1},
                                                           {"high", UINT32_MAX}}));
    }
    if (const auto language = reader.Value(JobKeys::Language)) {
        job.Language = LanguageFromSetting(*language);
        if (!job.Language)
            reader.Refuse(TextKey("job.language-invalid"), JobKeys::Language, *language);
    }
    return job;
}

std::string JobFileText(const Job& job, const std::string& fileName)
{
    const fs::path folder = FolderOf(fileName);
    std::string ports;
    for (const std::string& port : job.Ports) {
        if (TrimIniBlanks(port) != port || port.empty() || port.find(',') != std::string::npos)
            throw JobFileError(Text("job.port-unwritable", {{"file", ShownFileName(fileName)}, {"port", port}}));
        ports += (ports.empty() ? "" : ",") + port;
    }
    std::vector<std::pair<const char*, std::string>> values{
        {JobKeys::Name, job.Name},
        {JobKeys::Image, StoredPath(folder, job.Image)},
        {JobKeys::ImageSha256, job.ImageSha256},
        {JobKeys::Variant, std::to_string(job.Variant)},
        {JobKeys::PortType, std::to_string(job.PortType)},
    };
    if (job.ClockHz)
        values.emplace_back(JobKeys::Clock, ClockText(*job.ClockHz));
    values.emplace_back(JobKeys::Ports, ports);
    values.emplace_back(JobKeys::Log, StoredPath(folder, job.Log));
    if (job.Count)
        values.emplace_back(JobKeys::Count, std::to_string(*job.Count));
    if (job.Language)
        values.emplace_back(JobKeys::Language, *job.Language == Language::Russian ? "ru" : "en");

    std::string text = SectionLine;
    for (const auto& [key, value] : values) {
        const std::string stored = StoredValue(value);
        const bool fits = stored.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
                          stored.size() < MaxIniValueLength && !TrimIniBlanks(value).empty();
        if (!fits)
            throw JobFileError(Text("job.value-unwritable", {{"file", ShownFileName(fileName)}, {"key", key}}));
        text += std::string(key) + "=" + stored + "\r\n";
    }
    return text;
}

void WriteJobFile(const Job& job, const std::string& fileName)
{
    const std::string text = JobFileText(job, fileName);
    if (!ReplaceFileDurably(SystemPath(fileName), text))
        throw JobFileError(Text("job.write-failed", {{"file", ShownFileName(fileName)}}));
}

std::string ImageSha256(std::span<const uint8_t> bytes)
{
    return ToHex(Sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

std::optional<std::string> LockedImageProblem(const std::string& imageFile, const std::string& sha256,
                                              const std::string& lockedSha256)
{
    if (sha256 == lockedSha256)
        return std::nullopt;
    return Text("job.image-not-locked",
                {{"file", ShownFileName(imageFile)}, {"sha256", sha256}, {"locked", lockedSha256}});
}
