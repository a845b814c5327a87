#include "app/forms/path_line.h"

#include <utility>
#include <vector>

namespace {
constexpr const char* Ellipsis = "\xE2\x80\xA6";

// Whole UTF-8 characters, so that a cut never splits one; stray bytes count as characters.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> characters;
    for (size_t at = 0; at < text.size();) {
        size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        characters.push_back(text.substr(at, end - at));
        at = end;
    }
    return characters;
}
} // namespace

PathLine PathLineOf(const std::string& textWithMarker, std::string path)
{
    const size_t at = textWithMarker.find(PathMarker);
    if (at == std::string::npos)
        return {textWithMarker, "", ""};
    return {textWithMarker.substr(0, at), std::move(path), textWithMarker.substr(at + 1)};
}

namespace {
// before + the most of `middle` that fits, cut in its middle and marked, + after.
std::string CutToFit(const std::string& before, const std::vector<std::string>& middle,
                     const std::string& after, const std::function<bool(const std::string&)>& fits)
{
    const auto kept = [&](size_t keep) {
        std::string text = before;
        for (size_t i = 0; i < keep - keep / 2; ++i)
            text += middle[i];
        text += Ellipsis;
        for (size_t i = middle.size() - keep / 2; i < middle.size(); ++i)
            text += middle[i];
        return text + after;
    };
    // A longer text never fits where a shorter one does not.
    size_t low = 0;
    size_t high = middle.empty() ? 0 : middle.size() - 1;
    while (low < high) {
        const size_t half = (low + high + 1) / 2;
        if (fits(kept(half)))
            low = half;
        else
            high = half - 1;
    }
    return kept(low);
}
} // namespace

std::string FittedLine(const PathLine& line, const std::function<bool(const std::string&)>& fits)
{
    const std::string whole = line.Whole();
    if (fits(whole))
        return whole;
    const size_t cut = line.Path.find_last_of("/\\");
    if (cut == std::string::npos)
        return whole;
    const std::string name = line.Path.substr(cut);
    const std::string shortest = line.Before + Ellipsis + name + line.After;
    if (fits(shortest))
        return CutToFit(line.Before, Characters(line.Path.substr(0, cut)), name + line.After, fits);
    // Only a name wider than the whole line loses characters of its own, from its middle too,
    // so that its start and its end (the extension) still show.
    return CutToFit(line.Before + Ellipsis + name.substr(0, 1), Characters(name.substr(1)), line.After, fits);
}
