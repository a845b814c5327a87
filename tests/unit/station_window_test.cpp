/*
 * Drives the station window's behaviour with clicks, close requests and hand-played slot calls,
 * and checks what its view, its runner and the message boxes got. A run begins with StartClicked,
 * which hands the fake runner the SlotView and StationControl that later slot calls go through, so
 * nothing can be played before it. Slot calls are followed by Update before the tiles and totals
 * are read. A run is over once Ended has been called and Update has seen it. The last two suites
 * need no window: they check which command lines name a job, and that the tile layout fits common
 * screens.
 */
#include "app/forms/station_arguments.h"
#include "app/forms/station_window_behaviour.h"
#include "app/forms/station_window_design.h"
#include "cli/exit_codes.h"
#include "common/language.h"
#include "common/messages.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

// The station window's behaviour without a toolkit, against a fake engine whose slots the test
// plays, through a view that only records.
namespace {

using Stage = SlotState::Stage;

// Each call overwrites what the one before it left, so a test reads what the window shows now, not
// the history. Wakes adds up, and Closed stays true once set.
class RecordingStationView : public StationWindowView {
public:
    void SetCaption(const std::string& caption) override { Caption = caption; }
    void ShowHeader(const StationHeaderTexts& header) override { Header = header; }
    void ShowTile(std::size_t tile, const TileLook& look) override { Tiles[tile] = look; }
    void ShowTotals(const std::string& totals) override { Totals = totals; }
    void ShowStatus(const std::string& status) override { Status = status; }
    void EnableCommands(bool start, bool stop) override
    {
        StartEnabled = start;
        StopEnabled = stop;
    }
    void CloseWindow() override { Closed = true; }
    // Only counts, and does not call Update, so a test decides when the window looks and can see
    // how many wakes were asked for before that.
    void Wake() override { ++Wakes; }

    std::string Caption, Totals, Status;
    StationHeaderTexts Header;
    // Keyed by tile index, so the size is the number of different tiles shown. Reading a missing
    // index with [] would add a default look.
    std::map<std::size_t, TileLook> Tiles;
    bool StartEnabled = false, StopEnabled = false, Closed = false;
    int Wakes = 0;
};

// The engine as the test plays it: what it was started with, and its slots' calls made by hand.
class FakeStationRunner : public StationRunner {
public:
    // Returns at once and plays nothing by itself. A second Start replaces the view, the control
    // and the end callback, so Stops() then asks the new run's control.
    void Start(SlotView& view, StationControl control, std::function<void()> ended) override
    {
        View = &view;
        Control = std::move(control);
        Ended = std::move(ended);
        ++Starts;
    }
    void Finish() override { ++Finishes; }

    int Stops() const { return Control.Stops(); }
    // Starts from the slot's present state, so its board counts and message survive and only the
    // stage and pages change. Without page arguments both numbers go back to 0.
    void Show(std::size_t slot, Stage stage, uint32_t page = 0, uint32_t pages = 0)
    {
        SlotState state = View->State(slot);
        state.Now = stage;
        state.Page = page;
        state.Pages = pages;
        View->Show(slot, state);
    }
    // A board's end as the engine tells it: its state, then its result.
    void End(std::size_t slot, const std::string& outcome, const std::string& message = {},
             std::optional<bool> logged = true)
    {
        // Only an explicit false turns a finished board into a failure: true and an empty optional
        // both leave it finished. With "finished" and false the result still carries the outcome
        // "finished", but with ExitFailed and a failed count.
        const bool finished = outcome == "finished" && logged != false;
        SlotState state = View->State(slot);
        ++state.Boards;
        // The conditional yields the counter itself, so exactly one of the two goes up and Boards
        // stays equal to Finished plus Failed.
        ++(finished ? state.Finished : state.Failed);
        state.Now = finished ? Stage::Finished : Stage::Failed;
        // A finished board's state has no message, while the result below still carries the one
        // passed in.
        state.Message = finished ? "" : message;
        View->Show(slot, state);
        RunResult result;
        result.Outcome = outcome;
        result.ExitCode = finished ? ExitFinished : ExitFailed;
        result.Message = message;
        result.Logged = logged;
        Control.Events(slot).Result(result);
    }

