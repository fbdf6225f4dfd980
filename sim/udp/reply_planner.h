#pragma once
// Decides, for one received request, which devices answer, when, to where and packed how.
// No I/O: the personality sends what the plan says when it is due.

#include <cstdint>
#include <random>
#include <vector>

#include "sim/core/device_profile.h"
#include "sim/core/outgoing_datagram.h"

constexpr uint16_t kReplyPort = 8864;
constexpr Ipv4Bytes kAllHostsGroup{224, 0, 0, 1};
constexpr Ipv4Bytes kLimitedBroadcast{255, 255, 255, 255};
// Room for several records in one datagram: an IPv4 UDP payload is at most this long.
constexpr size_t kMaxReplyDatagram = 65507;
constexpr uint32_t kMaxRecordsPerDatagram = 200;
constexpr uint32_t kDefaultJunkRecords = 300;
constexpr uint32_t kMaxJunkRecords = 3000;  // records of 20 bytes: a packed datagram stays under 64 KiB
constexpr uint32_t kMaxJunkDatagrams = 100000;

struct RequestContext {
    Endpoint sender;
    Ipv4Bytes directedBroadcast{};  // of the interface the request came in on; zero if unknown
    int interfaceIndex = 0;
    SimClock::time_point now{};
};

// Knobs that concern the whole reply burst rather than one device.
struct PackingSettings {
    uint32_t recordsPerDatagram = 1;
    uint32_t paceMicros = 0;  // gap between consecutive datagrams; 0 sends as fast as possible
    // A LAN that sends junk: after each request's good replies, this many broken, oversized
    // or packed datagrams (sq610_reply_encoder's JunkDatagram), the packed ones with
    // junkRecords records each.
    uint32_t junkDatagrams = 0;
    uint32_t junkRecords = kDefaultJunkRecords;
    // The packed records forge a device each (MACs of their own) rather than repeat one.
    bool junkDistinctMacs = false;
};

class ReplyPlanner {
public:
    ReplyPlanner(PackingSettings packing, ReplyScenario base, uint32_t randomStart);

    // Datagrams in the order they fall due.
    std::vector<OutgoingDatagram> Plan(const std::vector<DeviceProfile>& devices, const RequestContext& request);

    const ReplyScenario& BaseScenario() const { return m_base; }

private:
    struct PlannedRecord;

    bool Drops(size_t deviceIndex, const ReplyScenario& scenario);
    SimClock::duration Delay(const ReplyScenario& scenario);
    std::vector<OutgoingDatagram> Pack(std::vector<PlannedRecord>& records, const RequestContext& request) const;
    void AppendJunk(std::vector<OutgoingDatagram>& out, const RequestContext& request);

    PackingSettings m_packing;
    ReplyScenario m_base;
    std::mt19937 m_random;
    std::vector<uint32_t> m_replyCounts;  // per device, for dropEvery
};

Endpoint ReplyDestination(ReplyRoute route, const RequestContext& request);
