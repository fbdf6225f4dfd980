#pragma once
// One text in the user's language: looked up by section and key in the text table, the
// English default when the table has none or is not there.

#include <string>
#include <string_view>

std::u16string LanguageText(std::string_view section, std::string_view key, std::u16string_view englishDefault);
