/*
 * Holds an INI file as decoded lines that keep their own endings, and reads and edits it by
 * scanning those lines. Parse decodes the bytes with DecodeIniBytes and remembers the encoding,
 * which Serialize uses to encode the joined lines again. Find and Set both go through FindKeyLine
 * and ParseKeyLine, so a value Set writes is read back by Find under the same rules. Set replaces
 * only the value part of an existing line, or inserts new lines through InsertLine.
 */
#include "app/ini_document.h"

#include <algorithm>

namespace {

// No '\n' here: Trim keeps a line's final newline, and callers that need it gone use
// WithoutLineEnding.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string_view WithoutLineEnding(std::string_view line)
{
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view StripQuotes(std::string_view value)
{
    // Only one pair, and only when both ends hold the same quote character: "\"x\"" gives x,
    // "'x\"" stays as it is, and "\"\"" gives an empty value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasLineBreakOrNul(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
    // end at the NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names are read back trimmed, so a name with outer blanks could never be found again.
bool IsStorableName(std::string_view name)
{
    return !name.empty() && Trim(name) == name && !HasLineBreakOrNul(name);
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Only ASCII letters fold; other bytes, UTF-8 included, must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

IniDocument IniDocument::Parse(std::string_view fileBytes)
{
    IniDocument document;
    DecodedIniText decoded = DecodeIniBytes(fileBytes);
    document.m_encoding = decoded.encoding;
    std::string_view rest(decoded.text);
    while (!rest.empty()) {
        // Each line keeps its '\n'; a last line without one is kept as it is, and empty text gives
        // no lines.
        const size_t end = rest.find('\n');
        const size_t length = end == std::string_view::npos ? rest.size() : end + 1;
        document.m_lines.emplace_back(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return document;
}

// A header's name runs to the line's last ']', so a name holding ']' reads back whole.
std::optional<std::string_view> IniDocument::SectionName(std::string_view line)
{
    const std::string_view text = Trim(line);
    if (!text.starts_with('[')) {
        return std::nullopt;
    }
    // The trimmed text may still end in '\n', since kBlanks has no newline; rfind finds the
    // bracket before it, and anything after the last ']' is ignored.
    const size_t close = text.rfind(']');
    // A line such as "[abc" without ']' is no header, and ParseKeyLine refuses it too, so it
    // counts as neither.
    if (close == std::string_view::npos || close == 0) {
        return std::nullopt;
    }
    return Trim(text.substr(1, close - 1));
}

std::optional<IniDocument::KeyLine> IniDocument::ParseKeyLine(std::string_view line)
{
    const std::string_view content = WithoutLineEnding(line);
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') {
        return std::nullopt;
    }
    // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c".
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    KeyLine parsed;
    parsed.key = Trim(content.substr(0, equals));
    if (parsed.key.empty()) {
        return std::nullopt;
    }
    // valueStart is the first non-blank after '=' in the unstripped line, so it points at an
    // opening quote. When nothing follows, it is the end of the content, just before the line
    // ending.
    const size_t afterEquals = content.find_first_not_of(kBlanks, equals + 1);
    parsed.valueStart = afterEquals == std::string_view::npos ? content.size() : afterEquals;
    parsed.value = StripQuotes(Trim(content.substr(equals + 1)));
    return parsed;
}

std::optional<size_t> IniDocument::FindKeyLine(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto name = SectionName(m_lines[i])) {
            // Every header resets the flag, so a later section of the same name is searched again;
            // the first matching key across all of them wins.
            inSection = EqualsNoCase(*name, section);
            continue;
        }
        if (!inSection) {
            continue;
        }
        const auto parsed = ParseKeyLine(m_lines[i]);
        if (parsed && EqualsNoCase(parsed->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

// Where a new key of the first section of that name goes: after its last key line, or right
// after its header when it has none, so comments that lead into the next section stay there.
std::optional<size_t> IniDocument::FindSectionEnd(std::string_view section) const
{
    std::optional<size_t> insertAt;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto name = SectionName(m_lines[i])) {
            // The scan stops at the next header after the first matching section, so later
            // sections of that name never get the new key.
            if (insertAt) {
                break;
            }
            if (EqualsNoCase(*name, section)) {
                insertAt = i + 1;
            }
        } else if (insertAt && ParseKeyLine(m_lines[i])) {
            insertAt = i + 1;
        }
    }
    return insertAt;
}

std::optional<std::string_view> IniDocument::Find(std::string_view section, std::string_view key) const
{
    const auto index = FindKeyLine(section, key);
    if (!index) {
        return std::nullopt;
    }
    // Parsing again cannot fail here, since FindKeyLine returns only lines that parsed as keys.
    return ParseKeyLine(m_lines[*index])->value;
}

std::string_view IniDocument::Newline() const
{
    // The first line with an ending decides; a document with no ending at all gets "\n".
    for (const std::string& line : m_lines) {
        if (line.ends_with("\r\n")) {
            return "\r\n";
        }
        if (line.ends_with('\n')) {
            return "\n";
        }
    }
    return "\n";
}

void IniDocument::InsertLine(size_t index, std::string text)
{
    const std::string_view newline = Newline();
    // A last line without an ending gets one first, so the inserted line does not join it.
    if (index > 0 && !m_lines[index - 1].ends_with('\n')) {
        m_lines[index - 1] += newline;
    }
    text += newline;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(text));
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    // key.front() is read only after IsStorableName refused an empty key. All checks come before
    // any change, so a refusal leaves the lines untouched.
    if (!IsStorableName(section) || !IsStorableName(key) || HasLineBreakOrNul(value) ||
        key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[') {
        return false;
    }
    if (const auto index = FindKeyLine(section, key)) {
        std::string& line = m_lines[*index];
        const std::string_view content = WithoutLineEnding(line);
        const std::string ending = line.substr(content.size());
        // Everything up to valueStart stays (key, spacing, '=' and blanks, but not a quote), and
        // the old line ending is appended again. For example "Port = 80\r\n" set to 81 gives "Port
        // = 81\r\n".
        line = std::string(line.substr(0, ParseKeyLine(line)->valueStart)) + std::string(value) + ending;
        return true;
    }
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    if (const auto end = FindSectionEnd(section)) {
        InsertLine(*end, keyLine);
        return true;
    }
    // A missing section is added at the end of the file, its header followed by the key.
    InsertLine(m_lines.size(), "[" + std::string(section) + "]");
    InsertLine(m_lines.size(), keyLine);
    return true;
}

std::string IniDocument::Serialize() const
{
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
    }
    // Written back in the byte form it was read in.
    return EncodeIniText(text, m_encoding);
}
