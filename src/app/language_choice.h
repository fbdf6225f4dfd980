#pragma once
// The language code (1 to 20, see multi_lang_string.h) for the user's locale. A locale stands
// for the Windows UI language of the same language and country, and gets the code that language
// gets on Windows; every other locale, and the C locale, gets English (1).

#include <string_view>

constexpr int kEnglishLanguageCode = 1;

// locale as in the environment: language[_TERRITORY][.codeset][@modifier]. A locale without a
// territory stands for its language's primary Windows form (de for de_DE, zh for zh_TW).
int LanguageCodeForLocale(std::string_view locale);

// The code for the locale of the user's messages.
int ChooseLanguageFromUi();
