#include "cli/board_journal.h"

#include "common/messages.h"
#include "platform/append_file.h"
#include "platform/file_names.h"
#include "platform/local_time.h"
#include "platform/locked_note.h"

#include <nlohmann/json.hpp>

#include "cli/outcome_table.h"
#include "platform/file_identity.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

using nlohmann::json;

const char* const InterruptedOutcome = "interrupted";

std::string JournalName(const std::string& logName, const std::string& devicePath)
{
    // The path becomes usable as part of a file name: /dev/ttyUSB0 gives _dev_ttyUSB0. The cast is
    // needed because isalnum is undefined for negative char values.
    std::string key;
    for (const char c : devicePath)
        key += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return logName + "." + key + ".journal";
}

std::string JournalText(const BoardRecord& r, const std::optional<LogPlace>& log)
{
    json text = {{"time", r.Time},
                 {"port", r.Port},
                 {"device_path", r.DevicePath},
                 {"variant", r.Variant},
                 {"image", r.ImagePath},
                 {"image_sha256", r.ImageSha256},
                 {"pages", r.PagesWritten},
                 {"outcome", r.Outcome},
                 {"message", r.Message},
                 {"seconds", r.Seconds},
                 {"code", r.Code}};
    if (r.DeviceType)
        text["device_type"] = *r.DeviceType;
    if (r.DeviceVersion)
        text["device_version"] = *r.DeviceVersion;
    if (r.WriteSeconds)
        text["write_seconds"] = *r.WriteSeconds;
    if (log) {
        text["log_volume"] = log->File.Volume;
        text["log_index"] = log->File.Index;
        text["log_size"] = log->Size;
    }
    return text.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {
// The fields of a journal's object that could be read: every one of a whole journal; of one cut
// short or garbled, each field that ends before the damage and each that follows it whole.
struct JournalFields {
    json Fields = json::object();
    bool Whole = false;
};

// Takes the top object's fields as they end: a value counts once the comma or brace after it has
// come, so that a number cut short ("pages":1 of 12) is never taken.
class FieldReader : public json::json_sax_t {
public:
    explicit FieldReader(json& into, bool replace) : into_(into), replace_(replace) {}

    bool null() override { return Value(nullptr); }
    bool boolean(bool value) override { return Value(value); }
    bool number_integer(number_integer_t value) override { return Value(value); }
    bool number_unsigned(number_unsigned_t value) override { return Value(value); }
    bool number_float(number_float_t value, const string_t&) override { return Value(value); }
    bool string(string_t& value) override { return Value(value); }
    bool binary(binary_t&) override { return Value(nullptr); }
    bool start_object(std::size_t) override { return Open(); }
    bool start_array(std::size_t) override { return depth_ > 0 && Open(); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override
    {
        if (depth_ == 1) {
            Commit();
            key_ = name;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const json::exception&) override
    {
        errorAt_ = position;
        return false;
    }

    // Where the damage was met, counted in bytes read; nothing when the text was whole.
    std::optional<std::size_t> ErrorAt() const { return errorAt_; }

private:
    bool Value(json value)
    {
        if (depth_ == 1)
            pending_ = std::move(value);
        return depth_ > 0;  // a top value that is no object is no journal
    }
    bool Open()
    {
        if (depth_ == 1)
            pending_.reset();  // a nested value is no field of the journal's
        ++depth_;
        return true;
    }
    bool Close()
    {
        if (--depth_ == 0)
            Commit();
        return true;
    }
    void Commit()
    {
        if (pending_ && (replace_ || !into_.contains(key_)))
            into_[key_] = std::move(*pending_);
        pending_.reset();
    }

    json& into_;
    bool replace_;
    int depth_ = 0;
    std::string key_;
    std::optional<json> pending_;
    std::optional<std::size_t> errorAt_;
};

JournalFields ReadJournal(const std::string& text)
{
    JournalFields read;
    FieldReader whole(read.Fields, true);
    read.Whole = json::sax_parse(text, &whole) && !whole.ErrorAt();
    if (read.Whole)
        return read;
    // Past the damage, each field that starts after a comma is read as the start of an object.
    std::size_t from = whole.ErrorAt().value_or(1);
    while ((from = text.find(",\"", from > 0 ? from - 1 : 0)) != std::string::npos) {
        FieldReader rest(read.Fields, false);
        std::string fragment = "{";
        fragment.append(text, from + 1);
        json::sax_parse(fragment, &rest);
        from = std::max(from + 1, from + rest.ErrorAt().value_or(text.size()));
    }
    return read;
}

// A field of another type, a number out of the field's range or one that is not finite is left
// out as a missing one.
template <typename T>
bool Take(const json& from, const char* key, T& into)
{
    const auto field = from.find(key);
    if (field == from.end())
        return false;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!field->is_string())
            return false;
        into = field->template get<std::string>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!field->is_number() || !std::isfinite(field->template get<T>()))
            return false;
        into = field->template get<T>();
    } else if (field->is_number_unsigned()) {
        const auto value = field->template get<uint64_t>();
        if (!std::in_range<T>(value))
            return false;
        into = static_cast<T>(value);
    } else if (field->is_number_integer()) {
        const auto value = field->template get<int64_t>();
        if (!std::in_range<T>(value))
            return false;
        into = static_cast<T>(value);
    } else {
        return false;
    }
    return true;
}

template <typename T>
void Take(const json& from, const char* key, std::optional<T>& into)
{
    // Read into a plain value first, so that the optional is set only when the field was usable.
    T value{};
    if (Take(from, key, value))
        into = value;
}
}  // namespace

