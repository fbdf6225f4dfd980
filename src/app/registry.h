#pragma once
// Registry-style settings. Values that older installations kept in the registry are read from
// the registry once and then live in the settings file, in a section named after the key path
// ("mirror"). This system has no registry: every first read takes the caller's default and
// writes it into the settings file, and from then on the file alone decides.

#include <cstdint>
#include <string>
#include <string_view>

enum class RegistryRoot : uint32_t {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
};

// Any handle other than the four predefined roots means the current user's root.
RegistryRoot NormalizeRegistryRoot(uint32_t handle);

// Longest registry key path kept, in characters.
constexpr size_t kMaxRegistryKeyPathChars = 259;
// The key path as a settings-file section name, in bytes.
constexpr size_t kMaxRegistrySectionBytes = 1039;
// Value sizes of the mirror reads, in bytes including the terminating zero.
constexpr size_t kMirrorStringReadBytes = 2048;
constexpr size_t kMirrorNumberReadBytes = 128;
// Longest registry string value taken, in bytes.
constexpr size_t kMaxRegistryStringBytes = 4096;

// Read-only access to one registry key, opened for a single query and closed again (being
// read-only, closing it never needs a flush). This system has no registry: opening always fails.
class CRegistry2 {
public:
    CRegistry2(RegistryRoot root, std::u16string_view keyPath);
    ~CRegistry2();
    CRegistry2(const CRegistry2&) = delete;
    CRegistry2& operator=(const CRegistry2&) = delete;

    // Result code of the open: 0 when the key is open.
    int Open();
    // Only string-typed values are taken; false leaves out untouched.
    bool QueryString(std::string_view valueName, std::u16string& out);
    bool QueryDword(std::string_view valueName, uint32_t& out);

private:
    RegistryRoot m_root;
    std::u16string m_keyPath;
    bool m_open = false;
};

// Built on the stack for one read or write of one value in a mirror section.
class CRegistry {
public:
    explicit CRegistry(std::u16string_view keyPath, RegistryRoot root = RegistryRoot::CurrentUser);
    virtual ~CRegistry() = default;

    std::u16string ReadString(std::string_view valueName, std::u16string_view defaultText);
    uint32_t ReadDword(std::string_view valueName, uint32_t defaultValue);
    // Stored as UTF-8; false when the settings file could not be written.
    bool WriteString(std::string_view valueName, std::u16string_view text);
    // Stored as a signed decimal number.
    bool WriteDword(std::string_view valueName, uint32_t value);

    int Status() const { return m_status; }
    const std::string& Section() const { return m_section; }

private:
    std::u16string RegistryStringOr(std::string_view valueName, std::u16string_view defaultText);
    uint32_t RegistryDwordOr(std::string_view valueName, uint32_t defaultValue);

    int m_status = 0;
    RegistryRoot m_root;
    std::string m_section;
    std::u16string m_keyPath;
};