    // Null until Start, and Show and End use it unchecked, so StartClicked has to come first.
    SlotView* View = nullptr;
    StationControl Control;
    std::function<void()> Ended;
    int Starts = 0, Finishes = 0;
};

class StationWindow : public ::testing::Test {
protected:
    // The expected texts are Russian and the language is shared by the whole process. Setting it
    // again in the destructor keeps a test that switched to English from changing the next one.
    StationWindow() { UseLanguage(Language::Russian); }
    ~StationWindow() override { UseLanguage(Language::Russian); }

    // Slot i is port COM(i+3): four ports are COM3 to COM6, so tile 2 shows COM5.
    StationDescription Description(std::size_t ports = 4)
    {
        StationDescription d;
        d.Name = "Плата КМ-7, партия 12";
        d.ImageFile = "/srv/line/прошивка km7.rom";
        d.ImageSha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        d.Variant = 240;
        d.Log = "/srv/line/km7.csv";
        for (std::size_t i = 0; i < ports; ++i)
            d.Ports.push_back("COM" + std::to_string(i + 3));
        return d;
    }

    // Builds the behaviour and shows the window, but starts no run: a test calls StartClicked
    // itself.
    void Open(std::size_t ports = 4)
    {
        behaviour.emplace(view, Description(ports), runner);
        behaviour->FirstShow();
    }

