// The recorder search's answers: checked before they count, one per MAC, and counted when left
// out.
#include <gtest/gtest.h>

#include "harlan/search_answers.h"

namespace {

using harlan::Ipv4Octets;
using harlan::SearchAnswer;
using harlan::SearchAnswers;

constexpr uint32_t kRequest = 0x5eed;

std::vector<uint8_t> Answer(const Ipv4Octets& address, uint8_t macEnd, uint32_t request = kRequest)
{
    SearchAnswer answer;
    answer.requestId = request;
    answer.mac = {0x0a, 0x7a, 0x13, 0x50, 0x00, macEnd};
    answer.address = address;
    answer.name = "NVR";
    return *harlan::EncodeSearchAnswer(answer);
}

TEST(SearchAnswers, OnlyAnswersFromTheAddressTheyClaimAndTheFilterPassesCount)
{
    struct Case {
        const char* name;
        Ipv4Octets claimed;
        Ipv4Octets source;
        bool kept;
    };
    const Case cases[] = {
        {"from its own address", {10, 77, 0, 2}, {10, 77, 0, 2}, true},
        {"claims another host", {10, 77, 0, 3}, {10, 77, 0, 2}, false},
        {"claims loopback", {127, 0, 0, 1}, {10, 77, 0, 2}, false},
        {"refused by the filter", {10, 77, 0, 66}, {10, 77, 0, 66}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchAnswers answers(kRequest, 8, [](const Ipv4Octets& a) { return a[3] != 66; });
        answers.Take(Answer(c.claimed, 1), c.source);
        EXPECT_EQ(answers.answers().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(answers.refusedAddresses(), c.kept ? 0u : 1u);
    }
}

// Forged answers that fail the checks never fill the cap ahead of a real device; repeats of a
// device and answers to another request are neither kept again nor counted as left out.
TEST(SearchAnswers, TheCapCountsOnlyDistinctCheckedDevices)
{
    SearchAnswers answers(kRequest, 2);
    const Ipv4Octets forger{10, 77, 9, 9};
    for (int i = 0; i < 1100; ++i)
        answers.Take(Answer({10, 77, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}, 7), forger);
    answers.Take(Answer({10, 77, 0, 2}, 1), {10, 77, 0, 2});
    answers.Take(Answer({10, 77, 0, 2}, 1), {10, 77, 0, 2});
    answers.Take(Answer({10, 77, 0, 3}, 2, kRequest + 1), {10, 77, 0, 3});
    answers.Take(Answer({10, 77, 0, 3}, 2), {10, 77, 0, 3});
    answers.Take(Answer({10, 77, 0, 4}, 3), {10, 77, 0, 4});
    ASSERT_EQ(answers.answers().size(), 2u);
    EXPECT_EQ(answers.answers()[0].address, (Ipv4Octets{10, 77, 0, 2}));
    EXPECT_EQ(answers.answers()[1].address, (Ipv4Octets{10, 77, 0, 3}));
    EXPECT_EQ(answers.refusedAddresses(), 1100u);
    EXPECT_EQ(answers.overCap(), 1u);
}

}  // namespace
