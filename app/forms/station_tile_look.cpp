#include "app/forms/station_tile_look.h"

#include "common/text.h"

namespace {
using Stage = SlotState::Stage;

void ShowEnd(TileLook& look, const TileSource& source)
{
    if (source.LastEnd == Stage::Failed) {
        look.Colour = TileColour::Red;
        look.State = Text("app.station.failed");
        look.Detail = source.Reason;
        look.NextStep = source.NextStep;
    } else {
        look.Colour = TileColour::Green;
        look.State = Text("app.station.finished");
    }
}
} // namespace

TileLook LookOf(const std::string& port, const TileSource& source)
{
    const SlotState& s = source.State;
    TileLook look;
    look.Port = port;
    look.Counts = Text("app.station.tile-counts", {{"finished", s.Finished}, {"failed", s.Failed}});
    switch (s.Now) {
    case Stage::Waiting:
        look.State = Text("app.station.waiting");
        break;
    case Stage::Identified:
        look.Colour = TileColour::Blue;
        look.State = Text("app.station.identified");
        look.Detail = s.Detail;
        break;
    case Stage::Writing:
        look.Colour = TileColour::Blue;
        look.State = Text("app.station.writing");
        look.Detail = Text("app.station.page", {{"page", s.Page}, {"pages", s.Pages}});
        look.Bar = true;
        look.Percent = s.Pages ? static_cast<int>(uint64_t{s.Page} * 100 / s.Pages) : 0;
        break;
    case Stage::Finished:
    case Stage::Failed:
        ShowEnd(look, source);
        break;
    case Stage::Leaving:
        // The board just ended stays told until it is taken out.
        ShowEnd(look, source);
        if (source.LastEnd != Stage::Failed)
            look.Detail = Text("app.station.take-board-out");
        break;
    case Stage::AdapterGone:
        look.Colour = TileColour::Amber;
        look.State = Text("app.station.adapter-gone");
        look.Detail = Text("app.station.adapter-gone-detail");
        break;
    case Stage::Stopped:
        // A line that ran its count or was stopped still shows how each port's last board ended.
        if (source.LastEnd == Stage::Waiting) {
            look.State = Text("app.station.stopped");
            break;
        }
        ShowEnd(look, source);
        if (source.LastEnd != Stage::Failed)
            look.Detail = Text("app.station.port-stopped");
        break;
    }
    return look;
}