BoardRecord RecordOfJournal(const std::string& text)
{
    const JournalFields read = ReadJournal(text);
    const json& from = read.Fields;
    BoardRecord r;
    Take(from, "time", r.Time);
    Take(from, "port", r.Port);
    Take(from, "device_path", r.DevicePath);
    Take(from, "variant", r.Variant);
    Take(from, "image", r.ImagePath);
    Take(from, "image_sha256", r.ImageSha256);
    Take(from, "pages", r.PagesWritten);
    Take(from, "outcome", r.Outcome);
    Take(from, "message", r.Message);
    Take(from, "seconds", r.Seconds);
    Take(from, "code", r.Code);
    Take(from, "device_type", r.DeviceType);
    Take(from, "device_version", r.DeviceVersion);
    Take(from, "write_seconds", r.WriteSeconds);
    // Only a whole journal tells how its board ended; of any other, the run died on the board.
    if (!read.Whole || (!IsLogWord(r.Outcome) && r.Outcome != InterruptedOutcome)) {
        r.Outcome = InterruptedOutcome;
        r.Code.clear();
        r.Message.clear();
    }
    if (r.Code.empty())
        r.Code = r.Outcome;
    if (r.Outcome == InterruptedOutcome && r.Message.empty())
        r.Message = Text(InterruptedMessage);
    return r;
}

std::optional<LogPlace> LogPlaceOfJournal(const std::string& text)
{
    const JournalFields read = ReadJournal(text);
    LogPlace place;
    if (!read.Whole || !Take(read.Fields, "log_volume", place.File.Volume) ||
        !Take(read.Fields, "log_index", place.File.Index) || !Take(read.Fields, "log_size", place.Size))
        return std::nullopt;
    return place;
}

BoardRecord AsJournalKeepsIt(const BoardRecord& record)
{
    return RecordOfJournal(JournalText(record));
}

std::optional<LogPlace> LogPlaceOf(const std::string& logName)
{
    const std::optional<FileIdentity> file = IdentityOf(logName);
    std::error_code error;
    const auto size = std::filesystem::file_size(SystemPath(logName), error);
    if (!file || error)
        return std::nullopt;
    return LogPlace{*file, size};
}

namespace {
// Whether the file holds this row whole, at the start of a line, from the byte at from on. Read in
// pieces: a shift's log may be large.
bool FileHoldsRow(const std::filesystem::path& file, const std::string& row, uint64_t from)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    const std::string needle = "\n" + row;
    std::string window;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        window.append(piece, static_cast<size_t>(in.gcount()));
        if (window.find(needle) != std::string::npos)
            return true;
        if (window.size() >= needle.size())
            window.erase(0, window.size() - needle.size() + 1);
    }
    return false;
}

