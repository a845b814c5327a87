#include <gtest/gtest.h>

#include "common/messages.h"

// Tests never show a real message box: everything goes to a recorder unless a test installs its own.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    RecordingMessageBackend quiet;
    SetMessageBackend(&quiet);
    return RUN_ALL_TESTS();
}
