/*
 * Checks how a board's record gets through its journal text and how a note on disk keeps its lock.
 * In the journal tests a sample record goes through JournalText, the text is cut, padded or
 * garbled, and RecordOfJournal or LogPlaceOfJournal reads it back; CsvRow compares whole records
 * at once. The note test works on a real file: one handle writes, rewrites and updates it, and a
 * claim succeeds once that handle is gone.
 */
#include "cli/board_journal.h"
#include "platform/locked_note.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests below search the journal text for "COM5" and for 12 pages to find where to cut, so
// those values must change together with them.
BoardRecord FinishedBoard()
{
    BoardRecord r;
    r.Time = "2026-12-16T09:30:05+03:00";
    r.Port = "COM5";
    r.DevicePath = "/dev/ttyUSB4";
    r.DeviceType = 1;
    r.DeviceVersion = 0x0100;
    r.ImagePath = "/fw/a.rom";
    r.ImageSha256 = "ab";
    r.PagesWritten = 12;
    r.Outcome = "finished";
    r.Message = "done";
    r.Seconds = 3.5;
    r.WriteSeconds = 2.5;
    r.Code = "finished";
    return r;
}

// A journal cut anywhere, or with bytes garbled in it, keeps every field it still holds whole,
// takes none cut short, and is a board the run died on, whatever outcome it names.
TEST(BoardJournal, AJournalCutShortOrGarbledGivesTheFieldsItHoldsAsAnInterruptedBoard)
{
    // Cuts are placed by searching this text, not by fixed offsets. The port cut keeps "CO". The
    // pages cut keeps `"pages":1`, nine characters, and must give 0 pages, not 1: a number that
    // runs to the end of the text may have lost digits.
    const std::string whole = JournalText(FinishedBoard());
    const struct {
        const char* what;
        std::string text;
        std::string time, port, sha;
        uint32_t pages;
        // False for the cut before the brace too, as there the number of seconds ends the text and
        // cannot be known to be whole.
        bool writeSeconds;
    } cases[] = {
        {"empty", "", "", "", "", 0, false},
        {"blanks", "    \n  ", "", "", "", 0, false},
        // The fields are written in the order of their names: ... pages, port, seconds, time ...
        {"cut in the port", whole.substr(0, whole.find("COM5") + 2), "", "", "ab", 12, false},
        {"cut in the pages' number", whole.substr(0, whole.find("\"pages\":12") + 9), "", "", "ab", 0, false},
        {"cut before the brace", whole.substr(0, whole.rfind('}')), "2026-12-16T09:30:05+03:00", "COM5", "ab", 12,
         false},
        {"garbled port", std::string(whole).replace(whole.find("COM5") - 1, 3, "\x01\xff\""), "2026-12-16T09:30:05+03:00",
         "", "ab", 12, true},
        {"no brace at all", whole.substr(1), "2026-12-16T09:30:05+03:00", "COM5", "ab", 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BoardRecord r = RecordOfJournal(c.text);
        EXPECT_EQ(r.Outcome, InterruptedOutcome);
        EXPECT_EQ(r.Code, InterruptedOutcome);
        EXPECT_EQ(r.Message, Text(InterruptedMessage));
        EXPECT_EQ(r.Time, c.time);
        EXPECT_EQ(r.Port, c.port);
        EXPECT_EQ(r.ImageSha256, c.sha);
        EXPECT_EQ(r.PagesWritten, c.pages);
        EXPECT_EQ(r.WriteSeconds.has_value(), c.writeSeconds);
    }
}

TEST(BoardJournal, OnlyAWholeJournalWithAnOutcomeOfTheLogsTellsItsOwn)
{
    // Blanks at the end are what a shorter update leaves in a note, so they must not make a
    // journal count as cut.
    const BoardRecord finished = RecordOfJournal(JournalText(FinishedBoard()) + std::string(64, ' '));
    EXPECT_EQ(CsvRow(finished), CsvRow(FinishedBoard()));
    for (const char* outcome : {"", "done", "not-a-word"}) {
        SCOPED_TRACE(outcome);
        BoardRecord odd = FinishedBoard();
        odd.Outcome = outcome;
        const BoardRecord r = RecordOfJournal(JournalText(odd));
        EXPECT_EQ(r.Outcome, InterruptedOutcome);
        EXPECT_EQ(r.Code, InterruptedOutcome);
        EXPECT_EQ(r.PagesWritten, 12u);
    }
    // Without a code the record takes the name of its outcome.
    BoardRecord noCode = FinishedBoard();
    noCode.Code.clear();
    EXPECT_EQ(RecordOfJournal(JournalText(noCode)).Code, "finished");
}

TEST(BoardJournal, TheLogsPlaceReadsBackAndOnlyFromAWholeJournal)
{
    const LogPlace place{{2049, 1u << 20}, 123456};
    const std::string text = JournalText(FinishedBoard(), place);
    const auto read = LogPlaceOfJournal(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->File, place.File);
    EXPECT_EQ(read->Size, place.Size);
    // The place added to the text leaves the board's record as it was.
    EXPECT_EQ(CsvRow(RecordOfJournal(text)), CsvRow(FinishedBoard()));
    EXPECT_FALSE(LogPlaceOfJournal(JournalText(FinishedBoard())));
    EXPECT_FALSE(LogPlaceOfJournal(text.substr(0, text.size() - 3)));
}

// The note stays its writer's through every rewrite and update: no claimer takes it meanwhile.
TEST(LockedNote, ARewrittenOrUpdatedNoteIsWholeAndStaysLocked)
{
    // Declared before the note, so the folder is removed after the note's handle is closed.
    TempFolder folder;
    const std::string name = (folder / "n.journal").string();
    auto note = LockedNote::Write(name, "first");
    EXPECT_FALSE(LockedNote::Claim(name));
    ASSERT_TRUE(note->Rewrite("second, longer"));
    EXPECT_FALSE(LockedNote::Claim(name));
    // The 14 characters of the text are followed by blanks, the room for later updates.
    EXPECT_EQ(ReadFileBytes(folder / "n.journal").substr(0, 15), "second, longer ");
    // An update keeps the file's length: 5 letters, then blanks up to 14 + UpdateRoom.
    ASSERT_TRUE(note->Update("third"));
    // An update a process does not wait for is in the file once it has returned.
    EXPECT_EQ(ReadFileBytes(folder / "n.journal"), "third" + std::string(14 + LockedNote::UpdateRoom - 5, ' '));
    ASSERT_TRUE(note->Update(std::string(200, 'x')));  // longer than its room
    EXPECT_EQ(ReadFileBytes(folder / "n.journal"), std::string(200, 'x'));
    // Dropping the handle releases the lock, so the claim below can succeed.
    note.reset();
    const auto claimed = LockedNote::Claim(name);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->Text(), std::string(200, 'x'));
    claimed->Remove();
    EXPECT_FALSE(std::filesystem::exists(folder / "n.journal"));
    EXPECT_FALSE(std::filesystem::exists(folder / "n.journal.new"));
}

}  // namespace
