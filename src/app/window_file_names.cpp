/*
 * Turns a window title into a file stem and joins it with the runtime folder and a suffix to give
 * the socket and lock paths. WindowFileStem tries the escaped UTF-8 stem first and falls back to
 * the hashed stem when escaping fails or the socket path would pass kMaxLocalSocketPathBytes.
 * PathIn then checks the whole path once more, because even the hashed stem may not fit a long
 * folder. Both paths of a title in one folder share one stem, and the length is measured against
 * the socket suffix in both places.
 */
#include "app/window_file_names.h"

#include <optional>

#include "comm/sha1.h"
#include "comm/utf8.h"
#include "platform/local_stream.h"
#include "platform/runtime_folder.h"

namespace {

constexpr char kEscapeMark = '%';
constexpr std::string_view kEmptyTitleStem = "%";
// 'h' is no hexadecimal digit, so no escaped title starts like a hashed one.
constexpr std::string_view kHashedStemMark = "%h";
constexpr size_t kHashedStemDigestBytes = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool NeedsEscape(char32_t codePoint, bool first)
{
    // C0 controls, DEL and the C1 range 0x80–0x9F. Every code point escaped here is at most 0xFF,
    // so two hex digits always hold it.
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    // first is true only while the stem is still empty, so only a leading '.' is escaped: ".."
    // becomes "%2E.", and no stem can be "." or "..".
    return control || codePoint == U'/' || codePoint == U'%' || (first && codePoint == U'.');
}

void AppendHexByte(std::string& out, unsigned value)
{
    out += kHexDigits[(value >> 4) & 0xF];
    out += kHexDigits[value & 0xF];
}

// None for a title that holds half a surrogate pair: it has no UTF-8 form to keep it apart
// from other titles.
std::optional<std::string> EscapedStem(std::u16string_view title)
{
    if (title.empty()) {
        return std::string(kEmptyTitleStem);
    }
    std::string stem;
    for (size_t i = 0; i < title.size(); ++i) {
        char32_t codePoint = title[i];
        // A high surrogate followed by a low one is joined into one code point and the low unit is
        // skipped. For example, U+D83D U+DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (IsHighSurrogate(title[i]) && i + 1 < title.size() && IsLowSurrogate(title[i + 1])) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (title[i + 1] - 0xDC00);
            ++i;
        } else if (IsSurrogate(codePoint)) {
            return std::nullopt;
        }
        if (NeedsEscape(codePoint, stem.empty())) {
            stem += kEscapeMark;
            AppendHexByte(stem, static_cast<unsigned>(codePoint));
            continue;
        }
        char bytes[kMaxUtf8Bytes];
        stem.append(bytes, EncodeUtf8(codePoint, bytes));
    }
    return stem;
}

std::string HashedStem(std::u16string_view title)
{
    Sha1 hash;
    for (const char16_t unit : title) {
        // Each unit is hashed low byte first, so the digest depends on the UTF-16 units and not on
        // the host's byte order.
        const uint8_t bytes[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
        hash.Update(bytes, sizeof(bytes));
    }
    const auto digest = hash.Final();
    std::string stem(kHashedStemMark);
    // Only the first 16 digest bytes are kept, giving a stem of 2 + 32 = 34 characters.
    for (size_t i = 0; i < kHashedStemDigestBytes; ++i) {
        AppendHexByte(stem, digest[i]);
    }
    return stem;
}

std::string PathIn(const std::string& folder, std::u16string_view title, std::string_view suffix)
{
    if (folder.empty()) {
        return {};
    }
    const std::string stem = WindowFileStem(title, folder.size());
    // This is checked with the socket suffix even for the lock path, so both paths of a title get
    // the same stem and the same answer.
    if (folder.size() + stem.size() + kWindowSocketSuffix.size() > kMaxLocalSocketPathBytes) {
        return {};
    }
    return folder + stem + std::string(suffix);
}

}  // namespace

std::string WindowFileStem(std::u16string_view title, size_t folderBytes)
{
    const size_t socketPathBytes = folderBytes + kWindowSocketSuffix.size();
    const auto escaped = EscapedStem(title);
    // The escaped stem is kept only while folder, suffix and stem together fit the local socket
    // limit; otherwise the title gets the fixed-length hashed stem.
    if (escaped && socketPathBytes + escaped->size() <= kMaxLocalSocketPathBytes) {
        return *escaped;
    }
    return HashedStem(title);
}

std::string WindowSocketPathIn(const std::string& folder, std::u16string_view title)
{
    return PathIn(folder, title, kWindowSocketSuffix);
}

std::string InstanceLockPathIn(const std::string& folder, std::u16string_view title)
{
    return PathIn(folder, title, kInstanceLockSuffix);
}

std::string WindowSocketPath(std::u16string_view title)
{
    return WindowSocketPathIn(PrivateRuntimeFolder(), title);
}

std::string InstanceLockPath(std::u16string_view title)
{
    return InstanceLockPathIn(PrivateRuntimeFolder(), title);
}
