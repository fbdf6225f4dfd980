/*
 * Checks how a locale name turns into a language code and how the language is taken from the
 * environment. The first test runs a table of locale strings through LanguageCodeForLocale,
 * covering country exceptions, letter case, separators, encoding and modifier suffixes, and names
 * with no country. The second test uses the DataFolderTest fixture and sets LANG, LC_MESSAGES and
 * LC_ALL in turn, checking that ChooseLanguageFromUi follows their precedence and ignores an empty
 * LC_ALL.
 */
#include "app/language_choice.h"

#include <gtest/gtest.h>

#include "support/data_folder_fixture.h"

namespace {

TEST(LanguageCodeForLocale, GivesTheCodeOfTheMatchingWindowsLanguage)
{
    // Each pair is a locale name and the code expected for it; every name that matches no language
    // gives 1, including the empty string, C and POSIX.
    const std::pair<const char*, int> cases[] = {
        // Chinese: Taiwan, Hong Kong and Singapore get the traditional texts, Macao English.
        {"zh_TW.UTF-8", 2},
        {"zh_HK", 2},
        {"zh_SG", 2},
        {"zh_MO", 1},
        {"zh_CN.UTF-8", 10},
        // German without Switzerland, French without Monaco.
        {"de_DE.UTF-8", 4},
        {"de_AT", 4},
        {"de_LU", 4},
        {"de_LI", 4},
        {"de_CH", 1},
        {"de_CH.UTF-8", 1},
        {"fr_FR", 5},
        {"fr_BE", 5},
        {"fr_CA", 5},
        {"fr_CH", 5},
        {"fr_LU", 5},
        {"fr_MC", 1},
        // Spanish in any country; Arabic in the sixteen countries Windows has.
        {"es_ES", 3},
        {"es_MX.UTF-8", 3},
        {"es_US", 3},
        {"ar_SA", 16},
        {"ar_EG", 16},
        {"ar_QA", 16},
        {"ar_IN", 1},
        {"it_IT", 9},
        {"it_CH", 9},
        {"pt_BR", 8},
        {"pt_PT", 8},
        {"ru_RU.KOI8-R", 6},
        {"ru_UA", 1},
        {"ja_JP.eucJP", 7},
        {"cs_CZ", 11},
        {"sl_SI", 12},
        {"vi_VN", 13},
        {"hu_HU", 14},
        {"tr_TR", 15},
        {"tr_CY", 1},
        // Forms of the locale name.
        {"de", 4},
        {"zh", 2},
        {"de-DE", 4},
        {"DE_de", 4},
        {"sr_RS@latin", 1},
        {"en_US.UTF-8", 1},
        {"C", 1},
        {"POSIX", 1},
        {"C.UTF-8", 1},
        {"", 1},
    };
    for (const auto& [locale, expected] : cases) {
        // Streaming the locale makes a failing row name itself.
        EXPECT_EQ(LanguageCodeForLocale(locale), expected) << locale;
    }
}

class ChooseLanguageTest : public DataFolderTest {};

TEST_F(ChooseLanguageTest, TakesTheMessagesLocaleOfTheEnvironment)
{
    // Before this test sets any locale variable, the result is 1.
    EXPECT_EQ(ChooseLanguageFromUi(), 1);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(ChooseLanguageFromUi(), 5);
    // LC_MESSAGES outranks LANG, so 14 replaces 5.
    setenv("LC_MESSAGES", "hu_HU.UTF-8", 1);
    EXPECT_EQ(ChooseLanguageFromUi(), 14);
    // An empty LC_ALL counts as unset, so LC_MESSAGES still decides.
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(ChooseLanguageFromUi(), 14);
    // A non-empty LC_ALL overrides both other variables.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(ChooseLanguageFromUi(), 7);
}

}  // namespace
