/*
 * Registers a global environment that builds the QApplication before the first test and destroys
 * it after the last.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One QApplication for the whole run; windows never reach a real display.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt picks its platform as the application is built; a value already set is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication refers to argc and argv as long as it lives, so they are members declared
    // before it.
    int argc_ = 1;
    char name_[10] = "gui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
