/*
 * Collects the option names that a text mentions and finds the one closest to a mistyped option.
 * UnknownOptionText runs the usage text through OptionNames and hands the list to NearestOption,
 * which compares names without their dashes by edit distance. When no single name is closest
 * within reach, the only name that begins with the typed word is taken instead. No state is kept
 * between calls.
 */
#include "cli/option_suggestion.h"

#include "cli/cli_options.h"
#include "common/text.h"

#include <algorithm>
#include <numeric>
#include <string_view>

std::vector<std::string> OptionNames(std::string_view text)
{
    // An option's name: a dash or two and a lower-case letter, at the start or after a space, a
    // bracket, a bar or a comma, then letters, digits and dashes.
    const auto nameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    const auto before = [](char c) { return std::string_view(" \t\n[|(,").find(c) != std::string_view::npos; };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && !before(text[i - 1])))
            continue;
        const std::size_t dashes = i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1;
        if (i + dashes >= text.size() || text[i + dashes] < 'a' || text[i + dashes] > 'z')
            continue;
        std::size_t end = i + dashes;
        while (end < text.size() && nameChar(text[end]))
            ++end;
        std::string found(text.substr(i, end - i));
        // Punctuation dashes after a name are dropped, so "--port-" gives "--port". The letter
        // already found ends the loop before it reaches the leading dashes.
        while (found.ends_with('-'))
            found.pop_back();
        if (std::ranges::find(names, found) == names.end())
            names.push_back(found);
        // One back, because the loop adds one. A name has at least a dash and a letter, so the
        // scan still moves forward.
        i = end - 1;
    }
    return names;
}

namespace {
// Edits from one to the other: a letter put in, left out, changed, or two neighbours swapped.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // d[i][j] is the distance between the first i letters of a and the first j of b. Row and
    // column 0 compare with an empty word, so they hold plain lengths.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    std::iota(d[0].begin(), d[0].end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Swapped neighbours cost one edit: "prot" against "port" gives 1 here, while the
            // three-way minimum alone would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// For an empty or all-dash option find_first_not_of gives npos; cutting it to the size yields an
// empty word where substr would throw.
std::string_view Bare(std::string_view option) { return option.substr(std::min(option.find_first_not_of('-'), option.size())); }
}  // namespace

std::optional<std::string> NearestOption(std::string_view typed, const std::vector<std::string>& known)
{
    // A value typed with the option takes no part in the comparison: "--prot=COM3" is compared as
    // "prot".
    const std::string_view word = Bare(typed.substr(0, typed.find('=')));
    if (word.empty())
        return std::nullopt;
    // Short words are near every other short word: one edit for them, two from five letters on.
    const std::size_t reach = word.size() < 5 ? 1 : 2;
    std::optional<std::string> best;
    // One past the reach, so that only a name within it can become best. A tie noted at this
    // starting distance does no harm: best is still empty, and the first nearer name clears it.
    std::size_t bestDistance = reach + 1;
    bool tie = false;
    std::vector<std::string> starting;
    for (const std::string& option : known) {
        const std::string_view name = Bare(option);
        // One-letter options are left out: any of them is one edit from any one-letter word.
        if (name.size() < 2)
            continue;
        if (name.starts_with(word))
            starting.push_back(option);
        const std::size_t distance = EditDistance(word, name);
        if (distance < bestDistance) {
            best = option;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance) {
            tie = true;
        }
    }
    if (best && !tie)
        return best;
    // Reached when nothing was near or two were equally near. "ver" is four edits from "version",
    // beyond its reach of 1, yet is accepted if no other known name starts with it.
    if (starting.size() == 1)
        return starting.front();
    return std::nullopt;
}

std::string UnknownOptionText(std::string_view option)
{
    if (const auto nearest = NearestOption(option, OptionNames(UsageText())))
        return Text("cli.usage.unknown-option-nearest", {{"option", option}, {"nearest", *nearest}});
    return Text("cli.usage.unknown-option", {{"option", option}});
}
