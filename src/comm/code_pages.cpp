#include "comm/code_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "comm/utf8.h"

namespace {

constexpr int kNoLimitAtOrBelow = 8;
constexpr int kGbkNoLimit = -1;
constexpr size_t kUtf8ToGbkMaxChars = kUtf8ToGbkOutSize - 1;
constexpr std::string_view kEllipsis = "...";

enum class Encoding { kAnsi, kGbk, kUtf8 };

template <typename Unit> void AppendTruncatedUnits(Unit* dest, size_t destSize, const Unit* text)
{
    if (dest == nullptr || destSize == 0) {
        return;
    }
    size_t length = 0;
    while (length < destSize && dest[length] != 0) {
        ++length;
    }
    if (length >= destSize) {
        return;
    }
    const size_t textLength = text == nullptr ? 0 : std::char_traits<Unit>::length(text);
    if (length + textLength < destSize) {
        std::copy_n(text, textLength, dest + length);
        dest[length + textLength] = 0;
        dest[destSize - 1] = 0;
        return;
    }
    std::copy_n(text, destSize - 1 - length, dest + length);
    // The last four positions show the cut; a smaller array shows as much of it as fits.
    const size_t markerStart = destSize - std::min(destSize, kEllipsis.size() + 1);
    for (size_t i = markerStart; i + 1 < destSize; ++i) {
        dest[i] = '.';
    }
    dest[destSize - 1] = 0;
}

std::optional<std::u16string> DecodeToWide(Encoding encoding, std::string_view bytes)
{
    switch (encoding) {
    case Encoding::kUtf8:
        return Utf8ToUtf16(bytes);
    case Encoding::kGbk:
        return ConvertToUtf16(CodePage::kGbk, bytes);
    case Encoding::kAnsi:
        break;
    }
    return ConvertToUtf16(CodePage::kAnsi, bytes);
}

std::optional<std::string> EncodeFromWide(Encoding encoding, std::u16string_view text)
{
    switch (encoding) {
    case Encoding::kUtf8:
        return Utf16ToUtf8(text);
    case Encoding::kGbk:
        return ConvertFromUtf16(CodePage::kGbk, text);
    case Encoding::kAnsi:
        break;
    }
    return ConvertFromUtf16(CodePage::kAnsi, text);
}

// A cut result must not end in half a character: the bytes of a split multi-byte
// character or the high half of a surrogate pair would reach devices as invalid text.
size_t CharacterBoundaryAtOrBefore(Encoding encoding, std::string_view bytes, size_t position)
{
    if (encoding == Encoding::kUtf8) {
        while (position > 0 && position < bytes.size() &&
               (static_cast<unsigned char>(bytes[position]) & 0xC0) == 0x80) {
            --position;
        }
        return position;
    }
    if (encoding == Encoding::kGbk) {
        size_t boundary = 0;
        while (boundary < position) {
            const auto byte = static_cast<unsigned char>(bytes[boundary]);
            const size_t width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
            if (boundary + width > position) {
                break;
            }
            boundary += width;
        }
        return boundary;
    }
    return position;
}

size_t CharacterBoundaryAtOrBefore(std::u16string_view text, size_t position)
{
    if (position > 0 && position < text.size() && text[position - 1] >= 0xD800 && text[position - 1] <= 0xDBFF) {
        return position - 1;
    }
    return position;
}

// The converted text goes into out whole when it fits; otherwise it is cut at a character
// boundary and ends in "...".
template <typename Unit>
void StoreConverted(Unit* out, size_t outSize, std::basic_string_view<Unit> converted, size_t keepWhenCut)
{
    if (converted.size() < outSize) {
        std::copy(converted.begin(), converted.end(), out);
        out[converted.size()] = 0;
        return;
    }
    std::copy_n(converted.begin(), keepWhenCut, out);
    out[keepWhenCut] = 0;
    const Unit dots[] = {'.', '.', '.', 0};
    AppendTruncated(out, outSize, dots);
}

size_t KeepWhenCut(size_t outSize)
{
    return outSize > kEllipsis.size() ? outSize - 1 - kEllipsis.size() : 0;
}

void StoreBytes(char* out, int outSize, Encoding encoding, std::string_view converted)
{
    const auto size = static_cast<size_t>(outSize);
    const size_t keep = CharacterBoundaryAtOrBefore(encoding, converted, std::min(KeepWhenCut(size), converted.size()));
    StoreConverted(out, size, converted, keep);
}

void StoreWide(char16_t* out, int outChars, std::u16string_view converted)
{
    const auto size = static_cast<size_t>(outChars);
    const size_t keep = CharacterBoundaryAtOrBefore(converted, std::min(KeepWhenCut(size), converted.size()));
    StoreConverted(out, size, converted, keep);
}

// The source length limit: a small limit stands for "no limit".
bool WithinLimit(size_t length, int limit, bool noLimit, bool equalAllowed)
{
    if (noLimit) {
        return true;
    }
    const auto bound = static_cast<size_t>(std::max(limit, 0));
    return equalAllowed ? length <= bound : length < bound;
}

void WideToBytes(char* out, std::u16string_view source, int outSize, Encoding encoding)
{
    if (const auto converted = EncodeFromWide(encoding, source)) {
        StoreBytes(out, outSize, encoding, *converted);
    }
}

void BytesToWide(char16_t* out, std::string_view source, int outChars, Encoding encoding)
{
    if (const auto converted = DecodeToWide(encoding, source)) {
        StoreWide(out, outChars, *converted);
    }
}

bool BeginOutput(char* out, int outSize)
{
    if (out == nullptr || outSize <= 0) {
        return false;
    }
    out[0] = 0;
    return true;
}

bool BeginOutput(char16_t* out, int outChars)
{
    if (out == nullptr || outChars <= 0) {
        return false;
    }
    out[0] = 0;
    return true;
}

void BytesToUtf8ViaWide(char* out, const char* text, int outSize, Encoding encoding)
{
    if (!BeginOutput(out, outSize) || text == nullptr || text[0] == 0) {
        return;
    }
    const auto wide = DecodeToWide(encoding, text);
    if (!wide) {
        return;
    }
    WideToUtf8(out, wide->c_str(), outSize, 0);
}

}  // namespace

