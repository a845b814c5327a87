/*
 * Chooses the language of the texts from a locale name, the environment or a setting, and holds
 * the current choice in an atomic that threads may read while another changes it. The choosing
 * functions only return a language; UseLanguage puts it in force.
 */
#include "common/language.h"

#include <atomic>

namespace {

std::atomic<Language> current{Language::Russian};

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Language LanguageFromName(std::string_view name) {
    // LANGUAGE may list several ("en_GB:ru"): the first one is the user's.
    name = name.substr(0, name.find(':'));
    // "C.UTF-8" falls under the "c." prefix; an empty first entry, as in ":ru", also gives
    // Russian.
    if (name.empty() || name == "C" || name == "POSIX" || StartsWithNoCase(name, "c.") ||
        StartsWithNoCase(name, "ru"))
        return Language::Russian;
    return Language::English;
}

Language LanguageFromEnvironment(const std::function<const char*(const char*)>& lookup) {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = lookup(variable);
        // A variable set to nothing counts as unset, and the next one is asked.
        if (value && *value) return LanguageFromName(value);
    }
    return Language::Russian;
}

std::optional<Language> LanguageFromSetting(std::string_view value) {
    if (value == "ru") return Language::Russian;
    if (value == "en") return Language::English;
    return std::nullopt;
}

void UseLanguage(Language language) { current = language; }

Language CurrentLanguage() { return current; }
