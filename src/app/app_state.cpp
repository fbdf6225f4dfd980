/*
 * Keeps the process-wide title, caller id, language code and text table in file-local globals that
 * the getters return and the start-up steps set.
 */
#include "app/app_state.h"

#include <memory>

#include "app/command_line.h"
#include "app/first_start_copy.h"
#include "app/language_choice.h"
#include "app/multi_lang_string.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "comm/utf8.h"

namespace {

std::u16string g_productTitle(settings::kTavrinName.defaultValue);
int g_callerId = 0;
int g_languageCode = kEnglishLanguageCode;
std::unique_ptr<CMultiLangString> g_textTable;

}  // namespace

const std::u16string& ProductTitle()
{
    return g_productTitle;
}

int CallerId()
{
    return g_callerId;
}

int LanguageCode()
{
    return g_languageCode;
}

CMultiLangString* TextTable()
{
    return g_textTable.get();
}

std::u16string CutProductTitle(std::u16string_view name)
{
    return CutUnits(name, kMaxProductTitleChars);
}

void RunStaticConstruction()
{
    RunFirstStartCopy();
    InitProductTitle();
}

void InitProductTitle()
{
    g_productTitle = CutProductTitle(ReadSetting(settings::kTavrinName));
    // The cut title is written back so the stored setting matches what is shown.
    WriteSetting(settings::kTavrinName, g_productTitle);
}

void InitLanguage()
{
    const int code = ReadLanguageSetting();
    // A code outside kFirstLanguageCode to kLastLanguageCode falls back to English.
    g_languageCode = code >= kFirstLanguageCode && code <= kLastLanguageCode ? code : kEnglishLanguageCode;
    // An existing table switches language in place, so pointers already taken from TextTable stay
    // valid.
    if (g_textTable) {
        g_textTable->SetLanguage(g_languageCode);
    } else {
        g_textTable = std::make_unique<CMultiLangString>(g_languageCode);
    }
}

void InitCallerId(std::string_view commandLine)
{
    g_callerId = ParseCallerId(commandLine);
}

void DestroyTextTable()
{
    g_textTable.reset();
}
