/*
 * Checks LookAlikeRefusal. It returns an empty string when a device may be used, and otherwise a
 * refusal text that lists each interface the device was heard on, as its name followed by its
 * local address.
 */
#include "discovery/store/heard_on_conflict.h"

#include <gtest/gtest.h>

namespace {

TEST(LookAlikeRefusal, RefusesADeviceHeardOnSeveralInterfacesUntilOneIsNamed)
{
    const HeardOn lan0{{10, 77, 0, 1}, "lan0"};
    const HeardOn lan1{{10, 78, 0, 1}, "lan1"};
    struct Case {
        const char* what;
        std::optional<HeardOn> heardOn;
        std::vector<HeardOn> also;
        std::vector<std::string> named;
        const char* places;  // in the refusal; nullptr: no refusal
    };
    const Case cases[] = {
        {"heard on one interface", lan0, {}, {}, nullptr},
        {"heard on two", lan0, {lan1}, {}, "lan0 (10.77.0.1), lan1 (10.78.0.1)"},
        {"heard on two, one named", lan0, {lan1}, {"lan1"}, nullptr},
        {"origin unknown, heard elsewhere too", std::nullopt, {lan1}, {}, "on lan1 (10.78.0.1)"},
        {"a damaged note names no interface", lan0, {HeardOn{}}, {}, "lan0 (10.77.0.1), 0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case passes when no refusal was expected and the text is empty, or when the expected
        // places appear anywhere in the refusal. The full text is streamed on failure.
        const std::string refusal = LookAlikeRefusal(c.heardOn, c.also, c.named);
        if (c.places == nullptr)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_NE(refusal.find(c.places), std::string::npos) << refusal;
    }
}

}  // namespace
