/*
 * Maps language codes 1 to 20 to their file names and finds each file in a fixed folder order.
 * CMultiLangString keeps the paths for the selected language and for English. Each Lookup reads
 * the override file, then the language file, then the English file, until one has a non-empty
 * value. The constructor sets the override path before SetLanguage picks files, and SetLanguage
 * does nothing when the code maps to the one already selected. A file that is not there reads as
 * empty, so a lookup falls through to the next file or leaves the caller's default.
 */
#include "app/multi_lang_string.h"

#include <algorithm>
#include <array>
#include <limits>

#include "app/profile.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "comm/utf8.h"
#include "platform/file_store.h"
#include "platform/folders.h"

namespace {

// Index 0 is unused so that the code is the index; Hungarian's name is lower-case on purpose,
// the file has always been delivered that way.
constexpr std::array<std::string_view, kLastLanguageCode + 1> kLanguageFiles{
    "",
    "Uicode_eng.bin",
    "Uicode_chi.bin",
    "Uicode_spa.bin",
    "Uicode_ger.bin",
    "Uicode_frn.bin",
    "Uicode_rus.bin",
    "Uicode_jpn.bin",
    "Uicode_por.bin",
    "Uicode_ita.bin",
    "Uicode_sim.bin",
    "Uicode_cz.bin",
    "Uicode_slo.bin",
    "Uicode_viet.bin",
    "uicode_hun.bin",
    "Uicode_trk.bin",
    "Uicode_arb.bin",
    "Uicode_irn.bin",
    "Uicode_bgd.bin",
    "Uicode_den.bin",
    "Uicode_pol.bin",
};

constexpr std::string_view kLanguageSubfolder = "language/";
constexpr std::string_view kOverrideFileName = "Uicode_ReEdit.bin";
constexpr std::u16string_view kEllipsis = u"...";

// The QUILLSetUpPath setting with a slash added at its end when it lacks one, so "/srv/app" gives
// "/srv/app/"; an empty setting gives the program folder instead.
std::string InstallationFolder()
{
    std::string folder = ReadSetting(settings::kQuillSetUpPath);
    if (folder.empty()) {
        return ProgramFolder();
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A text of size characters or more keeps size - 4 of them plus "...": with size 10 and a
// 12-character text, 6 are kept, then three dots, then the zero at 9. Below size 4 not all dots
// fit: size 2 gives one dot, and size 1 gives only the zero.
void CopyCut(const std::u16string& text, char16_t* buffer, size_t size)
{
    if (text.size() < size) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = u'\0';
        return;
    }
    const size_t kept = size >= kEllipsis.size() + 1 ? size - kEllipsis.size() - 1 : 0;
    std::copy_n(text.begin(), kept, buffer);
    const size_t dots = std::min(kEllipsis.size(), size - 1 - kept);
    std::copy_n(kEllipsis.begin(), dots, buffer + kept);
    buffer[kept + dots] = u'\0';
}

// Both sequences are two characters long, so the text keeps its length.
void ExpandLineBreaks(char16_t* buffer)
{
    // The loop also stops when the next character is the zero, so a lone backslash at the end
    // stays; the extra step past a replaced pair starts the next test after the LF.
    for (char16_t* at = buffer; at[0] != u'\0' && at[1] != u'\0'; ++at) {
        if (at[0] == u'\\' && at[1] == u'n') {
            at[0] = u'\r';
            at[1] = u'\n';
            ++at;
        }
    }
}

}  // namespace

std::string_view LanguageFileName(int code)
{
    // Codes 1 and below, and those above 20, all give index 1; index 0 is never returned.
    if (code < 2 || code > kLastLanguageCode) {
        return kLanguageFiles[kFirstLanguageCode];
    }
    return kLanguageFiles[static_cast<size_t>(code)];
}

bool WritesRightToLeft(int code)
{
    constexpr int kArabic = 16;
    constexpr int kPersian = 17;
    return code == kArabic || code == kPersian;
}

CMultiLangString::CMultiLangString(int languageCode)
    : m_overrideEnabled(ReadSetting(settings::kUniReEditOrNot) != 0), m_fixedBase(BootFolder()),
      m_programFolder(ProgramFolder())
{
    const std::string dataFolder = DataFolder();
    CreateFolderChain(dataFolder);
    m_overridePath = dataFolder + std::string(kOverrideFileName);
    SetLanguage(languageCode);
}

// The language folder beside the program, the program folder itself, the boot folder's
// language folder, and last the installation's language folder, taken without a test.
std::string CMultiLangString::LocateLanguageFile(std::string_view fileName)
{
    const std::string name(fileName);
    const std::string besideProgram = m_programFolder + std::string(kLanguageSubfolder) + name;
    if (FileExists(besideProgram)) {
        return besideProgram;
    }
    // Refreshed after the first miss, so the later candidates and later searches use the current
    // program folder.
    m_programFolder = ProgramFolder();
    for (const std::string& candidate :
         {m_programFolder + name, m_fixedBase + std::string(kLanguageSubfolder) + name}) {
        if (FileExists(candidate)) {
            return candidate;
        }
    }
    return InstallationFolder() + std::string(kLanguageSubfolder) + name;
}

void CMultiLangString::SetLanguage(int code)
{
    // Mapped before the comparison: a code such as -1 would otherwise equal the "nothing
    // selected yet" mark and leave the table without files.
    const int selected = code < 2 || code > kLastLanguageCode ? kFirstLanguageCode : code;
    if (selected == m_currentCode) {
        return;
    }
    m_currentCode = selected;
    m_languagePath = LocateLanguageFile(LanguageFileName(m_currentCode));
    // Cleared before the search so that English alone leaves it empty and ReadValue skips the
    // third read.
    m_englishPath.clear();
    if (m_currentCode != kFirstLanguageCode) {
        m_englishPath = LocateLanguageFile(LanguageFileName(kFirstLanguageCode));
    }
}

std::u16string CMultiLangString::ReadValue(const std::string& path, std::string_view section,
                                           std::string_view key) const
{
    if (path.empty()) {
        return {};
    }
    const std::string value = ReadProfileString(path, section, key, "", std::numeric_limits<size_t>::max());
    std::u16string text = Utf8ToUtf16(value);
    // Cut after the UTF-8 conversion, so the limit counts UTF-16 units, not bytes.
    if (text.size() > kLookupReadChars) {
        text.resize(kLookupReadChars);
    }
    return text;
}

char16_t* CMultiLangString::Lookup(std::string_view section, std::string_view key, char16_t* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    std::u16string text;
    if (m_overrideEnabled && section == kOverridableSection) {
        text = ReadValue(m_overridePath, section, key);
    }
    if (text.empty()) {
        text = ReadValue(m_languagePath, section, key);
    }
    if (text.empty()) {
        text = ReadValue(m_englishPath, section, key);
    }
    if (text.empty()) {
        return buffer;
    }
    CopyCut(text, buffer, size);
    ExpandLineBreaks(buffer);
    return buffer;
}
