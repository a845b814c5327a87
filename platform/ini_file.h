#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The longest value a read gives: the profile functions read into a 2048-byte buffer, terminator
// included.
constexpr std::size_t MaxIniValueLength = 2047;

// Raised when a value cannot be written: "Unable to write to <path>".
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Profile (ini) file with the rules of the classic profile functions: case-insensitive section
// and key names, the first match wins, values trimmed and unquoted on read, a new section
// appended at the end, a new key after the last line of its section, every other line kept byte
// for byte, CR LF line ends. A UTF-8 byte order mark in front (Notepad's) is passed over on read
// and kept on write. The file is never held open: the first call reads it whole, each write
// replaces it through a temporary file renamed over it (or rewrites it in place where other names
// link to it). A file that may not be written (read-only) or cannot be read (a folder, a loop of
// links, no readable line) is never written: writes raise IniFileError.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    virtual ~TIniFile() = default;

    const std::string& FileName() const { return fileName_; }
    // False for a file that exists but cannot be read: reads then give their defaults.
    bool Readable() const { return Text().has_value(); }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);

private:
    const std::optional<std::string>& Text() const;

    std::string fileName_;
    mutable std::optional<std::optional<std::string>> text_;  // read once, kept up to date by writes
};

// The text without the blanks (space, tab, CR, LF, VT, FF) that a read trims from a value's ends.
std::string_view TrimIniBlanks(std::string_view text);

// Integer text as the old runtime reads it: decimal with an optional sign, "$" or "0x" hex
// of at most 32 bits ($FFFFFFFF is -1); anything else gives the default.
int32_t ParseIniInteger(const std::string& text, int32_t defaultValue);
