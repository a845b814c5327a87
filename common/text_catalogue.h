#pragma once

#include <cstddef>

#include "common/language.h"

// One text of the catalogue in every language, in the order of `Language`.
struct TextCatalogueEntry {
    const char* Key;
    const char* Texts[LanguageCount];
};

// Sorted by key; made at build time from the texts/ folder.
extern const TextCatalogueEntry TextCatalogue[];
extern const std::size_t TextCatalogueSize;
