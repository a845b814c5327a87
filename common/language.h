#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

// The languages the programs speak. Russian is the programs' own language: what a station has
// always shown stays its default.
enum class Language { Russian, English };
constexpr std::size_t LanguageCount = 2;

// A locale name or a language setting ("ru_RU.UTF-8", "en", "de_DE", "C") as a language:
// Russian for ru*, C, POSIX and nothing; English for anything else.
Language LanguageFromName(std::string_view name);

// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set decides, as for any program
// that follows the locale; `lookup` reads the environment.
Language LanguageFromEnvironment(const std::function<const char*(const char*)>& lookup);

// `[Common] Language=ru|en` of the settings file: ru or en, anything else is no choice.
std::optional<Language> LanguageFromSetting(std::string_view value);

// The language every text is given in from now on.
void UseLanguage(Language language);
Language CurrentLanguage();
