#pragma once
// The main window's scan control: the scan run of the core and the window's four timers. It
// starts the first scan 50 ms after the window opens, takes pending records into the device
// store every 300 ms, asks the run every 500 ms whether the scan has ended and ticks the
// progress every 350 ms; the window only draws what it is told.

#include <QObject>

#include "discovery/scan_run.h"
#include "discovery/store/device_store.h"
#include "features/scan_control.h"
#include "platform/clock.h"

class QTimer;

class ScanController : public QObject {
    Q_OBJECT
public:
    // The scan runs the engines makeEngines gives; store outlives the controller.
    ScanController(Clock& clock, MakeScanEngines makeEngines, DeviceStore& store, QObject* parent = nullptr);
    ~ScanController() override;

    // The start-up timer and the take-in timer.
    void BeginTimers();
    // Starts the engines the settings ask for; nothing while a scan runs.
    void Start(const ScanSettings& settings);
    // The confirmed Stop: the engines go now and the scan ends at once.
    void Stop();
    // The window closes: every timer stops, the engines go, the pending records are dropped.
    void Shutdown();

    bool scanning() const { return m_scanning; }
    // The busy cursor's frame to show now.
    int cursorFrame() const { return m_cursorFrames.frame(); }
    PendingRecordQueue& pending() { return m_run.pending(); }
    // Releases the engines (the end of a scan, or a stop).
    void ReleaseEngines();

signals:
    // The start-up timer: the window starts its first scan.
    void startDue();
    // The take-in moved these records into the store in one tick (none refused), in order.
    void recordsOffered(const std::vector<DeviceStore::OfferResult>& offers);
    // While scanning: how many devices the store holds and the busy cursor's frame, when it
    // changed (-1 otherwise).
    void progressed(size_t devices, int cursorFrame);
    // The scan has ended: the engines are released.
    void finished();

private:
    void OnEndOfScanTimer();
    void OnProgressTimer();
    void OnTakeInTimer();
    void Finish();

    Clock& m_clock;
    DeviceStore& m_store;
    ScanRun m_run;
    ScanSettings m_settings;
    bool m_scanning = false;
    bool m_takingIn = false;
    BusyCursorFrames m_cursorFrames;
    QTimer* m_startTimer = nullptr;      // once, 50 ms after opening
    QTimer* m_takeInTimer = nullptr;     // 300 ms, always
    QTimer* m_endOfScanTimer = nullptr;  // 500 ms while scanning
    QTimer* m_progressTimer = nullptr;   // 350 ms while scanning
};
