/*
 * Checks how an Outcome is turned into readable text: every code from kOk to kTransferFailed must
 * give its own reason, a detail is appended in parentheses, and a subject given through
 * FailureAbout goes into reasons that have a place for one.
 */
#include "app/outcome_text.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Every reason reads differently, so no failure can be mistaken for another (or for OK).
TEST(OutcomeText, EveryCodeHasItsOwnReasonAndTheDetailFollows)
{
    std::set<std::u16string> reasons;
    // Walks the enum by its integer values, so the codes from kOk to kTransferFailed must be
    // contiguous.
    for (int code = static_cast<int>(OutcomeCode::kOk); code <= static_cast<int>(OutcomeCode::kTransferFailed); ++code)
        EXPECT_TRUE(reasons.insert(OutcomeText(Outcome{static_cast<OutcomeCode>(code), ""})).second) << code;
    // A default Outcome reads as OK with no detail.
    EXPECT_EQ(OutcomeText(Outcome{}), u"OK");
    EXPECT_EQ(OutcomeTextUtf8(Failure(OutcomeCode::kTimedOut, "10.77.0.5:80")),
              "The device did not answer in time (10.77.0.5:80)");
}

TEST(OutcomeText, ReasonsNameTheirSubject)
{
    EXPECT_EQ(OutcomeTextUtf8(
                  FailureAbout(OutcomeCode::kNotSupported, "GetNetworkProtocols", "HTTP 500, ActionNotSupported")),
              "The device does not support GetNetworkProtocols (HTTP 500, ActionNotSupported)");
    // With no detail given, the parentheses are left out.
    EXPECT_EQ(OutcomeTextUtf8(FailureAbout(OutcomeCode::kTimedOut, "5 s")), "The device did not answer within 5 s");
    EXPECT_EQ(OutcomeTextUtf8(FailureAbout(OutcomeCode::kConnectFailed, "ignored", "10.77.0.5:80")),
              "The device could not be reached (10.77.0.5:80)")
        << "a reason without a subject form keeps its text";
}

}  // namespace
