#pragma once

#include "app/forms/station_tile_look.h"
#include "common/text.h"
#include "common/window_geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The station window as designed, drawn alike by the Qt and the Win32 front ends: the job's header,
// a grid of one tile per port (read from two metres: the state in large words on the tile's
// colour), the run's totals, a status line, and Start and Stop. Eight tiles fit a 1280 x 800
// screen and four fit 1024 x 768, frame and title bar included.
namespace StationWindowDesign {
inline constexpr int Margin = 12;
inline constexpr int Gap = 12;
inline constexpr int TileHeight = 220;
inline constexpr int NameFontHeight = 24;
inline constexpr int HeaderFontHeight = 15;
inline constexpr int PortFontHeight = 18;
inline constexpr int StateFontHeight = 34;
inline constexpr int DetailFontHeight = 14;
inline constexpr int CountsFontHeight = 17;
inline constexpr int TotalsFontHeight = 22;
inline constexpr int StatusFontHeight = 15;
inline constexpr int ButtonFontHeight = 18;
inline constexpr TextKey StartCaption = TextKey("app.station.start");
inline constexpr TextKey StopCaption = TextKey("app.station.stop");
} // namespace StationWindowDesign

// Where each part of the window goes for this many tiles.
struct StationLayout {
    int ClientWidth = 0;
    int ClientHeight = 0;
    DesignRect Name, Image, Variant, Log;
    std::vector<DesignRect> Tiles;
    DesignRect Totals, Status, Start, Stop;
};
StationLayout StationLayoutFor(std::size_t tiles);

// The parts of one tile, inside the tile's own rectangle (its top left corner at 0, 0). A failed
// board's reason and next step take the place of the bar.
struct TileLayout {
    DesignRect Port, State, Detail, Bar, NextStep, Counts;
};
TileLayout TileLayoutFor(int tileWidth);

// A tile's colours as 0xRRGGBB: dark backgrounds carry white words, the light ones black.
struct TileColours {
    uint32_t Back, Words;
};
constexpr TileColours ColoursOf(TileColour colour)
{
    switch (colour) {
    case TileColour::Grey:
        return {0xD5D8DC, 0x202020};
    case TileColour::Blue:
        return {0x1565C0, 0xFFFFFF};
    case TileColour::Green:
        return {0x2E7D32, 0xFFFFFF};
    case TileColour::Red:
        return {0xC62828, 0xFFFFFF};
    case TileColour::Amber:
        return {0xFFB300, 0x202020};
    }
    return {0xD5D8DC, 0x202020};
}
