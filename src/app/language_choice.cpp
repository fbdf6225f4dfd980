/*
 * Maps a locale name to the program's numeric language code through a fixed table. The codeset and
 * modifier are stripped, and the rest is split into language and territory with their case
 * normalised. The first table entry that matches gives the code, and an unmatched locale gets
 * kEnglishLanguageCode. ChooseLanguageFromUi applies this to the user's messages locale.
 */
#include "app/language_choice.h"

#include <array>
#include <string>

#include "platform/user_locale.h"

namespace {

// One table row; an empty territory matches only a locale given without one.
struct LocaleLanguage {
    std::string_view language;
    std::string_view territory;  // "*": any territory
    int code;
};

// The Windows UI languages that have their own code, by the locale that stands for each.
// Territories left out (de_CH, zh_MO, fr_MC, ...) have Windows languages that get English.
constexpr std::array kLocaleLanguages{
    LocaleLanguage{"zh", "TW", 2},
    LocaleLanguage{"zh", "HK", 2},
    LocaleLanguage{"zh", "SG", 2},
    LocaleLanguage{"zh", "", 2},
    // Arabic with Windows sublanguages 1 to 16.
    LocaleLanguage{"ar", "SA", 16},
    LocaleLanguage{"ar", "IQ", 16},
    LocaleLanguage{"ar", "EG", 16},
    LocaleLanguage{"ar", "LY", 16},
    LocaleLanguage{"ar", "DZ", 16},
    LocaleLanguage{"ar", "MA", 16},
    LocaleLanguage{"ar", "TN", 16},
    LocaleLanguage{"ar", "OM", 16},
    LocaleLanguage{"ar", "YE", 16},
    LocaleLanguage{"ar", "SY", 16},
    LocaleLanguage{"ar", "JO", 16},
    LocaleLanguage{"ar", "LB", 16},
    LocaleLanguage{"ar", "KW", 16},
    LocaleLanguage{"ar", "AE", 16},
    LocaleLanguage{"ar", "BH", 16},
    LocaleLanguage{"ar", "QA", 16},
    LocaleLanguage{"ar", "", 16},
    LocaleLanguage{"fr", "FR", 5},
    LocaleLanguage{"fr", "BE", 5},
    LocaleLanguage{"fr", "CA", 5},
    LocaleLanguage{"fr", "CH", 5},
    LocaleLanguage{"fr", "LU", 5},
    LocaleLanguage{"fr", "", 5},
    LocaleLanguage{"de", "DE", 4},
    LocaleLanguage{"de", "AT", 4},
    LocaleLanguage{"de", "LU", 4},
    LocaleLanguage{"de", "LI", 4},
    LocaleLanguage{"de", "", 4},
    LocaleLanguage{"it", "IT", 9},
    LocaleLanguage{"it", "CH", 9},
    LocaleLanguage{"it", "", 9},
    LocaleLanguage{"pt", "BR", 8},
    LocaleLanguage{"pt", "PT", 8},
    LocaleLanguage{"pt", "", 8},
    LocaleLanguage{"ru", "RU", 6},
    LocaleLanguage{"ru", "", 6},
    LocaleLanguage{"es", "*", 3},
    LocaleLanguage{"ja", "JP", 7},
    LocaleLanguage{"ja", "", 7},
    LocaleLanguage{"zh", "CN", 10},
    LocaleLanguage{"cs", "CZ", 11},
    LocaleLanguage{"cs", "", 11},
    LocaleLanguage{"sl", "SI", 12},
    LocaleLanguage{"sl", "", 12},
    LocaleLanguage{"vi", "VN", 13},
    LocaleLanguage{"vi", "", 13},
    LocaleLanguage{"hu", "HU", 14},
    LocaleLanguage{"hu", "", 14},
    LocaleLanguage{"tr", "TR", 15},
    LocaleLanguage{"tr", "", 15},
};

std::string Lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string Raised(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace

int LanguageCodeForLocale(std::string_view locale)
{
    // Drops the codeset and modifier: "pt_BR.UTF-8@euro" becomes "pt_BR".
    locale = locale.substr(0, locale.find_first_of(".@"));
    // Either '_' or '-' separates the parts, so "pt-BR" matches as "pt_BR" does.
    const size_t separator = locale.find_first_of("_-");
    const std::string language = Lowered(locale.substr(0, separator));
    // With no separator the territory is empty, so "de" alone matches the row de with an empty
    // territory and gets 4.
    const std::string territory =
        separator == std::string_view::npos ? std::string() : Raised(locale.substr(separator + 1));
    for (const LocaleLanguage& entry : kLocaleLanguages) {
        // The first matching row wins. "zh_CN" finds no earlier zh row and gets 10, and "es"
        // matches its "*" row with or without a territory. "de_CH" matches no row and falls to
        // English.
        if (entry.language == language && (entry.territory == territory || entry.territory == "*")) {
            return entry.code;
        }
    }
    return kEnglishLanguageCode;
}

int ChooseLanguageFromUi()
{
    return LanguageCodeForLocale(UserMessagesLocale());
}
