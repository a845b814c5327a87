/*
 * Measures the station window's texts with real font metrics against the places its design gives
 * them, once per language. It first fills a tile's look with long values for a set of stages, then
 * checks the totals and status texts, and at last builds a whole form for eight ports and measures
 * its labels and buttons. The chosen language is shared state that the texts depend on, so it is
 * switched before any text is made and set back at the end.
 */
#include "app/forms/station_tile_look.h"
#include "app/forms/station_window_design.h"
#include "app/qt/dialogs/design_font.h"
#include "app/qt/station_window.h"
#include "common/language.h"
#include "common/text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

// The Qt station window in each language: every tile's words fit the narrowest tile, and the
// header, totals and status lines fit their labels, with counts of thousands of boards.
namespace {

using Stage = SlotState::Stage;

// Does nothing and never calls the callback it is given, so the form stays as it was when first
// shown.
class IdleRunner : public StationRunner {
public:
    void Start(SlotView&, StationControl, std::function<void()>) override {}
    void Finish() override {}
};

QFont TileFont(int height, bool bold)
{
    QFont font = DesignFont(height);
    font.setBold(bold);
    return font;
}

// Gives the width in pixels of the text set on one line, without wrapping.
int Width(const std::string& text, int height, bool bold)
{
    return QFontMetrics(TileFont(height, bold)).horizontalAdvance(QString::fromStdString(text));
}

TEST(QtStationWindow, EveryTextFitsInEitherLanguageWithEightTiles)
{
    using namespace StationWindowDesign;
    // Eight ports are laid out here and the same number is given to the form below, so the sizes
    // can be compared.
    const StationLayout layout = StationLayoutFor(8);
    const TileLayout tile = TileLayoutFor(layout.Tiles.front().Width);
    for (const Language language : {Language::Russian, Language::English}) {
        UseLanguage(language);
        SCOPED_TRACE(static_cast<int>(language));
        for (const Stage stage : {Stage::Waiting, Stage::Identified, Stage::Writing, Stage::Finished,
                                  Stage::Failed, Stage::AdapterGone, Stage::Leaving, Stage::Stopped}) {
            // Four-digit counts and page numbers make the texts long: a line that fits 9999 boards
            // also has room for 12.
            TileSource source;
            source.State.Now = stage;
            source.State.Page = 1999;
            source.State.Pages = 2000;
            source.State.Finished = 9999;
            source.State.Failed = 9999;
            const TileLook look = LookOf("COM32", source);
            EXPECT_LE(Width(look.State, StateFontHeight, true), tile.State.Width) << look.State;
            EXPECT_LE(Width(look.Counts, CountsFontHeight, true), tile.Counts.Width) << look.Counts;
            EXPECT_LE(Width(look.Port, PortFontHeight, true), tile.Port.Width);
            // The longer texts wrap: at most the lines their place holds.
            for (const auto& [text, place] :
                 {std::pair{look.Detail, tile.Detail}, std::pair{look.NextStep, tile.NextStep}}) {
                // Wrapping follows the place's width; the height of 1000 only gives the text room
                // to grow downwards. The height that comes back covers the wrapped lines, and that
                // is what must fit the place.
                const QRect needed = QFontMetrics(TileFont(DetailFontHeight, false))
                                         .boundingRect(QRect(0, 0, place.Width, 1000), Qt::TextWordWrap,
                                                       QString::fromStdString(text));
                EXPECT_LE(needed.height(), place.Height) << text;
            }
        }
        // The yield is a text of its own put into the totals, here with three digits in its whole
        // part.
        const std::string totals = Text(
            "app.station.totals", {{"boards", 99999},
                                   {"finished", 99999},
                                   {"failed", 99999},
                                   {"yield", Text("app.station.yield", {{"whole", 100}, {"tenth", 0}})}});
        // The totals and status are held against the layout for one tile, not the one for eight
        // used above.
        EXPECT_LE(Width(totals, TotalsFontHeight, true), StationLayoutFor(1).Totals.Width) << totals;
        for (const TextKey status :
             {TextKey("app.station.status-ready"), TextKey("app.station.status-running"),
              TextKey("app.station.status-stopping"), TextKey("app.station.status-closing"),
              TextKey("app.station.status-stopped")})
            EXPECT_LE(Width(Text(status), StatusFontHeight, false), StationLayoutFor(1).Status.Width)
                << status.Key;

        StationDescription description;
        description.Name = "Line 1";
        description.ImageFile = "/srv/line/firmware.rom";
        description.ImageSha256 = std::string(64, 'a');
        description.Variant = 244;
        description.Log = "/srv/line/line.csv";
        for (int i = 1; i <= 8; ++i)
            description.Ports.push_back("COM" + std::to_string(i));
        // Declared before the form, so it is destroyed after it.
        IdleRunner runner;
        TStationForm form(description, runner);
        form.show();
        EXPECT_EQ(form.windowTitle().toStdString(), Text("app.station.caption", {{"name", "Line 1"}}));
        EXPECT_EQ(form.size(), QSize(layout.ClientWidth, layout.ClientHeight));
        // A window that the platform has not made active has no keyboard focus; focusWidget still
        // names the child that would receive it.
        EXPECT_TRUE(form.Start->hasFocus() || form.focusWidget() == form.Start);
        EXPECT_FALSE(form.Stop->isEnabled());
        for (QLabel* label : {form.Name, form.Image, form.Variant, form.Log, form.Totals, form.Status})
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        // The text must leave 16 pixels over: one 60 pixels wide needs a button of at least 76.
        for (QPushButton* button : {form.Start, form.Stop})
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 16, button->width());
        form.close();
    }
    // Other tests may count on Russian as the current language, so the loop's last choice,
    // English, must not stay.
    UseLanguage(Language::Russian);
}

} // namespace
