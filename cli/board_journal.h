#pragma once

#include "cli/board_record.h"
#include "cli/run_events.h"
#include "common/text.h"
#include "platform/append_file.h"
#include "platform/file_identity.h"

#include <cstdint>
#include <optional>
#include <string>

// The journal of the board a station is writing: a note beside its log that holds the board's row
// as it would read had the run died there (outcome "interrupted"), from before the first write
// until the true row is in the log. Keyed by the port, so that stations sharing one log each keep
// their own and never record each other's boards.
std::string JournalName(const std::string& logName, const std::string& devicePath);

// The log file a row is about to go into, whatever name a rotation gives it later, and its size
// before the row: the row, if it went in, lies past that size in that file.
struct LogPlace {
    FileIdentity File;
    uint64_t Size = 0;
};
// The place of the file at the log's name now; nothing when there is none.
std::optional<LogPlace> LogPlaceOf(const std::string& logName);

// A record as a journal holds it (with the log's place once its row is about to go in), and back.
// Only a whole journal tells its board's own outcome: one that is empty, cut short or garbled
// gives every field that could be read of it, as an interrupted board.
std::string JournalText(const BoardRecord& record, const std::optional<LogPlace>& log = std::nullopt);
BoardRecord RecordOfJournal(const std::string& text);
std::optional<LogPlace> LogPlaceOfJournal(const std::string& text);

// The record as it reads back from a journal: a row is written in this form, so that the row a
// journal holds can be found in the log as it was written.
BoardRecord AsJournalKeepsIt(const BoardRecord& record);

extern const char* const InterruptedOutcome;
// The message of a board the run died on, in its row.
inline constexpr TextKey InterruptedMessage = TextKey("cli.journal.interrupted");

// At the start, before anything else: the board that an earlier run on this port left without
// its row (killed, or its row refused) gets it now, is told once in the text and as a result for
// scripts, and its journal goes. A journal whose row the log already holds (the run died between
// the row and the journal's removal), in the file at its name or in the one a rotation renamed,
// just goes. A journal whose station still runs is left alone. False when the row could not be
// written (the message shown). A lock held elsewhere is waited for as wait says.
bool RecordLeftBoard(AppendFile& log, const std::string& devicePath, RunEvents& events, const LockWait& wait);
