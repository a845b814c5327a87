/*
 * Picks the program's language from its settings file, falling back to the system's when the name
 * is empty or the setting gives none.
 */
#include "platform/user_language.h"

#include "platform/ini_file.h"

void UseProgramLanguage(const std::string& settingsFile)
{
    const auto chosen = settingsFile.empty()
                            ? std::nullopt
                            : LanguageFromSetting(TIniFile(settingsFile).ReadString("Common", "Language", ""));
    UseLanguage(chosen ? *chosen : SystemLanguage());
}
