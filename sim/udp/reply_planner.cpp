/*
 * Turns one request into datagrams. Plan takes each device that answers and skips those Drops
 * rules out. It gives each record a due time from Delay, a destination from the scenario's route
 * and bytes from the encoder. Pack sorts the records and merges them into datagrams, and
 * AppendJunk adds the junk burst after the good replies. The per-device reply counts and the
 * random engine last across requests, so skip and drop patterns carry on from one request to the
 * next.
 */
#include "sim/udp/reply_planner.h"

#include <algorithm>

#include "sim/udp/sq610_reply_encoder.h"

struct ReplyPlanner::PlannedRecord {
    SimClock::time_point due;
    Endpoint destination;
    std::optional<Ipv4Bytes> source;
    std::vector<uint8_t> bytes;
    bool standsAlone = false;  // garbage is never packed with records
};

Endpoint ReplyDestination(ReplyRoute route, const RequestContext& request)
{
    switch (route) {
    case ReplyRoute::Multicast:
        return {kAllHostsGroup, kReplyPort};
    case ReplyRoute::Broadcast:
        return {kLimitedBroadcast, kReplyPort};
    case ReplyRoute::DirectedBroadcast:
        // A zero directed-broadcast address means the interface's was unknown, so the reply falls
        // back to the limited broadcast.
        if (request.directedBroadcast != Ipv4Bytes{})
            return {request.directedBroadcast, kReplyPort};
        return {kLimitedBroadcast, kReplyPort};
    case ReplyRoute::Unicast:
        return {request.sender.address, kReplyPort};
    }
    return {kAllHostsGroup, kReplyPort};
}

ReplyPlanner::ReplyPlanner(PackingSettings packing, ReplyScenario base, uint32_t randomStart)
    : m_packing(packing), m_base(base), m_random(randomStart)
{
    // A setting of 0 becomes 1, one record per datagram. Anything above kMaxRecordsPerDatagram is
    // cut to it.
    m_packing.recordsPerDatagram = std::clamp<uint32_t>(m_packing.recordsPerDatagram, 1, kMaxRecordsPerDatagram);
}

bool ReplyPlanner::Drops(size_t deviceIndex, const ReplyScenario& scenario)
{
    // Counts every request the device is considered for, dropped or not, starting at 1. With
    // skipRequests 2 and dropEvery 3, requests 1 and 2 are skipped, 3 and 6 are dropped, and 4 and
    // 5 are answered.
    const uint32_t count = ++m_replyCounts[deviceIndex];
    if (count <= scenario.skipRequests)
        return true;
    if (scenario.dropEvery != 0 && count % scenario.dropEvery == 0)
        return true;
    if (scenario.dropProbability <= 0.0)
        return false;
    // Reached only with a positive probability, so the engine is not advanced for scenarios that
    // never drop at random.
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < scenario.dropProbability;
}

SimClock::duration ReplyPlanner::Delay(const ReplyScenario& scenario)
{
    uint32_t ms = scenario.delayMs;
    if (scenario.delayJitterMs != 0)
        ms += std::uniform_int_distribution<uint32_t>(0, scenario.delayJitterMs)(m_random);
    return std::chrono::milliseconds(ms);
}

