#include "cli/cli_options.h"
#include "cli/option_suggestion.h"

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;

TEST(OptionSuggestion, TheUsageTextNamesEveryOptionOnce)
{
    const std::vector<std::string> names = OptionNames(UsageText());
    for (const char* option : {"--port", "--device", "--list-ports", "--wait-seconds", "--make-rom", "--help"})
        EXPECT_THAT(names, Contains(option));
    EXPECT_EQ(std::ranges::count(names, "--port"), 1);
}

TEST(OptionSuggestion, AMistypedOptionGetsTheNearestOneAndOnlyWhenItIsNear)
{
    const std::vector<std::string> known = OptionNames(UsageText());
    const struct {
        const char* Typed;
        const char* Nearest;  // nullptr: none
    } cases[] = {
        {"--prot", "--port"},
        {"--port-typ", "--port-type"},
        {"--devcie", "--device"},
        {"-device", "--device"},
        {"--wait-secnods=5", "--wait-seconds"},
        {"--list", "--list-ports"},
        {"--jsno", "--json"},
        {"--frobnicate", nullptr},
        {"--x", nullptr},
        {"--", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        const auto nearest = NearestOption(c.Typed, known);
        ASSERT_EQ(nearest.has_value(), c.Nearest != nullptr) << nearest.value_or("");
        if (nearest) {
            EXPECT_EQ(*nearest, c.Nearest);
        }
    }
    // Two options equally near are no suggestion.
    EXPECT_EQ(NearestOption("--ab", {"--aa", "--bb"}), std::nullopt);
}

TEST(OptionSuggestion, TheRefusalNamesTheNearestOption)
{
    try {
        const char* argv[] = {"armloader-cli", "--prot", "3", "x.rom"};
        ParseCliOptions(4, argv);
        ADD_FAILURE() << "--prot taken";
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "Неизвестный параметр: \"--prot\". Может быть, --port?");
    }
}

}  // namespace
