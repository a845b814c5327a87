#pragma once

#include "link/progress_window.h"

#include <functional>
#include <string>
#include <vector>

// Progress windows for tests: while this object lives, CreateProgressWindow() makes windows that
// write down what a download does with them, and can press Cancel or act at chosen moments.
class ScriptedProgress {
public:
    ScriptedProgress();
    ~ScriptedProgress();
    ScriptedProgress(const ScriptedProgress&) = delete;
    ScriptedProgress& operator=(const ScriptedProgress&) = delete;

    // What happened, over every window made.
    std::vector<std::string> Labels;  // every text set, in order
    std::vector<int> Progress;        // every percentage set, in order
    bool GaugeVisible = false;
    bool CancelVisible = false;
    int Created = 0;
    int Destroyed = 0;
    int CancelPolls = 0;  // reads of the cancel flag

    // The script.
    int CancelAtPoll = 0;  // Cancel counts as pressed from this read of the flag on (1 = first); 0: never
    std::function<void(const std::string&)> OnLabel;
    std::function<void(int)> OnProgress;

    bool WindowUp() const { return Created > Destroyed; }
};
