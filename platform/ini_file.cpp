#include "platform/ini_file.h"

#include "common/text.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"

#include <charconv>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// What one line of the file means. Blank lines, comments and lines without "=" are Other.
struct Entry {
    enum Kind { Other, Section, Key };
    Kind kind = Other;
    std::string_view name;
    std::string_view value;
};

Entry Parse(std::string_view line)
{
    const std::string_view text = TrimIniBlanks(line);
    if (text.empty() || text.front() == ';')
        return {};
    if (text.front() == '[') {
        if (const auto close = text.find(']'); close != std::string_view::npos)
            return {Entry::Section, TrimIniBlanks(text.substr(1, close - 1)), {}};
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return {};
    return {Entry::Key, TrimIniBlanks(text.substr(0, equals)), TrimIniBlanks(text.substr(equals + 1))};
}

// Windows Notepad starts a file it saves as UTF-8 with a byte order mark. It belongs to no line:
// reads pass over it and writes put it back in front, so the file stays Notepad's as it was.
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string_view ByteOrderMark(std::string_view text)
{
    return text.starts_with(Utf8Bom) ? Utf8Bom : std::string_view();
}

// Lines with their own line ends, so that untouched lines go back exactly as they came. The byte
// order mark is not among them.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    text.remove_prefix(ByteOrderMark(text).size());
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::size_t n = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return lines;
}

// Where an entry stands. Only the first section of the name counts, and its first such key.
struct Place {
    std::optional<std::size_t> section;
    std::size_t lastFilled = 0;  // last non-blank line of that section
    std::optional<std::size_t> key;
};

Place Locate(const std::vector<std::string_view>& lines, std::string_view section, std::string_view key)
{
    Place place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Entry entry = Parse(lines[i]);
        if (entry.kind == Entry::Section) {
            if (place.section)
                break;
            if (SameName(entry.name, section))
                place.section = place.lastFilled = i;
            continue;
        }
        if (!place.section)
            continue;
        if (!TrimIniBlanks(lines[i]).empty())
            place.lastFilled = i;
        if (entry.kind == Entry::Key && !place.key && SameName(entry.name, key))
            place.key = i;
    }
    return place;
}

std::string_view Unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Text with a NUL byte, or with lines none of which is a section, a key or a comment, is no
// settings file: somebody's other file under this name, which must not be rewritten.
bool HoldsReadableLine(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return false;
    bool blank = true;
    for (const std::string_view line : SplitLines(text)) {
        const std::string_view trimmed = TrimIniBlanks(line);
        if (trimmed.empty())
            continue;
        blank = false;
        if (trimmed.front() == ';' || Parse(line).kind != Entry::Other)
            return true;
    }
    return blank;
}

// The whole file. A missing file reads as empty; one that exists but cannot be read gives nothing,
// so that a write never replaces it with a file made from scratch.
std::optional<std::string> Load(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        std::error_code ec;
        if (!std::filesystem::exists(SystemPath(fileName), ec) && !ec)
            return std::string();
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad() || !HoldsReadableLine(text))
        return std::nullopt;
    return text;
}

// Read-only files are refused even where the user could override that (root, say): the profile
// functions refuse them too, and the user who set the flag meant it.
bool MayWrite(const std::filesystem::path& target)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (!fs::exists(status))
        return true;
    constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & anyWrite) == fs::perms::none)
        return false;
    // Opening to append changes nothing, and fails where the user lacks the right to write.
    return std::ofstream(target, std::ios::binary | std::ios::app).is_open();
}

// The new text goes to a file beside the old one and is renamed over it: a failed or interrupted
// write leaves the old file whole.
bool Store(const std::string& fileName, const std::string& text)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = SystemPath(fileName);
    if (fs::is_symlink(target, ec)) {
        // Replace the file the link names, not the link.
        target = fs::canonical(target, ec);
        if (ec)
            return false;
    }
    if (!MayWrite(target))
        return false;
    // A rename would part the other names of the file from it; such a file is rewritten in place.
    if (fs::hard_link_count(target, ec) > 1 && !ec)
        return WriteFileDurably(target, text);
    fs::path temp = target;
    temp += ".tmp" + std::to_string(std::random_device{}());
    if (WriteFileDurably(temp, text)) {
        // The new file takes the old one's permissions.
        if (const auto status = fs::status(target, ec); fs::exists(status))
            fs::permissions(temp, status.permissions(), ec);
        if (RenameDurably(temp, target))
            return true;
    }
    fs::remove(temp, ec);
    return false;
}

}  // namespace

std::string_view TrimIniBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

const std::optional<std::string>& TIniFile::Text() const
{
    if (!text_)
        text_ = Load(fileName_);
    return *text_;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    const auto& text = Text();
    if (!text)
        return defaultValue;
    const auto lines = SplitLines(*text);
    const Place place = Locate(lines, section, key);
    if (!place.key)
        return defaultValue;
    return std::string(Unquoted(Parse(lines[*place.key]).value).substr(0, MaxIniValueLength));
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string failure = ::Text("platform.ini.write-failed", {{"file", ShownFileName(fileName_)}});
    // A line break would cut the value and smuggle the rest in as lines of their own.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw IniFileError(::Text("platform.ini.line-break", {{"file", ShownFileName(fileName_)}, {"key", key}}));
    const auto& old = Text();
    if (!old)
        throw IniFileError(failure);
    const auto lines = SplitLines(*old);
    const Place place = Locate(lines, section, key);
    const std::string entry = "=" + value + "\r\n";

    std::string text(ByteOrderMark(*old));
    const std::size_t bodyStart = text.size();
    // A line end before anything is appended behind a last line that has none.
    const auto endLine = [&] {
        if (text.size() > bodyStart && text.back() != '\n')
            text += "\r\n";
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (place.key && i == *place.key) {
            text += std::string(Parse(lines[i]).name) + entry;
            continue;
        }
        text += lines[i];
        if (place.section && !place.key && i == place.lastFilled) {
            endLine();
            text += key + entry;
        }
    }
    if (!place.section) {
        endLine();
        text += "[" + section + "]\r\n" + key + entry;
    }
    if (text == *old)
        return;
    if (!Store(fileName_, text))
        throw IniFileError(failure);
    text_ = std::move(text);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    return ParseIniInteger(ReadString(section, key, std::string()), defaultValue);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

int32_t ParseIniInteger(const std::string& text, int32_t defaultValue)
{
    std::string_view s = text;
    bool hex = false;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        s.remove_prefix(2);
        hex = true;
    } else {
        while (s.starts_with(' '))
            s.remove_prefix(1);
        if (s.starts_with('$')) {
            s.remove_prefix(1);
            hex = true;
        }
    }
    bool negative = false;
    if (!hex && (s.starts_with('+') || s.starts_with('-'))) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Unsigned parsing takes no sign of its own, so "+-5" and "$-1" are refused here.
    uint32_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, hex ? 16 : 10);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return defaultValue;
    if (hex)
        return static_cast<int32_t>(magnitude);  // $FFFFFFFF is -1
    if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu))
        return defaultValue;
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}
