#pragma once

#include <string>

#include "common/language.h"

// The language of the user's system: the locale's variables on POSIX, the user's interface
// language on Windows.
Language SystemLanguage();

// The language a program speaks: `[Common] Language=ru|en` of its settings file when it holds
// one of those, else the system's. Every program calls it once at start, before any text.
void UseProgramLanguage(const std::string& settingsFile);