    // The order of these members matters: they are destroyed from last to first, so the behaviour
    // goes while its view and runner still exist, and the scoped backend goes before the boxes it
    // was given.
    RecordingMessageBackend boxes;
    ScopedMessageBackend useBoxes{boxes};
    RecordingStationView view;
    FakeStationRunner runner;
    std::optional<StationWindowBehaviour> behaviour;
};

TEST_F(StationWindow, OpensWithTheJobsHeaderStoppedTilesAndOnlyStartEnabled)
{
    Open();
    EXPECT_EQ(view.Caption, "Плата КМ-7, партия 12 — станция загрузки");
    EXPECT_EQ(view.Header.Name, "Плата КМ-7, партия 12");
    // The header keeps the file name without its directory and the first 12 of the hash's 64
    // digits.
    EXPECT_EQ(view.Header.Image, "Прошивка: прошивка km7.rom   SHA-256 0123456789ab…");
    EXPECT_EQ(view.Header.Variant, "Загрузчик: 240");
    EXPECT_EQ(view.Header.Log, "Журнал: /srv/line/km7.csv");
    ASSERT_EQ(view.Tiles.size(), 4u);
    EXPECT_EQ(view.Tiles[2].Port, "COM5");
    EXPECT_EQ(view.Tiles[2].State, "Остановлен");
    EXPECT_EQ(view.Tiles[2].Colour, TileColour::Grey);
    // With no boards there is nothing to divide by, so the yield is a dash and not 0 %.
    EXPECT_EQ(view.Totals, "Плат: 0   Готово: 0   Ошибок: 0   Выход годных: —");
    EXPECT_TRUE(view.StartEnabled);
    EXPECT_FALSE(view.StopEnabled);
    EXPECT_EQ(runner.Starts, 0);
}

TEST_F(StationWindow, EachStateOfASlotHasItsWordsAndColour)
{
    struct Case {
        const char* What;
        // The slot calls that bring slot 0 into the state, made after the run has started.
        std::function<void(FakeStationRunner&)> Play;
        TileColour Colour;
        std::string State, Detail, NextStep;
        bool Bar;
        // Pages done as a percentage: 3 of 12 gives 25. It is 0 in the cases without a bar.
        int Percent;
    };
    // The next step is looked up by outcome: "no-answer" has its own text, and the refused port
    // below uses the one for "failed".
    const std::string noAnswerStep = Text("cli.next-step.no-answer");
    const Case cases[] = {
        {"waiting", [](FakeStationRunner& r) { r.Show(0, Stage::Waiting); }, TileColour::Grey, "Жду плату",
         "", "", false, 0},
        {"answered", [](FakeStationRunner& r) { r.Show(0, Stage::Identified); }, TileColour::Blue, "На связи",
         "", "", false, 0},
        {"writing", [](FakeStationRunner& r) { r.Show(0, Stage::Writing, 3, 12); }, TileColour::Blue,
         "Запись", "Страница 3 из 12", "", true, 25},
        {"finished", [](FakeStationRunner& r) { r.End(0, "finished"); }, TileColour::Green, "Готово", "", "",
         false, 0},
        {"finished, taken out",
         [](FakeStationRunner& r) {
             // The stage Leaving alone does not give the colour: after this result the tile stays
             // green and asks for the next board, while after a failure it stays red and keeps the
             // reason.
             r.End(0, "finished");
             r.Show(0, Stage::Leaving);
         },
         TileColour::Green, "Готово", "Снимите плату и вставьте следующую.", "", false, 0},
        {"failed", [](FakeStationRunner& r) { r.End(0, "no-answer", "Загрузчик не ответил"); },
         TileColour::Red, "Ошибка", "Загрузчик не ответил", noAnswerStep, false, 0},
        {"failed, taken out",
         [](FakeStationRunner& r) {
             r.End(0, "no-answer", "Загрузчик не ответил");
             r.Show(0, Stage::Leaving);
         },
         TileColour::Red, "Ошибка", "Загрузчик не ответил", noAnswerStep, false, 0},
        // The port's open refused: no message of the board's own, the error line is the reason.
        {"port refused",
         [](FakeStationRunner& r) {
             // An ordinary line comes first, to show that only the line with the error prefix
             // becomes the tile's detail.
             r.View->Line(0, "Порт: COM3");
             // The prefix comes from the same function for whatever language is in use, and the
             // expected detail is the text after it.
             r.View->Line(0, MessageLinePrefix(MessageKind::Error) + ": порт COM3 занят другой программой");
             r.End(0, "failed");
         },
         TileColour::Red, "Ошибка", "порт COM3 занят другой программой", Text("cli.next-step.failed"), false,
         0},
        {"adapter gone", [](FakeStationRunner& r) { r.Show(0, Stage::AdapterGone); }, TileColour::Amber,
         "Нет адаптера", "Подключите адаптер снова: порт продолжит сам.", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A view, runner and window per case, so that no result or error line carries over to the
        // next one.
        RecordingStationView caseView;
        FakeStationRunner caseRunner;
        StationWindowBehaviour window(caseView, Description(2), caseRunner);
        window.FirstShow();
        window.StartClicked();
        c.Play(caseRunner);
        window.Update();
        const TileLook& look = caseView.Tiles[0];
        EXPECT_EQ(look.Colour, c.Colour);
        EXPECT_EQ(look.State, c.State);
        EXPECT_EQ(look.Detail, c.Detail);
        EXPECT_EQ(look.NextStep, c.NextStep);
        EXPECT_EQ(look.Bar, c.Bar);
        EXPECT_EQ(look.Percent, c.Percent);
        EXPECT_EQ(look.Port, "COM3");
        // The other port goes on waiting.
        EXPECT_EQ(caseView.Tiles[1].State, "Жду плату");
        // Ends the run and lets the window see it before the case's objects go out of scope.
        caseRunner.Ended();
        window.Update();
    }
}

TEST_F(StationWindow, TotalsAndYieldAddUpThePortsInEitherLanguage)
{
    Open();
    behaviour->StartClicked();
    runner.End(0, "finished");
    runner.End(0, "finished");
    runner.End(1, "finished");
    runner.End(2, "mismatch", "Не та прошивка");
    runner.End(3, "finished");
    // Port 3 has one board of each kind, so a port's counts must add up over its boards and not
    // follow the last result alone.
    runner.End(3, "port-lost", "Адаптер отключён");
    behaviour->Update();
    // Boards, finished, failed: ports 0 to 3 finished 2 + 1 + 0 + 1 = 4, and ports 2 and 3 failed
    // one each.
    EXPECT_EQ(behaviour->Totals(), (StationTotals{6, 4, 2}));
    // 4 of 6 is 66.67 %, rounded to one decimal and written with a comma in Russian. After the
    // fifth good board, 5 of 7 gives 71.4 with a point in English.
    EXPECT_EQ(view.Totals, "Плат: 6   Готово: 4   Ошибок: 2   Выход годных: 66,7 %");
    EXPECT_EQ(view.Tiles[0].Counts, "Готово: 2   Ошибок: 0");
    EXPECT_EQ(view.Tiles[3].Counts, "Готово: 1   Ошибок: 1");
    // Switched in the middle of a run: the next Update must write the totals and the tile's state
    // in the new language.
    UseLanguage(Language::English);
    runner.End(1, "finished");
    behaviour->Update();
    EXPECT_EQ(view.Totals, "Boards: 7   Finished: 5   Failed: 2   Yield: 71.4 %");
    EXPECT_EQ(view.Tiles[1].State, "Finished");
    runner.Ended();
    behaviour->Update();
}

TEST_F(StationWindow, StopFinishesTheBoardsThenStartGoesOnCounting)
{
    Open();
    behaviour->StartClicked();
    EXPECT_EQ(runner.Starts, 1);
    EXPECT_FALSE(view.StartEnabled);
    EXPECT_TRUE(view.StopEnabled);
    EXPECT_EQ(runner.Stops(), 0);
    // Slot 1 is in the middle of its pages when Stop is clicked, and its board must still be
    // finished and counted.
    runner.Show(1, Stage::Writing, 5, 10);
    runner.End(0, "finished");
    behaviour->StopClicked();
    behaviour->StopClicked(); // never the second Ctrl+C: a window never abandons a board
    EXPECT_EQ(runner.Stops(), 1);
    EXPECT_FALSE(view.StopEnabled);
    // Both buttons stay off while the line is stopping. Start comes back only when Update has seen
    // the run's end.
    EXPECT_FALSE(view.StartEnabled);
    EXPECT_EQ(view.Status, "Останавливаю: начатые платы дописываются, затем порты останавливаются.");
    runner.End(1, "finished");
    runner.Ended();
    behaviour->Update();
    // The runner is finished once per run, after its end was announced.
    EXPECT_EQ(runner.Finishes, 1);
    EXPECT_FALSE(behaviour->Running());
    EXPECT_TRUE(view.StartEnabled);
    EXPECT_EQ(view.Tiles[1].State, "Готово");
    // A port that did a board keeps that result on its tile and adds that it has stopped. Port 2
    // had no board, so it goes back to the plain stopped look.
    EXPECT_EQ(view.Tiles[1].Detail, "Порт остановлен.");
    EXPECT_EQ(view.Tiles[1].Counts, "Готово: 1   Ошибок: 0");
    EXPECT_EQ(view.Tiles[2].State, "Остановлен");
    EXPECT_EQ(view.Tiles[2].Colour, TileColour::Grey);

    behaviour->StartClicked();
    EXPECT_EQ(runner.Starts, 2);
    // The second run has a control of its own, so the first run's stop does not count against it.
    EXPECT_EQ(runner.Stops(), 0);
    behaviour->Update();
    // A new run clears the old result from the tile, but the counts below go on from the first
    // run.
    EXPECT_EQ(view.Tiles[1].State, "Жду плату");
    runner.End(1, "finished");
    behaviour->Update();
    EXPECT_EQ(view.Tiles[1].Counts, "Готово: 2   Ошибок: 0");
    // Two boards from the first run, on slots 0 and 1, and one more from the second.
    EXPECT_EQ(behaviour->Totals(), (StationTotals{3, 3, 0}));
    runner.Ended();
    behaviour->Update();
}

TEST_F(StationWindow, ClosingWhileABoardIsWrittenAsksAndAYesWaitsForTheBoard)
{
    Open();
    behaviour->StartClicked();
    runner.Show(2, Stage::Writing, 1, 8);
    // The answer the recording backend gives to the next question, in place of a user.
    boxes.Answers = {mrNo};
    EXPECT_FALSE(behaviour->CloseRequested());
    ASSERT_EQ(boxes.Messages.size(), 1u);
    EXPECT_EQ(boxes.Messages[0].Kind, MessageKind::Confirmation);
    EXPECT_EQ(boxes.Messages[0].Text, "Плата ещё записывается. Дописать её и закрыть окно?");
    // A No leaves everything as it was: no stop is sent and the run goes on.
    EXPECT_EQ(runner.Stops(), 0);
    EXPECT_TRUE(behaviour->Running());

    boxes.Answers = {mrYes};
    // Even a Yes returns false, since the board is still being written. The window closes later,
    // through the view's CloseWindow.
    EXPECT_FALSE(behaviour->CloseRequested());
    EXPECT_EQ(boxes.Messages.size(), 2u);
    EXPECT_EQ(runner.Stops(), 1);
    EXPECT_EQ(view.Status, "Окно закроется, когда начатые платы будут дописаны.");
    // Asked again while the board is finished: nothing more is asked, the window stays.
    EXPECT_FALSE(behaviour->CloseRequested());
    EXPECT_EQ(boxes.Messages.size(), 2u);
    runner.End(2, "finished");
    behaviour->Update();
    // The board's end is not enough: other slots may still be running, so the window waits for the
    // whole run to end.
    EXPECT_FALSE(view.Closed);
    runner.Ended();
    behaviour->Update();
    EXPECT_TRUE(view.Closed);
    EXPECT_EQ(runner.Finishes, 1);
    // With the run over, a close request is granted at once.
    EXPECT_TRUE(behaviour->CloseRequested());
}

TEST_F(StationWindow, ClosingWithNoBoardBeingWrittenStopsWithoutAQuestion)
{
    Open();
    // Before any run there is nothing to stop, so closing is allowed straight away.
    EXPECT_TRUE(behaviour->CloseRequested());
    behaviour->StartClicked();
    runner.Show(0, Stage::Waiting);
    runner.End(1, "finished");
    // A board waiting to be taken out is already done, so it does not count as being written and
    // calls for no question.
    runner.Show(1, Stage::Leaving);
    // No question is asked, but the window still refuses to close now: it stops the run and closes
    // when the end is seen.
    EXPECT_FALSE(behaviour->CloseRequested());
    EXPECT_TRUE(boxes.Messages.empty());
    EXPECT_EQ(runner.Stops(), 1);
    runner.Ended();
    behaviour->Update();
    EXPECT_TRUE(view.Closed);
}

TEST_F(StationWindow, ALogThatRefusesARowStopsTheWholeLineWithABoxNamingTheLog)
{
    Open();
    behaviour->StartClicked();
    runner.End(0, "finished");
    runner.Show(1, Stage::Writing, 2, 4);
    // The error line brings the reason. The result after it only says that the row was not logged,
    // and the box and the tile take their words from here.
    runner.View->Line(2, MessageLinePrefix(MessageKind::Error) +
                             ": Журнал не записан: /srv/line/km7.csv: нет места на устройстве");
    // The board itself was loaded, but without its row it counts as failed and its tile turns red.
    runner.End(2, "finished", "Программа загружена", false);
    behaviour->Update();
    EXPECT_EQ(runner.Stops(), 1);
    ASSERT_EQ(boxes.Messages.size(), 1u);
    EXPECT_EQ(boxes.Messages[0].Kind, MessageKind::Error);
    EXPECT_NE(boxes.Messages[0].Text.find("Журнал /srv/line/km7.csv не записывается"), std::string::npos);
    EXPECT_NE(boxes.Messages[0].Text.find("нет места на устройстве"), std::string::npos);
    EXPECT_EQ(view.Tiles[2].Colour, TileColour::Red);
    EXPECT_EQ(view.Tiles[2].Detail, "Журнал не записан: /srv/line/km7.csv: нет места на устройстве");
    // The others are left to finish their boards; the box is shown once a run.
    EXPECT_EQ(view.Tiles[1].State, "Запись");
    // A second refused row in the same run: its box would only repeat the first.
    runner.End(1, "finished", "Программа загружена", false);
    behaviour->Update();
    EXPECT_EQ(boxes.Messages.size(), 1u);
    runner.Ended();
    behaviour->Update();
    EXPECT_TRUE(view.StartEnabled);
    // A new run may show the box again, so the next refused row makes the second message.
    behaviour->StartClicked();
    runner.End(0, "not-loaded", "", false);
    behaviour->Update();
    EXPECT_EQ(boxes.Messages.size(), 2u);
    // One stop, counted by the second run's control alone.
    EXPECT_EQ(runner.Stops(), 1);
    runner.Ended();
    behaviour->Update();
}

// An image that changed against the job's lock ends its slot between boards, without a board's
// result: at the line's end its tile turns red with the message, and a box tells it.
TEST_F(StationWindow, AnErrorThatEndsAPortBetweenBoardsIsShownAtTheEnd)
{
    Open(2);
    behaviour->StartClicked();
    runner.End(0, "finished");
    runner.End(1, "finished");
    // Comes after the board's result, so no result will tell it. It waits for the end of the run.
    runner.View->Line(0, MessageLinePrefix(MessageKind::Error) + ": Прошивка board.rom — не та, что в задании");
    runner.Show(1, Stage::Waiting);
    runner.Ended();
    behaviour->Update();
    ASSERT_EQ(boxes.Messages.size(), 1u);
    EXPECT_EQ(boxes.Messages[0].Text, "Прошивка board.rom — не та, что в задании");
    EXPECT_EQ(view.Tiles[0].Colour, TileColour::Red);
    EXPECT_EQ(view.Tiles[0].Detail, "Прошивка board.rom — не та, что в задании");
    // Port 1 had no error line, so its finished board keeps its colour.
    EXPECT_EQ(view.Tiles[1].Colour, TileColour::Green);
    // An error a board's result told already is not told again.
    behaviour->StartClicked();
    // Here the error line comes before a result, which tells it on the tile, so the end of the run
    // adds no box.
    runner.View->Line(1, MessageLinePrefix(MessageKind::Error) + ": порт занят");
    runner.End(1, "failed");
    runner.Ended();
    behaviour->Update();
    EXPECT_EQ(boxes.Messages.size(), 1u);
}

TEST_F(StationWindow, TheSlotsWakeTheWindowOnceUntilItLooks)
{
    Open();
    behaviour->StartClicked();
    // Taken after StartClicked, so that wakes made by starting the run are not counted.
    const int before = view.Wakes;
    for (uint32_t page = 1; page <= 50; ++page)
        runner.Show(page % 4, Stage::Writing, page, 50);
    // Fifty calls from four slots make one wake: the first asks for it, and the rest wait for the
    // same Update.
    EXPECT_EQ(view.Wakes, before + 1);
    behaviour->Update();
    // Each slot keeps only its latest state: page 50 went to slot 2 (50 % 4) and page 49 to slot
    // 1.
    EXPECT_EQ(view.Tiles[2].Detail, "Страница 50 из 50");
    EXPECT_EQ(view.Tiles[1].Detail, "Страница 49 из 50");
    runner.Show(0, Stage::Waiting);
    // Update has looked, so the next change wakes the window again.
    EXPECT_EQ(view.Wakes, before + 2);
    runner.Ended();
    behaviour->Update();
}

TEST(StationJobArgument, AJobOptionOrOneJobFileOpensTheStationWindow)
{
    // A relative job path is expected to come back absolute, based on the current directory.
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::vector<std::string> Arguments;
        // Empty optional: no station window. An empty string still means the station window, asked
        // for by --job without a file. The extension matches in any case, but a bare ".armjob" is
        // not a job file, and neither are two files at once.
        std::optional<std::string> Job;
    } cases[] = {
        {{"--job", "/srv/line.armjob"}, "/srv/line.armjob"},
        {{"--job=/srv/line.armjob"}, "/srv/line.armjob"},
        {{"--job", "line.job"}, here + "/line.job"},
        {{"/srv/Line.ARMJOB"}, "/srv/Line.ARMJOB"},
        {{"--job"}, ""},
        {{"/srv/board.rom"}, std::nullopt},
        {{".armjob"}, std::nullopt},
        {{}, std::nullopt},
        {{"/srv/a.armjob", "/srv/b.armjob"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StationJobOf(c.Arguments), c.Job) << (c.Arguments.empty() ? "" : c.Arguments.front());
}

TEST(StationWindowDesign, EightTilesFit1280x800AndFourFit1024x768)
{
    // The largest frame of the toolkits here: 8-pixel borders and a 31-pixel title bar.
    constexpr int Frame = 16, TitleBar = 31 + 8;
    const struct {
        std::size_t Tiles;
        int Width, Height;
    } cases[] = {{8, 1280, 800}, {6, 1280, 800}, {4, 1024, 768}, {2, 1024, 768}, {1, 1024, 768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tiles);
        const StationLayout layout = StationLayoutFor(c.Tiles);
        // With the frame added, the client area may be at most 1264 by 761 on the larger screen
        // and 1008 by 729 on the smaller.
        EXPECT_LE(layout.ClientWidth + Frame, c.Width);
        EXPECT_LE(layout.ClientHeight + TitleBar, c.Height);
        ASSERT_EQ(layout.Tiles.size(), c.Tiles);
        for (std::size_t i = 0; i < c.Tiles; ++i) {
            const DesignRect& t = layout.Tiles[i];
            // Tiles lie between the log line and the totals, and stay inside the window's width.
            EXPECT_GE(t.Top, layout.Log.Top + layout.Log.Height);
            EXPECT_LE(t.Left + t.Width, layout.ClientWidth);
            EXPECT_LE(t.Top + t.Height, layout.Totals.Top);
            for (std::size_t j = i + 1; j < c.Tiles; ++j) {
                const DesignRect& u = layout.Tiles[j];
                // Two tiles are apart if one ends before the other begins, across or down.
                // Touching edges are allowed.
                EXPECT_TRUE(t.Left + t.Width <= u.Left || u.Left + u.Width <= t.Left ||
                            t.Top + t.Height <= u.Top || u.Top + u.Height <= t.Top)
                    << i << " overlaps " << j;
            }
        }
        EXPECT_LE(layout.Stop.Top + layout.Stop.Height, layout.ClientHeight);
    }
}

} // namespace
