// Recorder names arrive in GBK (the tool's reports, the deep scan's scopes) and are turned into
// the record's UTF-8 name; names typed by the user go the other way. Every fixed-size result is
// NUL-terminated inside its buffer and, where it is UTF-8, whole characters only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/code_pages.h"
#include "comm/utf8.h"

namespace {

// A recorder name on the wire is a few dozen bytes; longer inputs only slow the search.
constexpr size_t kMaxNameBytes = 4096;
// The sizes names are converted into: the record's name field, the deep scan's cut, a tiny one.
constexpr int kOutSizes[] = {40, 39, 9};
// Fills the unused buffer tail, so a missing terminator shows.
constexpr char kFill = '\x7f';

bool IsWholeUtf8(const std::string& text)
{
    return Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

std::string TerminatedWithin(const std::vector<char>& out)
{
    const void* end = std::memchr(out.data(), '\0', out.size());
    if (end == nullptr)
        std::abort();
    return std::string(out.data(), static_cast<const char*>(end));
}

void CheckGbkToUtf8(const std::string& gbk)
{
    for (const int outSize : kOutSizes) {
        std::vector<char> out(static_cast<size_t>(outSize), kFill);
        GbkToUtf8(out.data(), gbk.c_str(), outSize);
        if (!IsWholeUtf8(TerminatedWithin(out)))
            std::abort();
    }
}

void CheckUtf8ToGbk(const std::string& utf8)
{
    std::vector<char> out(kUtf8ToGbkOutSize, kFill);
    Utf8ToGbk(out.data(), utf8.c_str());
    TerminatedWithin(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxNameBytes)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto wide = ConvertToUtf16(CodePage::kGbk, bytes);
    if (wide)
        ToGbk(*wide);
    // The C-string conversions see the name up to its first NUL, as the fixed fields hold it.
    const std::string name(bytes.c_str());
    CheckGbkToUtf8(name);
    CheckUtf8ToGbk(name);
    return 0;
}
