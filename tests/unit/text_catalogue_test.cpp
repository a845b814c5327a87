/*
 * Checks the text catalogues and the functions that read them. The catalogue tests walk the tables
 * for order, for both languages and for equal placeholders, and the others look up texts, fill
 * them in and pick plural forms. The language tests cover how it is chosen from the environment or
 * from a setting. Tests that switch to English put Russian back, because the language is shared
 * and others expect it as the default.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "common/language.h"
#include "common/text.h"
#include "common/text_catalogue.h"

namespace {

// Gives a set, so two translations may use the same names in another order or a different number
// of times and still compare equal.
std::set<std::string> Placeholders(const std::string& text) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled brace stands for a literal one: both characters are skipped and no name starts
        // there.
        if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) {
            ++i;
        } else if (text[i] == '{') {
            const std::size_t close = text.find('}', i);
            // An unclosed brace ends the search, since no complete name can follow it.
            if (close == std::string::npos) break;
            names.insert(text.substr(i + 1, close - i - 1));
            i = close;
        }
    }
    return names;
}

// Checking single bytes is enough: continuation bytes in UTF-8 are 0x80..0xBF, so they are never
// taken for these lead bytes.
bool HasCyrillic(const std::string& text) {
    // Cyrillic letters are U+0400..U+04FF: lead bytes 0xD0..0xD3 in UTF-8.
    for (unsigned char c : text)
        if (c >= 0xD0 && c <= 0xD3) return true;
    return false;
}

TEST(TextCatalogue, EveryTextHasBothLanguagesWithTheSamePlaceholdersAndEnglishIsEnglish) {
    // An empty table would pass the loop below without checking anything.
    ASSERT_GT(TextCatalogueSize, 0u);
    for (std::size_t i = 0; i < TextCatalogueSize; ++i) {
        const TextCatalogueEntry& entry = TextCatalogue[i];
        SCOPED_TRACE(entry.Key);
        if (i > 0) {
            // Strictly rising keys also rule out duplicates. Compared as strings, because
            // comparing the pointers would say nothing about the order.
            EXPECT_LT(std::string(TextCatalogue[i - 1].Key), std::string(entry.Key));
        }
        const std::string russian = entry.Texts[static_cast<int>(Language::Russian)];
        const std::string english = entry.Texts[static_cast<int>(Language::English)];
        EXPECT_FALSE(russian.empty());
        EXPECT_FALSE(english.empty());
        EXPECT_EQ(Placeholders(russian), Placeholders(english));
        EXPECT_FALSE(HasCyrillic(english)) << english;
        EXPECT_EQ(Text(entry.Key), russian) << "Russian is the default";
    }
}

TEST(TextCatalogue, PlaceholdersAreFilledByNameInAnyOrderAndAMissingValueShows) {
    const struct {
        const char* Text;
        // A name without a value stays as written, so {size} remains visible. {{port}} becomes a
        // literal {port}, and unpaired braces are copied unchanged.
        std::string Expected;
    } cases[] = {
        {"{board}: {port}", "3: COM5"},
        {"{port} ({board})", "COM5 (3)"},
        {"{{port}} {port}", "{port} COM5"},
        {"{size} {port}", "{size} COM5"},
        {"{unclosed", "{unclosed"},
        {"}{", "}{"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillPlaceholders(c.Text, {{"board", 3}, {"port", "COM5"}}), c.Expected) << c.Text;
}

TEST(TextCatalogue, AKeyTheCatalogueLacksComesBackAsItself) {
    // The key itself is shown, so a missing text can be seen and found.
    EXPECT_EQ(Text("no.such.text"), "no.such.text");
}

TEST(TextCatalogue, TheLanguageInUseGivesTheText) {
    UseLanguage(Language::English);
    // Kept before switching back, so that the comparison is with what English gave.
    const std::string english = Text("message.title.error");
    UseLanguage(Language::Russian);
    EXPECT_EQ(english, TextIn(Language::English, "message.title.error"));
    EXPECT_EQ(Text("message.title.error"), TextIn(Language::Russian, "message.title.error"));
}

TEST(Language, TheFirstSetVariableDecidesAndOnlyRussianOrNothingGivesRussian) {
    const struct {
        // The cases put LANGUAGE before LC_ALL, and LC_ALL and LC_MESSAGES before LANG. An empty
        // value counts as not set, and in a list such as en_GB:ru the first entry decides.
        std::map<std::string, std::string> Environment;
        Language Expected;
    } cases[] = {
        {{}, Language::Russian},
        {{{"LANG", "C"}}, Language::Russian},
        {{{"LANG", "POSIX"}}, Language::Russian},
        {{{"LANG", "C.UTF-8"}}, Language::Russian},
        {{{"LANG", "ru_RU.UTF-8"}}, Language::Russian},
        {{{"LANG", "ru_UA.UTF-8"}}, Language::Russian},
        {{{"LANG", "en_US.UTF-8"}}, Language::English},
        {{{"LANG", "de_DE.UTF-8"}}, Language::English},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, Language::English},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}}, Language::Russian},
        {{{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "ru"}}, Language::Russian},
        {{{"LANGUAGE", "en_GB:ru"}, {"LANG", "ru_RU.UTF-8"}}, Language::English},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, Language::English},
    };
    for (const auto& c : cases) {
        const Language language = LanguageFromEnvironment([&](const char* name) -> const char* {
            const auto it = c.Environment.find(name);
            // Null for a variable that is not set, as getenv gives, which keeps it apart from one
            // set to an empty string.
            return it == c.Environment.end() ? nullptr : it->second.c_str();
        });
        std::string described;
        for (const auto& [name, value] : c.Environment) described += name + "=" + value + " ";
        EXPECT_EQ(language, c.Expected) << described;
    }
}

TEST(Language, TheSettingTakesRuOrEnAndNothingElse) {
    EXPECT_EQ(LanguageFromSetting("ru"), Language::Russian);
    EXPECT_EQ(LanguageFromSetting("en"), Language::English);
    // The match is exact: capitals, longer names and locale names give no language at all, not a
    // default.
    for (const char* other : {"", "RU", "de", "english", "en_US"}) EXPECT_EQ(LanguageFromSetting(other), std::nullopt) << other;
}

}  // namespace

namespace {

// Each language's rule picks the form its grammar wants: Russian has three, English two.
TEST(TextCatalogue, APluralTextTakesTheFormItsLanguageGivesTheNumber) {
    // In Russian 1, 21 and 1001 take the first form and 2, 4 and 22 the second. Numbers ending in
    // 11 or 12 take the third in spite of their last digit, so 111 goes with 5 and not with 21.
    const struct {
        unsigned long Count;
        const char* Russian;
        const char* English;
    } cases[] = {
        {0, "0 страниц", "0 pages"},     {1, "1 страница", "1 page"},     {2, "2 страницы", "2 pages"},
        {4, "4 страницы", "4 pages"},    {5, "5 страниц", "5 pages"},     {11, "11 страниц", "11 pages"},
        {12, "12 страниц", "12 pages"},  {21, "21 страница", "21 pages"}, {22, "22 страницы", "22 pages"},
        {111, "111 страниц", "111 pages"}, {1001, "1001 страница", "1001 pages"},
    };
    for (const auto& c : cases) {
        UseLanguage(Language::English);
        // The count is passed twice: once to choose the form, and once as the value for the
        // placeholder.
        const std::string english = PluralText("cli.pages.count", c.Count, {{"count", c.Count}});
        UseLanguage(Language::Russian);
        EXPECT_EQ(english, c.English);
        EXPECT_EQ(PluralText("cli.pages.count", c.Count, {{"count", c.Count}}), c.Russian);
    }
    // A missing plural key comes back as itself, as it does for plain texts.
    EXPECT_EQ(PluralText("no.such.text", 2), "no.such.text");
}

TEST(TextCatalogue, EveryPluralTextHasEachFormWithTheSamePlaceholders) {
    ASSERT_GT(PluralCatalogueSize, 0u);
    for (std::size_t i = 0; i < PluralCatalogueSize; ++i) {
        const PluralCatalogueEntry& entry = PluralCatalogue[i];
        SCOPED_TRACE(entry.Key);
        if (i > 0) {
            EXPECT_LT(std::string(PluralCatalogue[i - 1].Key), std::string(entry.Key));
        }
        // The first form of the first language is the reference that the other forms must match.
        const std::set<std::string> names = Placeholders(entry.Forms[0][0]);
        for (std::size_t language = 0; language < LanguageCount; ++language)
            for (std::size_t form = 0; form < PluralRules[language].Forms; ++form) {
                // Only as many forms are read as the language's rule has, so entries past that
                // number are not checked.
                EXPECT_EQ(Placeholders(entry.Forms[language][form]), names);
                if (language == static_cast<std::size_t>(Language::English)) {
                    EXPECT_FALSE(HasCyrillic(entry.Forms[language][form]));
                }
            }
    }
}

}  // namespace
