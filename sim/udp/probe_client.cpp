/*
 * Sends one datagram from the sender socket: the discovery request, or the payload given in the
 * options. It then listens on a separate socket, joined to the all-hosts multicast group, until
 * the listen time runs out or stop turns nonzero. Each received datagram is split into reply
 * records. Each record is decoded, printed as a JSON line with the datagram's origin, and counted
 * in a tally. A final summary line gives the totals.
 */
#include "sim/udp/probe_client.h"

#include <nlohmann/json.hpp>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "discovery/sq610/sq610_codec.h"
#include "discovery/store/record_json.h"
#include "sim/core/sim_text.h"
#include "sim/core/udp_socket.h"
#include "sim/udp/reply_planner.h"

namespace {

struct ProbeTally {
    uint64_t datagrams = 0;
    uint64_t records = 0;
    uint64_t dropped = 0;
};

nlohmann::ordered_json Origin(const ReceivedDatagram& d)
{
    nlohmann::ordered_json j;
    j["from"] = EndpointText(d.source);
    j["destination"] = Ipv4ToDotted(d.destination.data());
    return j;
}

// A decoded record is printed with its JSON, and an undecodable one with its position in the
// datagram. A datagram that yields no record at all gets one line with its size and "records": 0.
// With print false, only the tally changes.
void Report(const ReceivedDatagram& d, const uint8_t* bytes, bool print, std::ostream& out, ProbeTally& tally)
{
    ++tally.datagrams;
    size_t index = 0;
    SplitReplyRecords(bytes, d.size, [&](const uint8_t* record, size_t length) {
        DeviceRecord decoded{};
        nlohmann::ordered_json j = Origin(d);
        if (DecodeReplyRecord(record, length, &decoded)) {
            ++tally.records;
            j["record"] = RecordToJson(decoded);
        } else {
            ++tally.dropped;
            j["dropped"] = index;
        }
        ++index;
        if (print)
            out << JsonLine(j) << '\n';
    });
    if (index == 0 && print) {
        nlohmann::ordered_json j = Origin(d);
        j["size"] = d.size;
        j["records"] = 0;
        out << JsonLine(j) << '\n';
    }
}

void Listen(UdpSocket& socket, const ProbeOptions& options, std::ostream& out, const volatile std::sig_atomic_t& stop,
            ProbeTally& tally)
{
    std::vector<uint8_t> buffer(kMaxDatagramSize);
    // Negative times become 0, and times past kMaxListenSeconds are cut to it. The end is fixed
    // once, so a steady stream of datagrams cannot stretch the listen.
    const auto seconds = std::clamp(options.listenSeconds, 0.0, kMaxListenSeconds);
    const auto end =
        SimClock::now() + std::chrono::duration_cast<SimClock::duration>(std::chrono::duration<double>(seconds));
    while (stop == 0) {
        // Rounded up, so a few microseconds left still give a 1 ms wait instead of ending the
        // listen early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SimClock::now()).count();
        if (left <= 0)
            return;
        pollfd fd{socket.Descriptor(), POLLIN, 0};
        // The wait is capped at 200 ms, so a raised stop flag is seen within about that long. A
        // timeout or a poll error just re-checks the clock and the flag.
        if (poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 200))) <= 0)
            continue;
        // Drains every datagram already waiting before polling again.
        while (const auto d = socket.Receive(buffer.data(), buffer.size()))
            Report(*d, buffer.data(), !options.summaryOnly, out, tally);
    }
}

}  // namespace

int RunProbe(const ProbeOptions& options, std::ostream& out, const volatile std::sig_atomic_t& stop, std::string& error)
{
    UdpSocket listener;
    UdpSocket sender;
    if (!listener.Open({}, options.listenPort, error))
        return 1;
    std::string joinError;
    // A failed join is only warned about. Unicast and broadcast replies still reach the listener.
    if (!listener.JoinGroup(kAllHostsGroup, joinError))
        std::cerr << "probe: " << joinError << " (multicast replies may be missed)\n";
    if (!sender.Open(options.from, options.fromPort, error))
        return 1;
    const auto& request = BuildDiscoveryRequest();
    const std::vector<uint8_t> payload = options.payload.value_or(std::vector<uint8_t>(request.begin(), request.end()));
    // Sent with no source override; a failure here ends the probe before any listening.
    if (const int e = sender.Send(payload.data(), payload.size(), {options.to, options.port}, std::nullopt, 0);
        e != 0) {
        error = "send to " + EndpointText({options.to, options.port}) + ": " + std::strerror(e);
        return 1;
    }
    ProbeTally tally;
    Listen(listener, options, out, stop, tally);
    nlohmann::ordered_json summary;
    summary["summary"] = {{"datagrams", tally.datagrams}, {"records", tally.records}, {"dropped", tally.dropped}};
    out << JsonLine(summary) << std::endl;
    return 0;
}
