#pragma once

#include <cstddef>

#include "common/language.h"

// One text of the catalogue in every language, in the order of `Language`.
struct TextCatalogueEntry {
    const char* Key;
    const char* Texts[LanguageCount];
};

// A text that depends on a number: its forms in every language, in the order of that language's
// plural rule.
struct PluralCatalogueEntry {
    const char* Key;
    const char* const* Forms[LanguageCount];
};

// A language's plural rule, from its file's Plural-Forms header: the form a number takes.
struct PluralRule {
    std::size_t (*FormOf)(unsigned long n);
    std::size_t Forms;
};

// Sorted by key; made at build time from the texts/ folder.
extern const TextCatalogueEntry TextCatalogue[];
extern const std::size_t TextCatalogueSize;
extern const PluralCatalogueEntry PluralCatalogue[];
extern const std::size_t PluralCatalogueSize;
extern const PluralRule PluralRules[LanguageCount];
