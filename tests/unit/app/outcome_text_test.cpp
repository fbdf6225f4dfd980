#include "app/outcome_text.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Every reason reads differently, so no failure can be mistaken for another (or for OK).
TEST(OutcomeText, EveryCodeHasItsOwnReasonAndTheDetailFollows)
{
    std::set<std::u16string> reasons;
    for (int code = static_cast<int>(OutcomeCode::kOk); code <= static_cast<int>(OutcomeCode::kTransferFailed); ++code)
        EXPECT_TRUE(reasons.insert(OutcomeText(Outcome{static_cast<OutcomeCode>(code), ""})).second) << code;
    EXPECT_EQ(OutcomeText(Outcome{}), u"OK");
    EXPECT_EQ(OutcomeTextUtf8(Failure(OutcomeCode::kTimedOut, "10.77.0.5:80")),
              "The device did not answer in time (10.77.0.5:80)");
}

}  // namespace
