#pragma once
// One INI file held as its lines, read and changed the way the Windows profile functions do:
// section and key names match without regard to case (ASCII letters), the first match wins,
// values lose surrounding blanks and one pair of matching quotes. A change touches only the line
// of its key (or adds lines), so every other section, key, comment, blank line and line ending
// is written back exactly as it was read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_encoding.h"

class IniDocument {
public:
    static IniDocument Parse(std::string_view fileBytes);

    // The value of the first key of that name in the first section of that name holding it.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // Sets the key's value, adding the key (and the section) when missing. Refuses, and leaves
    // the document unchanged, names and values that cannot be stored on one line and read back
    // as the same name: line breaks and NUL anywhere, '=' in a key, a key that would read as a
    // section header or a comment.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;

private:
    struct KeyLine {
        std::string_view key;
        std::string_view value;
        size_t valueStart = 0;  // offset of the value's first byte in the line
    };

    static std::optional<std::string_view> SectionName(std::string_view line);
    static std::optional<KeyLine> ParseKeyLine(std::string_view line);
    std::optional<size_t> FindKeyLine(std::string_view section, std::string_view key) const;
    std::optional<size_t> FindSectionEnd(std::string_view section) const;
    void InsertLine(size_t index, std::string text);
    std::string_view Newline() const;

    std::vector<std::string> m_lines;  // each with its own line ending, if it had one
    IniEncoding m_encoding = IniEncoding::Plain;
};

bool EqualsNoCase(std::string_view a, std::string_view b);
