/*
 * Tests SplitReplyRecords, which finds records in a datagram by their five-byte magic and passes
 * each one to a callback; Split collects them as strings. Bytes before the first magic are
 * dropped, and a record needs at least one byte after its magic. A magic starts a new record only
 * six or more bytes after the current record's start. A magic with nothing after it still ends the
 * record before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/sq610/sq610_codec.h"

namespace {

std::vector<std::string> Split(const std::string& datagram)
{
    std::vector<std::string> records;
    SplitReplyRecords(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(),
                      [&](const uint8_t* r, size_t n) { records.emplace_back(reinterpret_cast<const char*>(r), n); });
    return records;
}

struct SplitCase {
    const char* what;
    std::string datagram;
    std::vector<std::string> records;
};

TEST(SplitReplyRecords, FindsRecordsByTheirMagic)
{
    const SplitCase cases[] = {
        {"nothing", "", {}},
        {"only the magic", "SQ610", {}},
        {"no magic", "hello world, no records here", {}},
        {"one record", "SQ610\x11\x04\x01\x02\x03\x04", {"SQ610\x11\x04\x01\x02\x03\x04"}},
        {"magic and one byte", "SQ610x", {"SQ610x"}},
        {"garbage before the record", "junkSQ610ab", {"SQ610ab"}},
        {"two records back to back", "SQ610abcSQ610def", {"SQ610abc", "SQ610def"}},
        {"a magic right after the magic is data", "SQ610SQ610xx", {"SQ610SQ610xx"}},
        {"a magic six bytes on starts a record", "SQ610aSQ610b", {"SQ610a", "SQ610b"}},
        {"a magic in the last five bytes ends a record but starts none", "SQ610abcSQ610", {"SQ610abc"}},
        {"three records", "SQ6101SQ6102SQ6103", {"SQ6101", "SQ6102", "SQ6103"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Split(c.datagram), c.records) << c.what;
}

}  // namespace