std::vector<OutgoingDatagram> ReplyPlanner::Plan(const std::vector<DeviceProfile>& devices,
                                                 const RequestContext& request)
{
    // Sizes the count table to the device list so Drops can index it by device position.
    m_replyCounts.resize(devices.size(), 0);
    std::vector<PlannedRecord> records;
    for (size_t i = 0; i < devices.size(); ++i) {
        // Devices that do not answer SQ610, that have left, or recorders not told to answer are
        // passed over before Drops, so their reply count does not move.
        if (!devices[i].answersSq610 || devices[i].left || (devices[i].recorder && !devices[i].recorder->answersSq610))
            continue;
        ReplyScenario scenario = m_base;
        // The base scenario with this device's override laid on top decides every choice below.
        devices[i].scenarioOverride.ApplyTo(scenario);
        if (Drops(i, scenario))
            continue;
        PlannedRecord r;
        r.due = request.now + Delay(scenario);
        r.destination = ReplyDestination(scenario.route, request);
        r.source = devices[i].ipv4Address;
        switch (scenario.malformed) {
        case Malformation::None:
            r.bytes = EncodeReplyRecord(devices[i]);
            break;
        case Malformation::Truncated:
            r.bytes = TruncateRecord(EncodeReplyRecord(devices[i]));
            break;
        case Malformation::Garbage:
            r.bytes = GarbageDatagram();
            // Marked so that Pack never merges garbage with records.
            r.standsAlone = true;
            break;
        }
        records.push_back(std::move(r));
    }
    std::vector<OutgoingDatagram> out = Pack(records, request);
    AppendJunk(out, request);
    return out;
}

void ReplyPlanner::AppendJunk(std::vector<OutgoingDatagram>& out, const RequestContext& request)
{
    // The good replies go first: the junk follows the last of them, paced like them.
    const SimClock::time_point start = out.empty() ? request.now : out.back().due;
    // Junk datagram i falls due at start + pace × (i + 1). With pace 0, all of them share the last
    // good reply's due time but still follow it in the list.
    const auto pace = std::chrono::microseconds(m_packing.paceMicros);
    const Endpoint destination = ReplyDestination(m_base.route, request);
    for (uint32_t i = 0; i < m_packing.junkDatagrams; ++i) {
        OutgoingDatagram d;
        d.due = start + pace * static_cast<int64_t>(i + 1);
        d.destination = destination;
        d.interfaceIndex = request.interfaceIndex;
        // Each junk datagram gets a fresh draw from the engine.
        d.bytes = JunkDatagram(i, m_packing.junkRecords, m_random(), m_packing.junkDistinctMacs);
        d.records = JunkRecordsIn(i, m_packing.junkRecords);
        d.junk = true;
        out.push_back(std::move(d));
    }
}

std::vector<OutgoingDatagram> ReplyPlanner::Pack(std::vector<PlannedRecord>& records,
                                                 const RequestContext& request) const
{
    // Sorted by due time, with ties broken by destination. The sort is stable, so otherwise
    // devices keep their list order. Records due at one moment for one destination end up next to
    // each other, where they can share a datagram.
    std::stable_sort(records.begin(), records.end(), [](const PlannedRecord& a, const PlannedRecord& b) {
        return a.due != b.due ? a.due < b.due : a.destination < b.destination;
    });
    std::vector<OutgoingDatagram> out;
    bool lastStandsAlone = true;
    for (PlannedRecord& r : records) {
        OutgoingDatagram* last = out.empty() ? nullptr : &out.back();
        // A record joins the previous datagram only when neither is garbage, both fall due
        // together and go to the same destination, and the datagram still has room by record count
        // and within kMaxReplyDatagram bytes. A merged datagram keeps the source address of its
        // first record.
        const bool joins = last != nullptr && !r.standsAlone && !lastStandsAlone && last->due == r.due &&
                           last->destination == r.destination && last->records < m_packing.recordsPerDatagram &&
                           last->bytes.size() + r.bytes.size() <= kMaxReplyDatagram;
        if (joins) {
            last->bytes.insert(last->bytes.end(), r.bytes.begin(), r.bytes.end());
            ++last->records;
        } else {
            out.push_back(
                {r.due, r.destination, r.source, request.interfaceIndex, std::move(r.bytes), r.standsAlone ? 0u : 1u});
        }
        lastStandsAlone = r.standsAlone;
    }
    const auto pace = std::chrono::microseconds(m_packing.paceMicros);
    // Pacing is applied after packing, pushing datagram i back by i × pace. For example,
    // paceMicros 500 moves the third datagram 1 ms past its due time.
    for (size_t i = 0; i < out.size(); ++i)
        out[i].due += pace * static_cast<int64_t>(i);
    return out;
}
