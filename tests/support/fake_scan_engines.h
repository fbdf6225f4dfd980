#pragma once
// Discovery engines that send nothing: each notes what the scan run did to it, and the test
// delivers records through the sink it was given and ends it by clearing `running`.

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "discovery/scan_engines.h"

// What the scan run did to one fake engine; it outlives the engine.
struct EngineNotes {
    bool started = false;
    ScanSettings settings;
    DiscoverySink sink;
    std::stop_token stop;
    bool running = false;
    bool stopRequested = false;
    bool destroyed = false;
};

class FakeEngine final : public DiscoveryEngine {
public:
    explicit FakeEngine(std::shared_ptr<EngineNotes> notes) : m_notes(std::move(notes)) {}
    ~FakeEngine() override { m_notes->destroyed = true; }
    void Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop) override
    {
        m_notes->started = true;
        m_notes->settings = settings;
        m_notes->sink = std::move(sink);
        m_notes->stop = std::move(stop);
        m_notes->running = true;
    }
    bool IsRunning() const override { return m_notes->running; }
    void RequestStop() override { m_notes->stopRequested = true; }

private:
    std::shared_ptr<EngineNotes> m_notes;
};

// The engines of the last scan the factory made, as the system's would be made: UDP with
// ScanFlag::kUdp, ONVIF and the search with ScanFlag::kOnvif. Notes of engines a scan did not
// ask for stay unstarted.
struct FakeScanEngines {
    std::vector<std::string> interfaces;
    std::vector<Ipv4> ownAddresses;  // the scans' own addresses, as the system's would find them
    std::shared_ptr<EngineNotes> udp = std::make_shared<EngineNotes>();
    std::shared_ptr<EngineNotes> onvif = std::make_shared<EngineNotes>();
    std::shared_ptr<EngineNotes> search = std::make_shared<EngineNotes>();

    // The factory refers to this object, which must outlive the scan run.
    MakeScanEngines Factory()
    {
        return [this](const ScanSettings& settings, const std::vector<std::string>& names) {
            interfaces = names;
            ScanEngines engines;
            engines.ownAddresses = ownAddresses;
            udp = std::make_shared<EngineNotes>();
            onvif = std::make_shared<EngineNotes>();
            search = std::make_shared<EngineNotes>();
            if (settings.scanFlags & ScanFlag::kUdp)
                engines.udp = std::make_unique<FakeEngine>(udp);
            if (settings.scanFlags & ScanFlag::kOnvif) {
                engines.onvif = std::make_unique<FakeEngine>(onvif);
                engines.search = std::make_unique<FakeEngine>(search);
            }
            return engines;
        };
    }
};
