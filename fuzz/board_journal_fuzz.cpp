// Any content of a board's journal, as a power cut, a full disk or a hand may leave it. Seeds are
// journals as the station writes them, whole, cut short, garbled and empty.

#include "cli/board_journal.h"
#include "cli/outcome_table.h"
#include "fuzz/fuzz_check.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const BoardRecord record = RecordOfJournal(text);
    // Whatever it holds gives a row: an outcome of the log's to file it under, its code, and a row
    // that parses as one.
    FuzzCheck(IsLogWord(record.Outcome) || record.Outcome == InterruptedOutcome, "a record without a log's outcome");
    FuzzCheck(!record.Code.empty(), "a record without a code");
    // Only a whole journal tells an outcome of its own.
    if (!nlohmann::json::accept(text))
        FuzzCheck(record.Outcome == InterruptedOutcome, "a damaged journal that tells an outcome of its own");
    const std::string row = CsvRow(record);
    FuzzCheck(row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0, "a row without its line end");
    // What the station writes of that record, with the log's place, reads back as the same.
    const LogPlace place = LogPlaceOfJournal(text).value_or(LogPlace{{1, 2}, 3});
    const std::string again = JournalText(record, place);
    FuzzCheck(CsvRow(RecordOfJournal(again)) == row, "a journal that does not read back as written");
    const auto placeAgain = LogPlaceOfJournal(again);
    FuzzCheck(placeAgain && placeAgain->File == place.File && placeAgain->Size == place.Size,
              "a log's place that does not read back as written");
    return 0;
}
