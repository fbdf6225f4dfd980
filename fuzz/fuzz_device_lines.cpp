// The device lines jobs read (scan --json output, or any file a user passes): each line through
// the record, target and heardOn readers. A record read back prints as a line that reads back
// to the same record.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "discovery/store/record_json.h"

namespace {

// Far beyond a device line (about a kilobyte); bounds the time one input takes.
constexpr size_t kMaxInputBytes = 64 * 1024;

void CheckRecordRoundTrip(const std::string& line)
{
    std::string error;
    const auto record = RecordFromJson(line, error);
    if (!record) {
        if (error.empty())
            std::abort();
        return;
    }
    const std::string printed = JsonLine(RecordToJson(*record, true));
    const auto again = RecordFromJson(printed, error);
    if (!again || JsonLine(RecordToJson(*again, true)) != printed)
        std::abort();
}

void CheckLine(const std::string& line)
{
    CheckRecordRoundTrip(line);
    std::string error;
    if (!TargetFromJson(line, error) && error.empty())
        std::abort();
    HeardOnFromJson(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        CheckLine(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    return 0;
}
