// In-place decoding of character references in XML replies.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/character_references.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t before = std::strlen(text.c_str());
    const size_t after = DecodeCharacterReferences(text.data());
    if (after > before || std::strlen(text.c_str()) != after) {
        std::abort();
    }
    // Decoding again must stay within the text as well.
    DecodeCharacterReferences(text.data());
    return 0;
}
