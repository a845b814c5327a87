#pragma once

#include "cli/slot_view.h"

#include <string>

// A tile's colour by what its port does, told apart across the room.
enum class TileColour { Grey, Blue, Green, Red, Amber };

// What a port's slot is doing as its tile keeps it: the slot's state, and the end of its last
// board, which stays on the tile while that board is taken out and once the line has stopped.
struct TileSource {
    SlotState State;
    SlotState::Stage LastEnd = SlotState::Stage::Waiting; // Finished or Failed once a board ended
    std::string Reason;                                   // the last failure's message
    std::string NextStep;                                 // what the operator does after it
};

// What one port's tile shows.
struct TileLook {
    TileColour Colour = TileColour::Grey;
    std::string Port;     // as given
    std::string State;    // the large words
    std::string Detail;   // writing: page k of N; failed: the reason
    std::string NextStep; // failed: what to do next
    bool Bar = false;
    int Percent = 0;
    std::string Counts; // boards finished and failed on the port
    bool operator==(const TileLook&) const = default;
};

TileLook LookOf(const std::string& port, const TileSource& source);
