#pragma once

#include "tests/support/case_budget.h"
#include "tests/support/missing_part.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The Qt window program on an X display with a real window manager, copied into a folder of its
// own, where each case writes its settings file.
class QtWindowUnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.Unusable().empty())
            SKIP_OR_FAIL_MISSING(display.Unusable());
        std::filesystem::copy_file(ARMLOADER_QT_PROGRAM, program);
        environment = display.ClientEnvironment();
        environment.push_back("QT_QPA_PLATFORM=xcb");
        // A single-instance lock of its own (the program makes the folder private): another copy
        // of the program on this machine does not stop this one.
        environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
        // On a real display Qt talks to D-Bus, whose library keeps a buffer to the end; the
        // program's own leaks are the offscreen tests' to find.
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }

    const CaseBudget budget;
    XDisplay display;
    TempFolder folder;
    const std::filesystem::path program = folder / "armloader";
    std::vector<std::string> environment;
};
