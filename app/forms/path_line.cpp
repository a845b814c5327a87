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

std::string FittedLine(const PathLine& line, const std::function<bool(const std::string&)>& fits)
{
    const std::string whole = line.Whole();
    if (fits(whole))
        return whole;
    const size_t cut = line.Path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? line.Path : line.Path.substr(cut);
    const std::vector<std::string> folder = Characters(cut == std::string::npos ? "" : line.Path.substr(0, cut));
    if (folder.empty())
        return whole;
    const auto kept = [&](size_t keep) {
        std::string text = line.Before;
        const size_t head = keep - keep / 2;
        for (size_t i = 0; i < head; ++i)
            text += folder[i];
        text += Ellipsis;
        for (size_t i = folder.size() - keep / 2; i < folder.size(); ++i)
            text += folder[i];
        return text + name + line.After;
    };
    // The most of the folder that fits: a longer text never fits where a shorter one does not.
    size_t low = 0;
    size_t high = folder.size() - 1;
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (fits(kept(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return kept(low);
}
