#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/language.h"

// A value for a placeholder {Name} of a catalogue text.
struct TextArg {
    TextArg(std::string_view name, std::string value) : Name(name), Value(std::move(value)) {}
    TextArg(std::string_view name, const char* value) : Name(name), Value(value) {}
    TextArg(std::string_view name, std::string_view value) : Name(name), Value(value) {}
    template <std::integral Number>
        requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
    TextArg(std::string_view name, Number value) : Name(name), Value(std::to_string(value)) {}

    std::string_view Name;
    std::string Value;
};

// A key of the catalogue kept in a table until its text is wanted, always written with its literal
// key inside, so that the build finds every use.
struct TextKey {
    constexpr explicit TextKey(const char* key) : Key(key) {}
    const char* Key;
};

// The catalogue's text `key` in the current language, its placeholders filled from `args`.
// A key the catalogue lacks comes back as itself (the build refuses such a key in the sources).
std::string Text(std::string_view key, std::initializer_list<TextArg> args = {});
std::string Text(TextKey key, std::initializer_list<TextArg> args = {});
// The text of `key` whose words follow `count` ("1 page", "2 pages"; "1 страница", "5 страниц"),
// in the form the current language's plural rule gives the count.
std::string PluralText(std::string_view key, unsigned long count, std::initializer_list<TextArg> args = {});
// The same text in a given language.
std::string TextIn(Language language, std::string_view key, std::initializer_list<TextArg> args = {});

// Fills {name} placeholders; {{ and }} stand for braces. A placeholder without a value stays as
// written, so a missing value shows rather than vanishes.
std::string FillPlaceholders(std::string_view text, std::initializer_list<TextArg> args);
