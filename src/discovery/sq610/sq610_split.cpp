#include <algorithm>

#include "discovery/sq610/sq610_codec.h"

namespace {

// First magic that lies wholly in [from, limit), or nullptr.
const uint8_t* FindMagic(const uint8_t* from, const uint8_t* limit)
{
    if (from >= limit)
        return nullptr;
    const uint8_t* found = std::search(from, limit, kSq610Magic, kSq610Magic + kSq610MagicSize,
                                       [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    return found == limit ? nullptr : found;
}

}  // namespace

void SplitReplyRecords(const uint8_t* data, size_t length, const Sq610RecordVisitor& visitor)
{
    if (data == nullptr || length <= kSq610MagicSize)
        return;
    const uint8_t* end = data + length;
    // A record starts only where at least one byte follows its magic.
    const uint8_t* start = FindMagic(data, end - 1);
    while (start != nullptr) {
        // The next magic counts only past this record's magic and first byte; a magic in
        // the last five bytes still ends this record, though it starts none.
        const uint8_t* next = FindMagic(std::min(start + kSq610MagicSize + 1, end), end);
        visitor(start, static_cast<size_t>((next != nullptr ? next : end) - start));
        if (next == nullptr || next + kSq610MagicSize >= end)
            break;
        start = next;
    }
}
