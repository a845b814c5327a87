/*
 * Works out where each part of the station window and of a single tile goes, in plain integers and
 * without touching a toolkit. The tile count picks the columns, the columns pick the tile width,
 * and both fix the client width; a running y then stacks header, grid, totals, status and buttons
 * downwards and ends as the client height. The inside of a tile is laid out separately, from its
 * width alone.
 */
#include "app/forms/station_window_design.h"

namespace {
using namespace StationWindowDesign;

// Columns by the number of tiles: two rows of four at most on the screens the line uses.
int ColumnsFor(std::size_t tiles) { return tiles <= 1 ? 1 : tiles <= 4 ? 2 : tiles <= 6 ? 3 : 4; }

int TileWidthFor(int columns)
{
    // One tile alone is wide enough for the totals' line beneath it.
    constexpr int Widths[] = {820, 470, 390, 296};
    // columns runs from 1 to 4, the range ColumnsFor returns.
    return Widths[columns - 1];
}
} // namespace

StationLayout StationLayoutFor(std::size_t tiles)
{
    StationLayout layout;
    const int columns = ColumnsFor(tiles);
    // Rounded up so that a part-filled row counts: 5 tiles in 3 columns give (5 + 2) / 3 = 2 rows,
    // and 0 tiles give none.
    const int rows = static_cast<int>((tiles + columns - 1) / columns);
    const int tileWidth = TileWidthFor(columns);
    layout.ClientWidth = 2 * Margin + columns * tileWidth + (columns - 1) * Gap;
    const int inner = layout.ClientWidth - 2 * Margin;
    int y = Margin;
    layout.Name = {Margin, y, inner, 30};
    y += 32;
    for (DesignRect* line : {&layout.Image, &layout.Variant, &layout.Log}) {
        *line = {Margin, y, inner, 20};
        y += 20;
    }
    y += 8;
    for (std::size_t i = 0; i < tiles; ++i) {
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        layout.Tiles.push_back(
            {Margin + column * (tileWidth + Gap), y + row * (TileHeight + Gap), tileWidth, TileHeight});
    }
    // With no rows the gaps between them must count as 0: a -1 would cancel the Gap that follows
    // the grid.
    y += rows * TileHeight + (rows > 0 ? rows - 1 : 0) * Gap + Gap;
    layout.Totals = {Margin, y, inner, 32};
    y += 34;
    layout.Status = {Margin, y, inner, 22};
    y += 28;
    constexpr int ButtonWidth = 160, ButtonHeight = 40;
    layout.Start = {layout.ClientWidth - Margin - 2 * ButtonWidth - Gap, y, ButtonWidth, ButtonHeight};
    layout.Stop = {layout.ClientWidth - Margin - ButtonWidth, y, ButtonWidth, ButtonHeight};
    layout.ClientHeight = y + ButtonHeight + Margin;
    return layout;
}

TileLayout TileLayoutFor(int tileWidth)
{
    constexpr int Pad = 10;
    const int inner = tileWidth - 2 * Pad;
    TileLayout tile;
    tile.Port = {Pad, 8, inner, 24};
    tile.State = {Pad, 34, inner, 44};
    tile.Detail = {Pad, 82, inner, 56};
    tile.Bar = {Pad, 142, inner, 24};
    tile.NextStep = {Pad, 140, inner, 46};
    tile.Counts = {Pad, 188, inner, 26};
    return tile;
}
