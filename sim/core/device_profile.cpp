/*
 * Merges the levels of scenario settings and turns the config's text names into enum values.
 * ApplyTo copies only the fields an override sets onto a scenario. FillFrom fills only this
 * override's empty fields from another, so a device with delayMs 50, filled from a level with
 * delayMs 10 and dropEvery 3, keeps 50 and gains 3. Each text reader returns nothing for text it
 * does not know, instead of a default, so the caller can report the error.
 */
#include "sim/core/device_profile.h"

#include "sim/core/sim_text.h"

namespace {

// A value that is already set keeps it, even when theirs differs.
template <typename T> void Take(std::optional<T>& mine, const std::optional<T>& theirs)
{
    if (!mine)
        mine = theirs;
}

}  // namespace

void ScenarioOverride::ApplyTo(ReplyScenario& scenario) const
{
    // value_or keeps the scenario's current value for every field this override leaves unset.
    scenario.route = route.value_or(scenario.route);
    scenario.delayMs = delayMs.value_or(scenario.delayMs);
    scenario.delayJitterMs = delayJitterMs.value_or(scenario.delayJitterMs);
    scenario.dropProbability = dropProbability.value_or(scenario.dropProbability);
    scenario.dropEvery = dropEvery.value_or(scenario.dropEvery);
    scenario.skipRequests = skipRequests.value_or(scenario.skipRequests);
    scenario.malformed = malformed.value_or(scenario.malformed);
}

void ScenarioOverride::FillFrom(const ScenarioOverride& other)
{
    Take(route, other.route);
    Take(delayMs, other.delayMs);
    Take(delayJitterMs, other.delayJitterMs);
    Take(dropProbability, other.dropProbability);
    Take(dropEvery, other.dropEvery);
    Take(skipRequests, other.skipRequests);
    Take(malformed, other.malformed);
}

const char* NameEncodingText(NameEncoding encoding)
{
    switch (encoding) {
    case NameEncoding::Ansi:
        return "ansi";
    case NameEncoding::Utf16Bom:
        return "utf16";
    case NameEncoding::Utf8Bom:
        return "utf8bom";
    case NameEncoding::Utf8Name:
        return "utf8name";
    }
    // Reached only for a value outside the four enumerators.
    return "ansi";
}

std::optional<NameEncoding> NameEncodingFromText(const std::string& text)
{
    // Goes through NameEncodingText so that both directions share the same four texts; the
    // comparison is exact, so "UTF16" gives nothing.
    for (auto e : {NameEncoding::Ansi, NameEncoding::Utf16Bom, NameEncoding::Utf8Bom, NameEncoding::Utf8Name}) {
        if (text == NameEncodingText(e))
            return e;
    }
    return std::nullopt;
}

std::optional<ReplyRoute> ReplyRouteFromText(const std::string& text)
{
    if (text == "multicast")
        return ReplyRoute::Multicast;
    if (text == "broadcast")
        return ReplyRoute::Broadcast;
    // "directed" is the text for DirectedBroadcast.
    if (text == "directed")
        return ReplyRoute::DirectedBroadcast;
    if (text == "unicast")
        return ReplyRoute::Unicast;
    return std::nullopt;
}

std::optional<Malformation> MalformationFromText(const std::string& text)
{
    if (text == "none")
        return Malformation::None;
    if (text == "garbage")
        return Malformation::Garbage;
    if (text == "truncated")
        return Malformation::Truncated;
    return std::nullopt;
}

std::optional<std::array<uint8_t, 4>> NetworkModeFromText(const std::string& text)
{
    if (text == "static")
        return kReportedStatic;
    if (text == "dhcp")
        return kReportedDhcp;
    if (text == "pppoe")
        return kReportedPppoe;
    // Text that is not one of the three names must decode to exactly four bytes, which are kept in
    // the order they decode; a result of any other length is refused.
    const auto bytes = HexToBytes(text);
    if (!bytes || bytes->size() != 4)
        return std::nullopt;
    return std::array<uint8_t, 4>{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}
