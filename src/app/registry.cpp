/*
 * Implements the registry mirror over the settings file. A CRegistry read looks in the mirror
 * section named after the key path, and only when the value is missing does it ask CRegistry2.
 * Here CRegistry2's Open always fails with code 2, so the caller's default is taken and written
 * back into the section. Later reads then find the written value and never reach CRegistry2.
 */
#include "app/registry.h"

#include <string>
#include <vector>

#include "app/profile.h"
#include "app/settings_file_write.h"
#include "app/settings_paths.h"
#include "comm/code_pages.h"

namespace {

// What the registry reports for a key that does not exist; there is none here.
constexpr int kRegistryFileNotFound = 2;

}  // namespace

RegistryRoot NormalizeRegistryRoot(uint32_t handle)
{
    // The handle is cast to the enum only for the switch; 0x80000002 stays LocalMachine, and any
    // other value, such as 5, becomes CurrentUser.
    switch (static_cast<RegistryRoot>(handle)) {
    case RegistryRoot::ClassesRoot:
    case RegistryRoot::CurrentUser:
    case RegistryRoot::LocalMachine:
    case RegistryRoot::Users:
        return static_cast<RegistryRoot>(handle);
    }
    return RegistryRoot::CurrentUser;
}

CRegistry2::CRegistry2(RegistryRoot root, std::u16string_view keyPath)
    : m_root(NormalizeRegistryRoot(static_cast<uint32_t>(root))), m_keyPath(keyPath.substr(0, kMaxRegistryKeyPathChars))
{
}

CRegistry2::~CRegistry2() = default;

int CRegistry2::Open()
{
    m_open = false;
    return kRegistryFileNotFound;
}

bool CRegistry2::QueryString(std::string_view /*valueName*/, std::u16string& /*out*/)
{
    return false;
}

bool CRegistry2::QueryDword(std::string_view /*valueName*/, uint32_t& /*out*/)
{
    return false;
}

CRegistry::CRegistry(std::u16string_view keyPath, RegistryRoot root)
    : m_root(NormalizeRegistryRoot(static_cast<uint32_t>(root))), m_keyPath(keyPath.substr(0, kMaxRegistryKeyPathChars))
{
    std::vector<char> section(kMaxRegistrySectionBytes + 1);
    // The key path is converted into a zeroed buffer one byte longer than the section limit, and
    // m_section takes the result up to its first zero.
    WideToAnsi(section.data(), m_keyPath.c_str(), static_cast<int>(section.size()),
               static_cast<int>(kMaxRegistryKeyPathChars + 1));
    m_section = section.data();
}

std::u16string CRegistry::RegistryStringOr(std::string_view valueName, std::u16string_view defaultText)
{
    std::u16string text(defaultText);
    CRegistry2 key(m_root, m_keyPath);
    m_status = key.Open();
    // A failed open leaves the default; the query decides only after a successful open, and
    // m_status keeps the open's code for Status().
    if (m_status == 0 && !key.QueryString(valueName, text)) {
        text = defaultText;
    }
    return text;
}

uint32_t CRegistry::RegistryDwordOr(std::string_view valueName, uint32_t defaultValue)
{
    uint32_t value = defaultValue;
    CRegistry2 key(m_root, m_keyPath);
    m_status = key.Open();
    if (m_status == 0 && !key.QueryDword(valueName, value)) {
        value = defaultValue;
    }
    return value;
}

std::u16string CRegistry::ReadString(std::string_view valueName, std::u16string_view defaultText)
{
    const std::string stored =
        ReadProfileString(SettingsFilePath(), m_section, valueName, kMissingValue, kMirrorStringReadBytes);
    // kMissingValue is passed as the default, so any stored text, even an empty one, wins over the
    // registry.
    if (!IsMissingValue(stored)) {
        std::u16string text;
        TextToCString(stored.c_str(), text, true);
        return text;
    }
    const std::u16string text = RegistryStringOr(valueName, defaultText);
    WriteString(valueName, text);
    return text;
}

uint32_t CRegistry::ReadDword(std::string_view valueName, uint32_t defaultValue)
{
    const std::string stored =
        ReadProfileString(SettingsFilePath(), m_section, valueName, kMissingValue, kMirrorNumberReadBytes);
    if (!IsMissingValue(stored)) {
        // WriteDword stores the value signed, so 4294967295 is written as "-1", and this cast
        // turns -1 back into 4294967295.
        return static_cast<uint32_t>(ParseLeadingDecimal(stored));
    }
    const uint32_t value = RegistryDwordOr(valueName, defaultValue);
    WriteDword(valueName, value);
    return value;
}

bool CRegistry::WriteString(std::string_view valueName, std::u16string_view text)
{
    std::vector<char> utf8(kMirrorStringReadBytes);
    // The copy of text gives c_str a terminated string, which a string_view need not be.
    const std::u16string terminated(text);
    WideToUtf8(utf8.data(), terminated.c_str(), static_cast<int>(utf8.size()), static_cast<int>(kTextToStringMaxBytes));
    return WriteSettingsFileString(m_section, valueName, utf8.data());
}

bool CRegistry::WriteDword(std::string_view valueName, uint32_t value)
{
    return WriteSettingsFileString(m_section, valueName, std::to_string(static_cast<int32_t>(value)));
}
