/*
 * Turns a board's record into one line of JSON and back, and moves a record left by an earlier run
 * into the CSV log. RecordLeftBoard claims the note, decodes it, looks for its row in the log,
 * appends the row if it is not there and only then removes the note. The search compares bytes, so
 * it finds a row only if that row was built from the record as the journal gives it back.
 */
#include "cli/board_journal.h"

#include "common/messages.h"
#include "platform/append_file.h"
#include "platform/file_names.h"
#include "platform/locked_note.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <optional>
#include <type_traits>
#include <utility>
#include <iostream>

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

std::string JournalText(const BoardRecord& r)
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
    // An unset optional gets no key at all, so reading it back leaves it unset.
    if (r.DeviceType)
        text["device_type"] = *r.DeviceType;
    if (r.DeviceVersion)
        text["device_version"] = *r.DeviceVersion;
    if (r.WriteSeconds)
        text["write_seconds"] = *r.WriteSeconds;
    // Bytes that are not valid UTF-8 are replaced instead of making dump throw, so a text can come
    // back different from what went in.
    return text.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {
// A field of another type, or a number out of the field's range, is left out as a missing one.
template <typename T>
bool Take(const json& from, const char* key, T& into)
{
    // On every refusal below, the target keeps the value it had, which lets the caller set
    // defaults first.
    const auto field = from.find(key);
    if (field == from.end())
        return false;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!field->is_string())
            return false;
        into = field->template get<std::string>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!field->is_number())
            return false;
        into = field->template get<T>();
    } else if (field->is_number_unsigned()) {
        const auto value = field->template get<uint64_t>();
        // A uint8_t field refuses 300 here, where a bare cast would turn it into 44.
        if (!std::in_range<T>(value))
            return false;
        into = static_cast<T>(value);
    } else if (field->is_number_integer()) {
        // The parser stores whole numbers without a minus sign as unsigned, so negative ones
        // arrive here; an unsigned field refuses them.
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
    // The interrupted outcome is filled in before parsing, so it stands wherever the text gives
    // nothing better.
    BoardRecord r;
    r.Outcome = InterruptedOutcome;
    r.Code = InterruptedOutcome;
    r.Message = Text(InterruptedMessage);
    // With exceptions off, broken text yields a discarded value, which is no object and so returns
    // the defaults.
    const json from = json::parse(text, nullptr, false);
    if (!from.is_object())
        return r;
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
    return r;
}

BoardRecord AsJournalKeepsIt(const BoardRecord& record)
{
    return RecordOfJournal(JournalText(record));
}

namespace {
// Whether the log holds this row whole, at the start of a line. Read in pieces: a shift's log
// may be large.
bool LogHoldsRow(const std::string& logName, const std::string& row)
{
    std::ifstream in(SystemPath(logName), std::ios::binary);
    const std::string needle = "\n" + row;
    std::string window;
    char piece[1 << 16];
    // The last read usually comes up short and fails, yet its bytes still have to be searched;
    // gcount tells that there are some. A log that cannot be opened gives none, and so no match.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        window.append(piece, static_cast<size_t>(in.gcount()));
        if (window.find(needle) != std::string::npos)
            return true;
        // Keeps one byte less than the needle, so a row split between two pieces is still found
        // while the window stays small: for a needle of 100 bytes, the last 99 remain.
        if (window.size() >= needle.size())
            window.erase(0, window.size() - needle.size() + 1);
    }
    return false;
}
}  // namespace

bool RecordLeftBoard(AppendFile& log, const std::string& devicePath, RunEvents& events, const LockWait& wait)
{
    const std::unique_ptr<LockedNote> journal = LockedNote::Claim(JournalName(log.FileName(), devicePath));
    if (!journal)
        return true;
    const BoardRecord record = RecordOfJournal(journal->Text());
    // The run died after its row was in: the row is the board's record, there is nothing to add.
    if (LogHoldsRow(log.FileName(), CsvRow(record))) {
        journal->Remove();
        return true;
    }
    RunResult told;
    told.Outcome = record.Outcome;
    told.Code = record.Code;
    // A journal can also hold a finished board whose row did not get into the log, so the code
    // follows the recorded outcome.
    told.ExitCode = record.Outcome == "finished" ? 0 : 1;
    told.Message = record.Message;
    told.Pages = record.PagesWritten;
    told.Seconds = record.Seconds;
    told.ImageSha256 = record.ImageSha256;
    told.McuType = record.DeviceType;
    told.Version = record.DeviceVersion;
    told.Earlier = true;
    try {
        log.Append(CsvHeader(), CsvRow(record), wait);
    } catch (const AppendFileError& e) {
        // The journal is not removed on this path, so the next start can try the row again. The
        // result is still told, marked as not logged.
        told.Logged = false;
        events.Result(told);
        ShowError(Text("cli.journal.row-refused", {{"reason", e.what()}}), "log-unwritable");
        return false;
    }
    // Removed only after the append: a run that dies in between leaves a note whose row
    // LogHoldsRow finds, whereas the reverse order could lose the board.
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
