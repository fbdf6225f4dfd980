#pragma once
// The locale the user chose for program messages.

#include <string>

// Longest locale name taken from the environment; longer values are ignored.
constexpr size_t kMaxLocaleNameBytes = 255;

// The first non-empty of LC_ALL, LC_MESSAGES and LANG, as the C library ranks them for
// messages; empty when none is set.
std::string UserMessagesLocale();

// The first non-empty of LC_ALL, LC_TIME and LANG, as the C library ranks them for dates and
// times (the locale whose region names the time-zone area); empty when none is set.
std::string UserTimeLocale();
