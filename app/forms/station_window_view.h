#pragma once

#include "app/forms/station_tile_look.h"

#include <cstddef>
#include <string>

// The job's header: its name, the image with the start of its SHA-256, the variant, the log.
struct StationHeaderTexts {
    std::string Name, Image, Variant, Log;
};

// What the station window's behaviour asks of the window that draws it (Qt or Win32).
class StationWindowView {
public:
    virtual ~StationWindowView() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void ShowHeader(const StationHeaderTexts& header) = 0;
    virtual void ShowTile(std::size_t tile, const TileLook& look) = 0;
    virtual void ShowTotals(const std::string& totals) = 0;
    virtual void ShowStatus(const std::string& status) = 0;
    // The keyboard's focus goes to the first command enabled, Start before Stop.
    virtual void EnableCommands(bool start, bool stop) = 0;
    // The window goes: the behaviour has let it.
    virtual void CloseWindow() = 0;
    // From any thread: the window's own thread is to call the behaviour's Update soon, through
    // its toolkit's queue (never by pumping messages here).
    virtual void Wake() = 0;
};
