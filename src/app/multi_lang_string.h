#pragma once
// The text table: every visible text is looked up by section and key in the language file of
// the chosen language, with the English file behind it and the caller's English default behind
// that. Files are read on every lookup; nothing is cached.

#include <cstddef>
#include <string>
#include <string_view>

constexpr int kFirstLanguageCode = 1;
constexpr int kLastLanguageCode = 20;

// Each file read takes at most this many characters of a value.
constexpr size_t kLookupReadChars = 510;

// The only section the override file can change.
inline constexpr std::string_view kOverridableSection = "EventMsg";

// The file of a language code; a code outside 2 to 20 gives the English file.
std::string_view LanguageFileName(int code);

// Arabic and Persian are written from right to left, and their windows are laid out that way.
bool WritesRightToLeft(int code);

class CMultiLangString {
public:
    // Makes sure the data folder exists and selects the language languageCode.
    explicit CMultiLangString(int languageCode);

    // Selects the files for a code; a code outside 2 to 20 selects English (1).
    void SetLanguage(int code);

    // buffer holds the English default of size characters (with its terminating zero) and is
    // overwritten only when a file has the key. A longer text is cut to size - 4 characters
    // followed by "...", and every backslash-n in it becomes CR LF. Returns buffer.
    char16_t* Lookup(std::string_view section, std::string_view key, char16_t* buffer, size_t size) const;

    int CurrentCode() const { return m_currentCode; }
    const std::string& LanguagePath() const { return m_languagePath; }
    const std::string& EnglishPath() const { return m_englishPath; }

private:
    std::string LocateLanguageFile(std::string_view fileName);
    std::u16string ReadValue(const std::string& path, std::string_view section, std::string_view key) const;

    bool m_overrideEnabled = false;
    std::string m_fixedBase;
    std::string m_languagePath;
    std::string m_englishPath;  // empty while the current language is English
    std::string m_programFolder;
    std::string m_overridePath;
    int m_currentCode = -1;
};
