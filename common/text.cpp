/*
 * Finds texts by key in the catalogue tables, takes the string for the language or the plural form
 * for a count, and fills its placeholders. Text goes through TextIn with the current language,
 * while PluralText has its own table and rule. A missing key is returned as it is, with nothing
 * filled in.
 */
#include "common/text.h"

#include <algorithm>
#include <cstring>

#include "common/text_catalogue.h"

namespace {

const TextCatalogueEntry* Find(std::string_view key) {
    const TextCatalogueEntry* end = TextCatalogue + TextCatalogueSize;
    // The binary search needs the table sorted by Key. It yields the first entry not below the
    // key, hence the test for equality afterwards.
    const TextCatalogueEntry* found = std::lower_bound(
        TextCatalogue, end, key, [](const TextCatalogueEntry& entry, std::string_view k) { return entry.Key < k; });
    return found != end && found->Key == key ? found : nullptr;
}

const PluralCatalogueEntry* FindPlural(std::string_view key) {
    const PluralCatalogueEntry* end = PluralCatalogue + PluralCatalogueSize;
    const PluralCatalogueEntry* found = std::lower_bound(
        PluralCatalogue, end, key, [](const PluralCatalogueEntry& entry, std::string_view k) { return entry.Key < k; });
    return found != end && found->Key == key ? found : nullptr;
}

}  // namespace

// "{{x}} {n}" with n = 5 gives "{x} 5". Inserted values are not scanned again, so braces inside
// them stay.
std::string FillPlaceholders(std::string_view text, std::initializer_list<TextArg> args) {
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '{') {
            const std::size_t close = text.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view name = text.substr(i + 1, close - i - 1);
                const auto arg = std::find_if(args.begin(), args.end(), [&](const TextArg& a) { return a.Name == name; });
                if (arg != args.end()) {
                    out += arg->Value;
                    // The loop's own ++i then steps past the closing brace.
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

std::string TextIn(Language language, std::string_view key, std::initializer_list<TextArg> args) {
    const TextCatalogueEntry* entry = Find(key);
    if (!entry) return std::string(key);
    // The enum's value is the index, so Texts must keep the order of Language: Russian 0, English
    // 1.
    return FillPlaceholders(entry->Texts[static_cast<std::size_t>(language)], args);
}

std::string Text(std::string_view key, std::initializer_list<TextArg> args) {
    return TextIn(CurrentLanguage(), key, args);
}

// count only selects the form; a text that shows the number needs it in args as well.
std::string PluralText(std::string_view key, unsigned long count, std::initializer_list<TextArg> args) {
    const PluralCatalogueEntry* entry = FindPlural(key);
    if (!entry) return std::string(key);
    const auto language = static_cast<std::size_t>(CurrentLanguage());
    const PluralRule& rule = PluralRules[language];
    // A form number past the last is held to the last: 3 with 3 forms becomes 2.
    const std::size_t form = std::min(rule.FormOf(count), rule.Forms - 1);
    return FillPlaceholders(entry->Forms[language][form], args);
}

std::string Text(TextKey key, std::initializer_list<TextArg> args) { return Text(std::string_view(key.Key), args); }
