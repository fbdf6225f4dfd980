/*
 * Test doubles for RunApply. FailingNetwork makes exactly one chosen socket operation fail.
 * RecordingEnvironment wraps whatever DatagramNetwork and Clock a test supplies, so the same
 * recorder works with FakeNetwork or FailingNetwork. Its public fields are either inputs set
 * before RunApply (locals, longNameAnswer, http, stop) or records read afterwards (counters and
 * lists).
 */
#pragma once
// The surroundings of an Apply for tests: a network whose socket can fail at a chosen step,
// and an environment that answers the questions as told and notes every message.

#include <string>
#include <vector>

#include "features/apply_network.h"
#include "support/fake_device_http.h"
#include "support/fake_network.h"

// A network whose sockets fail at one step; before that step they behave like FakeNetwork's.
class FailingNetwork final : public DatagramNetwork {
public:
    // Each Step names the one operation that fails; every other operation reports success.
    enum class Step { Open, Broadcast, Bind, Send };
    explicit FailingNetwork(Step failing) : m_failing(failing) {}

    // There are no interfaces, so the send sources come only from RecordingEnvironment::locals.
    std::optional<std::vector<Ipv4InterfaceAddress>> Ipv4Interfaces() override { return std::nullopt; }
    std::unique_ptr<DatagramSocket> OpenUdpSocket() override
    {
        // With Step::Open no socket exists, so no later step is reached.
        if (m_failing == Step::Open)
            return nullptr;
        // Each socket keeps a reference to the network, so the network must outlive every socket
        // it opens.
        return std::make_unique<Socket>(*this);
    }
    WaitResult WaitAnyReadable(const std::vector<DatagramSocket*>&, int, std::vector<size_t>&) override
    {
        // Waits always fail and Receive returns -1, so no reply is ever read from these sockets.
        return WaitResult::Failed;
    }

    // Counts every SendTo call, including those that fail under Step::Send.
    int sendAttempts = 0;

private:
    class Socket final : public DatagramSocket {
    public:
        explicit Socket(FailingNetwork& network) : m_network(network) {}
        bool Bind(const Ipv4&, uint16_t) override { return m_network.m_failing != Step::Bind; }
        bool SetReceiveBuffer(int) override { return true; }
        bool SetReuseAddress(bool) override { return true; }
        bool SetBroadcast(bool) override { return m_network.m_failing != Step::Broadcast; }
        bool SetMulticastTtl(int) override { return true; }
        bool SetMulticastLoop(bool) override { return true; }
        bool SetMulticastInterface(const Ipv4&) override { return true; }
        bool JoinGroup(const Ipv4&, const Ipv4&) override { return true; }
        bool LeaveGroup(const Ipv4&, const Ipv4&) override { return true; }
        bool SendTo(const uint8_t*, size_t, const Ipv4&, uint16_t) override
        {
            ++m_network.sendAttempts;
            return m_network.m_failing != Step::Send;
        }
        WaitResult WaitReadable(int) override { return WaitResult::Failed; }
        long Receive(uint8_t*, size_t) override { return -1; }

    private:
        FailingNetwork& m_network;
    };

    Step m_failing;
};

class RecordingEnvironment final : public ApplyEnvironment {
public:
    RecordingEnvironment(DatagramNetwork& network, Clock& clock) : m_network(network), m_clock(clock) {}

    DatagramNetwork& Network() override { return m_network; }
    Clock& clock() override { return m_clock; }
    // The addresses given in locals; without them, the core's choice from the network's interfaces.
    std::vector<Ipv4> SetCommandSources(const std::optional<HeardOn>& heardOn) override
    {
        // When locals is nullopt, the base class chooses the sources from the network's interfaces
        // and heardOn.
        return locals ? *locals : ApplyEnvironment::SetCommandSources(heardOn);
    }
    bool ConfirmLongName() override
    {
        ++longNameQuestions;
        // Each call is counted, so tests can check the question was asked once per Apply rather
        // than once per address.
        return longNameAnswer;
    }
    void ShowPppoeMissing() override { ++pppoeMissingMessages; }
    // Stores one code per reported failure, as ApplySendCodeOf maps the outcome.
    void ShowSendFailure(const Outcome& outcome) override { failureCodes.push_back(ApplySendCodeOf(outcome)); }
    void ShowRefreshHint() override { ++refreshHints; }
    void ShowAuthenticationNeeded() override { ++authenticationMessages; }
    void ShowRequestResult(const Outcome& outcome) override { requestResults.push_back(outcome.ok()); }
    void QueueUpdatedRecord(const DeviceRecord& record) override { queued.push_back(record); }
    DeviceHttp& Http() override { return http; }
    std::stop_token Stop() override { return stop.get_token(); }

    // By default there is one source address, so an Apply sends one datagram; set this to nullopt
    // to test the base selection.
    std::optional<std::vector<Ipv4>> locals = std::vector<Ipv4>{{10, 77, 0, 100}};
    bool longNameAnswer = true;
    FakeDeviceHttp http;
    std::stop_source stop;

    int longNameQuestions = 0;
    int pppoeMissingMessages = 0;
    std::vector<int> failureCodes;
    int refreshHints = 0;
    int authenticationMessages = 0;
    std::vector<bool> requestResults;
    std::vector<DeviceRecord> queued;

private:
    // These are references, so the network and clock passed in must outlive the environment.
    DatagramNetwork& m_network;
    Clock& m_clock;
};
