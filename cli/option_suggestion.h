#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The option names that a text names ("--port", "-h"), in their order, each once: the usage
// text is the one list of the tool's options.
std::vector<std::string> OptionNames(std::string_view text);

// The known option nearest to one mistyped ("--prot" → "--port"): one or two edits away
// (a transposition counts as one), or the only one it starts; nothing when none is near enough
// or two are equally near.
std::optional<std::string> NearestOption(std::string_view typed, const std::vector<std::string>& known);

// The refusal of an unknown option, naming the nearest one of the usage text when there is one.
std::string UnknownOptionText(std::string_view option);
