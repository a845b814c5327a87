/*
 * Maps any Russian interface language to Russian, everything else to English.
 */
#include "platform/user_language.h"

#include <windows.h>

Language SystemLanguage()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::Russian : Language::English;
}