void AppendTruncated(char* dest, size_t destSize, const char* text)
{
    AppendTruncatedUnits(dest, destSize, text);
}

void AppendTruncated(char16_t* dest, size_t destSize, const char16_t* text)
{
    AppendTruncatedUnits(dest, destSize, text);
}

size_t WideLength(const char16_t* text)
{
    if (text == nullptr) {
        return 0;
    }
    return std::char_traits<char16_t>::length(text);
}

void WideToAnsi(char* out, const char16_t* text, int outSize, int limit)
{
    if (!BeginOutput(out, outSize) || text == nullptr || text[0] == 0) {
        return;
    }
    const std::u16string_view source(text, WideLength(text));
    if (WithinLimit(source.size(), limit, limit <= kNoLimitAtOrBelow, false)) {
        WideToBytes(out, source, outSize, Encoding::kAnsi);
    }
}

void WideToGbk(char* out, const char16_t* text, int outSize, int limit)
{
    if (!BeginOutput(out, outSize) || text == nullptr || text[0] == 0) {
        return;
    }
    const std::u16string_view source(text, WideLength(text));
    if (WithinLimit(source.size(), limit, limit == kGbkNoLimit, false)) {
        WideToBytes(out, source, outSize, Encoding::kGbk);
    }
}

void WideToUtf8(char* out, const char16_t* text, int outSize, int limit)
{
    if (!BeginOutput(out, outSize) || text == nullptr || text[0] == 0) {
        return;
    }
    const std::u16string_view source(text, WideLength(text));
    if (WithinLimit(source.size(), limit, limit <= kNoLimitAtOrBelow, true)) {
        WideToBytes(out, source, outSize, Encoding::kUtf8);
    }
}

void AnsiToWide(char16_t* out, const char* text, int outChars, int limit)
{
    if (!BeginOutput(out, outChars) || text == nullptr || text[0] == 0) {
        return;
    }
    const std::string_view source(text);
    if (WithinLimit(source.size(), limit, limit <= kNoLimitAtOrBelow, false)) {
        BytesToWide(out, source, outChars, Encoding::kAnsi);
    }
}

void Utf8ToWide(char16_t* out, const char* text, int outChars, int limit)
{
    if (!BeginOutput(out, outChars) || text == nullptr || text[0] == 0) {
        return;
    }
    const std::string_view source(text);
    if (WithinLimit(source.size(), limit, limit <= kNoLimitAtOrBelow, true)) {
        BytesToWide(out, source, outChars, Encoding::kUtf8);
    }
}

void AnsiToUtf8(char* out, const char* text, int outSize)
{
    BytesToUtf8ViaWide(out, text, outSize, Encoding::kAnsi);
}

void GbkToUtf8(char* out, const char* text, int outSize)
{
    BytesToUtf8ViaWide(out, text, outSize, Encoding::kGbk);
}

void Utf8ToGbk(char* out, const char* text)
{
    if (!BeginOutput(out, kUtf8ToGbkOutSize) || text == nullptr || text[0] == 0) {
        return;
    }
    const std::u16string wide = Utf8ToUtf16(text);
    if (wide.size() > kUtf8ToGbkMaxChars) {
        return;
    }
    WideToGbk(out, wide.c_str(), kUtf8ToGbkOutSize, kGbkNoLimit);
}

bool TextToCString(const char* text, std::u16string& outString, bool fromUtf8)
{
    outString.clear();
    if (text == nullptr || text[0] == 0) {
        return false;
    }
    const size_t length = strnlen(text, kTextToStringMaxBytes + 1);
    if (length > kTextToStringMaxBytes) {
        return false;
    }
    auto converted = DecodeToWide(fromUtf8 ? Encoding::kUtf8 : Encoding::kAnsi, std::string_view(text, length));
    if (!converted) {
        return false;
    }
    outString = std::move(*converted);
    return true;
}

std::string ToAnsi(std::u16string_view text)
{
    return ConvertFromUtf16(CodePage::kAnsi, text).value_or(std::string());
}

std::u16string FromAnsi(std::string_view bytes)
{
    return ConvertToUtf16(CodePage::kAnsi, bytes).value_or(std::u16string());
}

std::string ToGbk(std::u16string_view text)
{
    return ConvertFromUtf16(CodePage::kGbk, text).value_or(std::string());
}
