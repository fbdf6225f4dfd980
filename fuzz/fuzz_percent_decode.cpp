// PercentDecode and HexToInt over text from devices' replies and request targets.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/url_text.h"

namespace {

constexpr size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInput) {
        return 0;
    }
    // The first byte picks the output count, so short outputs get their share of inputs.
    const int maxCount = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<char> out(static_cast<size_t>(maxCount) + 1, 'x');
    int count = maxCount;
    const bool produced = PercentDecode(text.c_str(), out.data(), &count);
    if (count < 0 || count > maxCount || produced != (count > 0) || out[static_cast<size_t>(count)] != 0) {
        std::abort();
    }
    HexToInt(text.c_str());

    std::vector<char> escaped(text.size() * 3 + 1);
    EscapeRequestPath(text.c_str(), escaped.data(), escaped.size());
    return 0;
}
