#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a station's slot is doing, as its line on a screen or its tile in a window tells it.
struct SlotState {
    enum class Stage { Waiting, Identified, Writing, Finished, Failed, AdapterGone, Leaving, Stopped };
    Stage Now = Stage::Waiting;
    std::string Detail;  // Identified: type and version; Failed: the result's code
    std::string Message;  // Failed: what the board's last message said
    uint32_t Page = 0;    // Writing: pages done of Pages
    uint32_t Pages = 0;
    uint32_t Boards = 0;  // boards done on the slot
    uint32_t Finished = 0;
    uint32_t Failed = 0;
};

// Where the slots of a station show what they do. Called from the slots' threads, at any time.
class SlotView {
public:
    virtual ~SlotView() = default;
    // A line of a slot's (its messages, its boards' end lines); npos: a line of the whole run.
    virtual void Line(std::size_t slot, const std::string& text) = 0;
    virtual void Show(std::size_t slot, const SlotState& state) = 0;
    virtual SlotState State(std::size_t slot) const = 0;
};
