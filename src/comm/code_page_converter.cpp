// The whole-text conversions of comm/code_pages.h over the C library's iconv.
#include "comm/code_pages.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>

#include "comm/utf8.h"

namespace {

constexpr const char* kAnsiCodePageName = "CP1252";
constexpr const char* kGbkCodePageName = "CP936";
constexpr const char* kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

constexpr char kDefaultByte = '?';
constexpr size_t kChunkBytes = 1024;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

const char* CodePageName(CodePage codePage)
{
    return codePage == CodePage::kAnsi ? kAnsiCodePageName : kGbkCodePageName;
}

// glibc leaves these CP1252 bytes unassigned; Windows maps each to the C1 control of the
// same value, and text from Windows peers may carry them.
bool IsCp1252Hole(uint32_t value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// iconv descriptors keep conversion state, so each thread opens its own, once per code
// page and direction, and keeps it for the thread's lifetime.
class ThreadConverters {
public:
    ThreadConverters() { m_descriptors.fill(kNoConverter); }
    ThreadConverters(const ThreadConverters&) = delete;
    ThreadConverters& operator=(const ThreadConverters&) = delete;
    ~ThreadConverters()
    {
        for (iconv_t descriptor : m_descriptors) {
            if (descriptor != kNoConverter) {
                iconv_close(descriptor);
            }
        }
    }

    iconv_t Get(CodePage codePage, bool toUtf16)
    {
        const size_t index = static_cast<size_t>(codePage) * 2 + (toUtf16 ? 1 : 0);
        iconv_t& descriptor = m_descriptors[index];
        if (descriptor == kNoConverter) {
            const char* name = CodePageName(codePage);
            descriptor = toUtf16 ? iconv_open(kUtf16Name, name) : iconv_open(name, kUtf16Name);
        } else {
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        }
        return descriptor;
    }

private:
    std::array<iconv_t, 4> m_descriptors{};
};

iconv_t Converter(CodePage codePage, bool toUtf16)
{
    thread_local ThreadConverters converters;
    return converters.Get(codePage, toUtf16);
}

char16_t DecodeFallback(CodePage codePage, unsigned char byte)
{
    if (codePage == CodePage::kAnsi && IsCp1252Hole(byte)) {
        return byte;
    }
    return kReplacementCharacter;
}

}  // namespace

std::optional<std::u16string> ConvertToUtf16(CodePage codePage, std::string_view bytes)
{
    iconv_t descriptor = Converter(codePage, true);
    if (descriptor == kNoConverter) {
        return std::nullopt;
    }
    std::u16string result;
    result.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    std::array<char16_t, kChunkBytes / sizeof(char16_t)> chunk;
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(chunk.data());
        size_t outLeft = sizeof(chunk);
        const size_t status = iconv(descriptor, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        result.append(chunk.data(), (sizeof(chunk) - outLeft) / sizeof(char16_t));
        if (status != static_cast<size_t>(-1) || error == E2BIG) {
            continue;
        }
        if (error != EILSEQ && error != EINVAL) {
            return std::nullopt;
        }
        // One undecodable byte at a time, so that the bytes after it decode as usual.
        result.push_back(DecodeFallback(codePage, static_cast<unsigned char>(*in)));
        ++in;
        --inLeft;
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

std::optional<std::string> ConvertFromUtf16(CodePage codePage, std::u16string_view text)
{
    iconv_t descriptor = Converter(codePage, false);
    if (descriptor == kNoConverter) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(text.size() * 2);
    size_t position = 0;
    std::array<char, kChunkBytes> chunk;
    while (position < text.size()) {
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data() + position));
        size_t inLeft = (text.size() - position) * sizeof(char16_t);
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        const size_t status = iconv(descriptor, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        result.append(chunk.data(), chunk.size() - outLeft);
        position = text.size() - inLeft / sizeof(char16_t);
        if (status != static_cast<size_t>(-1) || error == E2BIG) {
            continue;
        }
        if (error != EILSEQ && error != EINVAL) {
            return std::nullopt;
        }
        const char16_t unit = text[position];
        if (codePage == CodePage::kAnsi && IsCp1252Hole(unit)) {
            result.push_back(static_cast<char>(unit));
        } else {
            result.push_back(kDefaultByte);
        }
        const bool pair = IsHighSurrogate(unit) && position + 1 < text.size() && IsLowSurrogate(text[position + 1]);
        position += pair ? 2 : 1;
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = chunk.data();
    size_t outLeft = chunk.size();
    iconv(descriptor, nullptr, nullptr, &out, &outLeft);
    result.append(chunk.data(), chunk.size() - outLeft);
    return result;
}
