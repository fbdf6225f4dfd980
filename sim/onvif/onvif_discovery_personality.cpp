/*
 * Answers WS-Discovery probes on behalf of the simulated devices that have ONVIF enabled.
 * OnReadable takes up to kMaxProbesPerWake datagrams per wake, and Handle parses and logs each
 * one. Answer decides per device whether to answer, drop the answer at random, or build a
 * ProbeMatches through AnswerOf. Answers already due are sent at once, while later ones wait in
 * m_pending, ordered by due time, which the caller's loop reads through NextDue and drains through
 * OnDue. One random engine, seeded from the settings, drives the losses, delays and message UUIDs.
 */
#include "sim/onvif/onvif_discovery_personality.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "discovery/sq610/sq610_tag.h"
#include "sim/core/sim_text.h"
#include "sim/onvif/onvif_receive_entry.h"
#include "sim/onvif/probe_match_builder.h"

// A device that has left, has ONVIF missing or disabled, or does not answer the probe's dialect
// never answers. Otherwise the probe's types must ask for ONVIF, or for a plain device when
// answerDeviceSearch is set.
bool DeviceAnswersProbe(const DeviceProfile& device, const ProbeRequest& probe)
{
    if (device.left || !device.onvif || !device.onvif->enabled || !device.onvif->Answers(probe.dialect))
        return false;
    return AsksForOnvif(probe.types) || (device.onvif->answerDeviceSearch && AsksForDevice(probe.types));
}

bool AnyOnvifDevice(const std::vector<DeviceProfile>& devices)
{
    return std::any_of(devices.begin(), devices.end(),
                       [](const DeviceProfile& d) { return d.onvif && d.onvif->enabled; });
}

OnvifDiscoveryPersonality::OnvifDiscoveryPersonality(std::vector<DeviceProfile>& devices, const OnvifSettings& settings,
                                                     ReceiveLog& log)
    : m_devices(devices), m_settings(settings), m_log(log), m_random(settings.randomStart), m_buffer(kMaxDatagramSize)
{
}

bool OnvifDiscoveryPersonality::Open(std::string& error)
{
    return m_socket.Open(m_settings.bindAddress, kWsdPort, error) && m_socket.JoinGroup(kWsdGroup, error);
}

void OnvifDiscoveryPersonality::OnReadable(int, SimClock::time_point now)
{
    // The cap keeps a steady stream of datagrams from holding this call forever.
    for (int i = 0; i < kMaxProbesPerWake; ++i) {
        const auto datagram = m_socket.Receive(m_buffer.data(), m_buffer.size());
        if (!datagram)
            return;
        Handle(*datagram, now);
    }
}

void OnvifDiscoveryPersonality::Handle(const ReceivedDatagram& datagram, SimClock::time_point now)
{
    ++m_counters.received;
    // m_buffer is shared by every receive, so each datagram is parsed and logged before the next
    // one is read. Something that is not a probe is still logged, just without answer counts.
    const auto probe = ReadProbe(m_buffer.data(), datagram.size);
    const std::string& interfaceName = m_interfaces.Lookup(datagram.interfaceIndex).name;
    auto entry = OnvifDatagramEntry(datagram, m_buffer.data(), kWsdPort, interfaceName, probe ? &*probe : nullptr);
    if (probe) {
        ++m_counters.probes;
        const AnswerCount count = Answer(*probe, datagram, now);
        entry["lost"] = count.lost;
        entry["answers"] = count.answers;
    }
    m_log.Write(entry);
}

// A device's own probability replaces the global one. A probability of 0 draws no number, so it
// leaves the engine's sequence untouched.
bool OnvifDiscoveryPersonality::Loses(const DeviceProfile& device)
{
    const double p = device.onvif->answerLossProbability.value_or(m_settings.lossProbability);
    return p > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p;
}

OnvifDiscoveryPersonality::AnswerCount
OnvifDiscoveryPersonality::Answer(const ProbeRequest& probe, const ReceivedDatagram& datagram, SimClock::time_point now)
{
    // count.answers includes an answer built and then dropped because the queue was full. That
    // drop shows only in queueOverflows.
    AnswerCount count;
    for (const DeviceProfile& device : m_devices) {
        if (!DeviceAnswersProbe(device, probe))
            continue;
        if (Loses(device)) {
            ++count.lost;
            ++m_counters.answersLost;
            continue;
        }
        ++count.answers;
        OutgoingDatagram out = AnswerOf(device, probe, datagram, now);
        if (out.due <= now) {
            Send(out);
        } else if (m_pending.size() < kMaxPendingAnswers) {
            const auto due = out.due;
            m_pending.emplace(due, std::move(out));
        } else {
            ++m_counters.queueOverflows;
        }
    }
    return count;
}

OutgoingDatagram OnvifDiscoveryPersonality::AnswerOf(const DeviceProfile& device, const ProbeRequest& probe,
                                                     const ReceivedDatagram& datagram, SimClock::time_point now)
{
    const OnvifProfile& profile = *device.onvif;
    // A claimed address replaces the real one inside the message, but the datagram still leaves
    // from ipv4Address.
    const auto& claimed = device.claimedIpv4Address ? device.claimedIpv4Address : device.ipv4Address;
    DeviceAnswerInput input{profile, device.name, claimed ? Ipv4ToDotted(claimed->data()) : std::string(),
                            device.httpPort, MacToText(device.mac)};
    ProbeMatchContent content =
        AnswerContent(input, probe.dialect, probe.messageId, RandomUuidUrn(m_random(), m_random()));
    // One counter runs across all devices, so message numbers rise with every answer built.
    content.messageNumber = ++m_messageNumber;
    const std::string text = BuildProbeMatches(content);
    const uint32_t bound = profile.answerDelayMaxMs.value_or(m_settings.delayMaxMs);
    OutgoingDatagram out;
    // The delay is uniform from 0 to bound inclusive: a bound of 500 takes m_random() % 501,
    // giving 0 to 500 ms. A bound of 0 draws nothing.
    out.due = now + std::chrono::milliseconds(bound == 0 ? 0 : m_random() % (uint64_t{bound} + 1));
    out.destination = datagram.source;
    out.source = device.ipv4Address;
    out.interfaceIndex = datagram.interfaceIndex;
    out.bytes.assign(text.begin(), text.end());
    out.records = 1;
    return out;
}

std::optional<SimClock::time_point> OnvifDiscoveryPersonality::NextDue() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_pending.begin()->first;
}

void OnvifDiscoveryPersonality::OnDue(SimClock::time_point now)
{
    // m_pending is ordered by due time, so the front is always the earliest, and every answer due
    // by now goes out, including ones with equal times.
    while (!m_pending.empty() && m_pending.begin()->first <= now) {
        Send(m_pending.begin()->second);
        m_pending.erase(m_pending.begin());
    }
}

void OnvifDiscoveryPersonality::Send(const OutgoingDatagram& datagram)
{
    const int error = m_sender.Send(datagram);
    if (error != 0) {
        // Only the first failure is printed. Later ones are just counted.
        if (m_counters.sendErrors++ == 0)
            std::cerr << "tavrin-devsim: onvif answer to " << EndpointText(datagram.destination)
                      << " failed: " << std::strerror(error) << '\n';
        return;
    }
    ++m_counters.answersSent;
}
