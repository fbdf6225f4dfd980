/*
 * Wraps the text table's lookup so callers get a string back: the English default goes into a
 * zero-filled buffer, and the table overwrites it only when a file has the key.
 */
#include "app/language_text.h"

#include <algorithm>
#include <vector>

#include "app/app_state.h"
#include "app/multi_lang_string.h"

namespace {

// Longest text a window shows; the table cuts longer ones.
constexpr size_t kLanguageTextChars = 512;

}  // namespace

std::u16string LanguageText(std::string_view section, std::string_view key, std::u16string_view englishDefault)
{
    CMultiLangString* table = TextTable();
    if (table == nullptr)
        return std::u16string(englishDefault);
    std::vector<char16_t> buffer(kLanguageTextChars, u'\0');
    // Leaves the last element zero, so a 600-character default keeps its first 511 and still ends.
    const size_t n = std::min(englishDefault.size(), kLanguageTextChars - 1);
    std::copy_n(englishDefault.begin(), n, buffer.begin());
    table->Lookup(section, key, buffer.data(), buffer.size());
    return std::u16string(buffer.data());
}
