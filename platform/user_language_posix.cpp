/*
 * Lets LanguageFromEnvironment choose the language, giving it getenv as its lookup.
 */
#include "platform/user_language.h"

#include <cstdlib>

Language SystemLanguage()
{
    return LanguageFromEnvironment([](const char* name) { return std::getenv(name); });
}
