// Any content of a board's journal, as a power cut, a full disk or a hand may leave it. Seeds are
// journals as the station writes them, whole and cut short.

#include "cli/board_journal.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const BoardRecord record = RecordOfJournal(std::string(reinterpret_cast<const char*>(data), size));
    // Whatever it holds gives a row: an outcome to file it under, and a row that parses as one.
    FuzzCheck(!record.Outcome.empty(), "a record without an outcome");
    const std::string row = CsvRow(record);
    FuzzCheck(row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0, "a row without its line end");
    // What the station writes of that record reads back as the same record.
    const BoardRecord again = RecordOfJournal(JournalText(record));
    FuzzCheck(CsvRow(again) == row, "a journal that does not read back as written");
    return 0;
}