// Whether the row is in the log: in the file at its name, or in the file the journal's row was to
// be appended to, under whatever name a rotation gave it in the log's folder, read from its size
// before the row. Failing those, a copy that took the rows of a file truncated since: any file
// whose name begins with the log's.
bool LogHoldsRow(const std::string& logName, const std::string& row, const std::optional<LogPlace>& place)
{
    const std::filesystem::path log = SystemPath(logName);
    const auto holds = [&](const std::filesystem::path& file) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        const bool appendedTo = place && !error && size >= place->Size && IdentityOf(SystemName(file)) == place->File;
        return FileHoldsRow(file, row, appendedTo && place->Size > 0 ? place->Size - 1 : 0);
    };
    if (holds(log))
        return true;
    if (!place)
        return false;
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    const std::filesystem::path folder = log.has_parent_path() ? log.parent_path() : ".";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->path() == log)
            continue;
        if (IdentityOf(SystemName(it->path())) == place->File) {
            if (holds(it->path()))
                return true;
        } else if (const std::string name = SystemName(it->path().filename());
                   name.starts_with(SystemName(log.filename())) && !name.ends_with(".journal") &&
                   !name.ends_with(".journal.new")) {
            copies.push_back(it->path());
        }
    }
    return std::ranges::any_of(copies, holds);
}
}  // namespace

bool RecordLeftBoard(AppendFile& log, const std::string& devicePath, RunEvents& events, const LockWait& wait)
{
    const std::string journalName = JournalName(log.FileName(), devicePath);
    const std::unique_ptr<LockedNote> journal = LockedNote::Claim(journalName);
    if (!journal)
        return true;
    BoardRecord record = RecordOfJournal(journal->Text());
    // The run died after its row was in: the row is the board's record, there is nothing to add.
    if (LogHoldsRow(log.FileName(), CsvRow(record), LogPlaceOfJournal(journal->Text()))) {
        journal->Remove();
        return true;
    }
    // A journal that lost them still names its port's device, and was last written about when
    // its board was.
    if (record.DevicePath.empty())
        record.DevicePath = devicePath;
    std::error_code timeError;
    const auto written = std::filesystem::last_write_time(SystemPath(journalName), timeError);
    if (record.Time.empty() && !timeError)
        record.Time = LocalTimeIso8601(std::chrono::file_clock::to_sys(written));
    RunResult told;
    told.Outcome = record.Outcome;
    told.Code = record.Code;
    told.ExitCode = record.Outcome == "finished" ? 0 : 1;
    told.Message = record.Message;
    told.Pages = record.PagesWritten;
    told.Seconds = record.Seconds;
    told.WriteSeconds = record.WriteSeconds;
    told.Port = record.Port;
    told.ImageSha256 = record.ImageSha256;
    told.McuType = record.DeviceType;
    told.Version = record.DeviceVersion;
    told.Earlier = true;
    // Where the row goes, kept first: a run killed between the row and the journal's removal
    // leaves a journal whose row the next start finds, across a rotation too.
    journal->Rewrite(JournalText(record, LogPlaceOf(log.FileName())));
    try {
        log.Append(CsvHeader(), CsvRow(record), wait);
    } catch (const AppendFileError& e) {
        told.Logged = false;
        events.Result(told);
        ShowError(Text("cli.journal.row-refused", {{"reason", e.what()}}), "log-unwritable");
        return false;
    }
    journal->Remove();
    told.Logged = true;
    events.Result(told);
    std::cout << Text("cli.journal.row-written", {{"port", record.Port},
                                                  {"device", record.DevicePath},
                                                  {"time", record.Time},
                                                  {"file", ShownFileName(log.FileName())},
                                                  {"outcome", record.Outcome},
                                                  {"message", record.Message}})
              << std::endl;
    return true;
}
