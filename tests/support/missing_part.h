#pragma once

#include <gtest/gtest.h>

// A part the tests need that a machine may lack: the Windows build, its window program, Wine, the
// Russian locale, Xvfb or openbox, root (to run the programs as an ordinary user), setpriv or the
// group dialout. Where ARMLOADER_REQUIRE_ALL is set (scripts/test sets it, so
// CI runs with it), a missing part fails the test; elsewhere the test is skipped with one line
// that says what is missing.
bool AllPartsRequired();

#define SKIP_OR_FAIL_MISSING(why)                                                                            \
    do {                                                                                                     \
        if (AllPartsRequired())                                                                              \
            FAIL() << "missing, and ARMLOADER_REQUIRE_ALL is set: " << (why);                                \
        else                                                                                                 \
            GTEST_SKIP() << (why);                                                                           \
    } while (0)
