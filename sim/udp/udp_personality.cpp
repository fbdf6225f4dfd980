/*
 * Runs the devices' side of the SQ610 exchange on one UDP socket. Each wake reads datagrams into
 * one shared buffer and handles each one before the next read overwrites it: the datagram is
 * classified, logged, and then applied as a set command or answered. Answers come from the planner
 * as datagrams with due times. Those already due go out at once; the rest wait in a time-ordered
 * queue that OnDue drains when the time from NextDue arrives. Counters record what was received,
 * sent, dropped or failed.
 */
#include "sim/udp/udp_personality.h"

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "discovery/sq610/sq610_tag.h"
#include "sim/udp/receive_entries.h"
#include "sim/udp/set_command_reader.h"

UdpPersonality::UdpPersonality(std::vector<DeviceProfile>& devices, const UdpSettings& settings, ReceiveLog& log)
    : m_devices(devices), m_settings(settings), m_log(log),
      m_planner(settings.packing, settings.scenario, settings.randomStart), m_buffer(kMaxDatagramSize)
{
}

bool UdpPersonality::Open(std::string& error)
{
    if (!m_socket.Open(m_settings.bindAddress, m_settings.port, error))
        return false;
    return !m_settings.multicastInterface || m_socket.SetMulticastInterface(*m_settings.multicastInterface, error);
}

void UdpPersonality::OnReadable(int, SimClock::time_point now)
{
    // Reads at most kMaxReadsPerWake datagrams and then returns so queued replies can go out; any
    // remaining datagrams wait for the next wake.
    for (int i = 0; i < kMaxReadsPerWake; ++i) {
        const auto datagram = m_socket.Receive(m_buffer.data(), m_buffer.size());
        if (!datagram)
            return;
        Handle(*datagram, now);
    }
}

void UdpPersonality::Handle(const ReceivedDatagram& datagram, SimClock::time_point now)
{
    ++m_counters.received;
    const DatagramKind kind = ClassifyDatagram(m_buffer.data(), datagram.size);
    auto entry = DatagramEntry(datagram, m_buffer.data(), m_settings.port,
                               m_interfaces.Lookup(datagram.interfaceIndex).name, kind);
    // The set is applied before the entry is written so the log line carries its outcome, while
    // the answer is sent after logging.
    if (kind == DatagramKind::Set)
        ApplySet(datagram, entry);
    m_log.Write(entry);
    if (kind == DatagramKind::Request)
        Answer(datagram, now);
}

void UdpPersonality::ApplySet(const ReceivedDatagram& datagram, nlohmann::ordered_json& entry)
{
    ++m_counters.sets;
    const auto command = ReadSetCommand(m_buffer.data(), datagram.size);
    if (!command)
        return;
    entry["set"] = SetCommandEntry(*command);
    const auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const DeviceProfile& d) {
        return d.mac == command->targetMac && d.answersSq610 && !d.left;
    });
    // The MAC is taken before the command is applied, because the command may change it, so the
    // log can show the old value; it is passed only when a device was chosen.
    const MacAddress before = it == m_devices.end() ? MacAddress{} : it->mac;
    const SetResult result = ApplySetCommand(*command, m_devices);
    AddSetResult(entry, result, result.deviceIndex ? &before : nullptr);
}

void UdpPersonality::Answer(const ReceivedDatagram& datagram, SimClock::time_point now)
{
    ++m_counters.requests;
    RequestContext request;
    request.sender = datagram.source;
    request.interfaceIndex = datagram.interfaceIndex;
    request.directedBroadcast = m_interfaces.Lookup(datagram.interfaceIndex).broadcast;
    request.now = now;
    for (OutgoingDatagram& out : m_planner.Plan(m_devices, request)) {
        // Replies with equal due times keep the planner's order, because a multimap adds each new
        // element to the end of its equal range.
        if (out.due <= now) {
            Send(out);
        } else if (m_pending.size() < kMaxPendingDatagrams) {
            const auto due = out.due;
            m_pending.emplace(due, std::move(out));
        } else {
            ++m_counters.queueOverflows;
        }
    }
}

std::optional<SimClock::time_point> UdpPersonality::NextDue() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_pending.begin()->first;
}

void UdpPersonality::OnDue(SimClock::time_point now)
{
    // Sends in due order and erases each entry only after it has been sent.
    while (!m_pending.empty() && m_pending.begin()->first <= now) {
        Send(m_pending.begin()->second);
        m_pending.erase(m_pending.begin());
    }
}

void UdpPersonality::Send(const OutgoingDatagram& datagram)
{
    const int error = m_sender.Send(datagram);
    // Only the first failure is printed, though the counter keeps counting; a failed datagram is
    // not counted as sent.
    if (error != 0) {
        // One line is enough to tell what is wrong; a flood of them would hide it.
        if (m_counters.sendErrors++ == 0)
            std::cerr << "tavrin-devsim: sending to " << EndpointText(datagram.destination)
                      << " failed: " << std::strerror(error) << '\n';
        return;
    }
    // Junk has its own counter and adds no records.
    if (datagram.junk) {
        ++m_counters.junkSent;
        return;
    }
    ++m_counters.datagramsSent;
    m_counters.recordsSent += datagram.records;
}
