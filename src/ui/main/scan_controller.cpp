/*
 * Drives scans from the window's timers. Start hands the settings to the scan run and starts the
 * end-of-scan and progress timers. Once the run reports that the scan has ended, Finish stops both
 * timers, releases the engines and emits finished. The take-in timer runs on its own, moving
 * pending records into the store and emitting what was offered, while the start timer fires
 * startDue once.
 */
#include "ui/main/scan_controller.h"

#include <QTimer>

#include "app/app_lifetime.h"

namespace {

constexpr int kStartScanDelayMs = 50;
constexpr int kEndOfScanPeriodMs = 500;
constexpr int kProgressPeriodMs = 350;

}  // namespace

ScanController::ScanController(Clock& clock, MakeScanEngines makeEngines, DeviceStore& store, QObject* parent)
    : QObject(parent), m_clock(clock), m_store(store), m_run(clock, std::move(makeEngines))
{
    m_startTimer = new QTimer(this);
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, this, &ScanController::startDue);
    m_takeInTimer = new QTimer(this);
    connect(m_takeInTimer, &QTimer::timeout, this, &ScanController::OnTakeInTimer);
    m_endOfScanTimer = new QTimer(this);
    connect(m_endOfScanTimer, &QTimer::timeout, this, &ScanController::OnEndOfScanTimer);
    m_progressTimer = new QTimer(this);
    connect(m_progressTimer, &QTimer::timeout, this, &ScanController::OnProgressTimer);
}

ScanController::~ScanController() = default;

void ScanController::BeginTimers()
{
    m_startTimer->start(kStartScanDelayMs);
    m_takeInTimer->start(kTakeInPeriodMs);
}

void ScanController::Start(const ScanSettings& settings)
{
    if (m_scanning)
        return;
    m_scanning = true;
    m_settings = settings;
    m_run.Start(settings);
    // The busy cursor's frames count from the clock time at which this scan starts.
    m_cursorFrames.Start(m_clock.NowMs());
    m_endOfScanTimer->start(kEndOfScanPeriodMs);
    m_progressTimer->start(kProgressPeriodMs);
}

void ScanController::Stop()
{
    ReleaseEngines();
    m_scanning = false;
    // Released, the run has ended: the end-of-scan test completes the stop, at once instead of
    // up to 500 ms later.
    QTimer::singleShot(0, this, &ScanController::OnEndOfScanTimer);
}

void ScanController::Shutdown()
{
    m_endOfScanTimer->stop();
    m_progressTimer->stop();
    m_takeInTimer->stop();
    m_startTimer->stop();
}

void ScanController::ReleaseEngines()
{
    m_run.Release();
}

void ScanController::OnEndOfScanTimer()
{
    // The run decides, as it does for tavrin-cli, so both list the search's late answers alike.
    if (m_run.Ended(m_settings.scanSpeed))
        Finish();
}

// Reached only from the end-of-scan test, including the immediate test a Stop queues.
void ScanController::Finish()
{
    m_endOfScanTimer->stop();
    m_progressTimer->stop();
    ReleaseEngines();
    m_scanning = false;
    emit finished();
}

void ScanController::OnProgressTimer()
{
    const int before = m_cursorFrames.frame();
    const int frame = m_cursorFrames.Advance(m_clock.NowMs());
    // Frame -1 tells the window to keep its cursor, either because the frame did not change since
    // the last tick or because scanning has stopped; the device count is sent either way.
    emit progressed(m_store.size(), frame != before && m_scanning ? frame : -1);
}

void ScanController::OnTakeInTimer()
{
    // A tick that finds the previous one still running (nested event processing) returns.
    if (m_takingIn)
        return;
    m_takingIn = true;
    std::vector<DeviceStore::OfferResult> offers;
    m_run.TakeIn(
        m_store, kWindowTakeIn, [&offers](const DeviceStore::OfferResult& offer) { offers.push_back(offer); },
        AppStop());
    if (!offers.empty())
        emit recordsOffered(offers);
    m_takingIn = false;
}
