// How the scanner window takes a burst of records into its list: N records are put into the
// pending records at once (as a fast scan of N devices delivers them), and the bench reports
// how long until every row is shown and the longest time the event loop was blocked. The
// burst comes after the window's own start-up scan (with no devices) has ended.
//
// The references of the run: the take-in's own pace (100 records per 300 ms tick, so N/100
// ticks) for the time until all rows show, and the 100 ms of 1 ms pauses a full tick spends
// for the longest block. Run by window_take_in_bench.sh in a lab: the window starts a scan of
// its own, which must not reach a real network.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/settings_store.h"
#include "discovery/store/device_record.h"
#include "sim/core/namespace_guard.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"

namespace {

constexpr int kHeartbeatMs = 5;
constexpr int kDeadlineMs = 120000;

DeviceRecord GeneratedRecord(int n)
{
    DeviceRecord record{};
    record.flags = 0x1;
    std::snprintf(record.name, sizeof record.name, "Cam-%d", n + 1);
    std::snprintf(record.firmwareVersion, sizeof record.firmwareVersion, "V2.0.%d", n % 10);
    const uint8_t mac[6] = {
        0x02, 0x78, 0x00, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    std::memcpy(record.mac, mac, sizeof mac);
    record.ipVersion = kIpVersion4;
    const int host = n + 1;
    const uint8_t address[4] = {10, 78, static_cast<uint8_t>(host / 250), static_cast<uint8_t>(host % 250 + 1)};
    std::memcpy(record.ipv4Address, address, 4);
    const uint8_t mask[4] = {255, 255, 0, 0};
    std::memcpy(record.subnetMask, mask, 4);
    std::memset(record.networkMode, 0xFF, 4);
    record.httpPort = 80;
    record.sourceKind = SourceKind::kUdpReply;
    record.modelCode = 107;
    return record;
}

}  // namespace

int main(int argc, char** argv)
{
    if (CurrentLabNamespace().empty()) {
        std::fprintf(stderr, "window_take_in_bench: the window scans when it opens; run window_take_in_bench.sh, "
                             "which runs it in a lab\n");
        return 2;
    }
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir data;
    setenv("TAVRIN_DATA_DIR", (data.path() + "/").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    InitLanguage();
    WriteSetting(settings::kScanSpeed, 0);

    CTavrinDlg window;
    window.show();
    QElapsedTimer sinceStart;
    qint64 longestBlockMs = 0;
    qint64 lastBeatMs = 0;
    qint64 allShownMs = -1;

    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = sinceStart.elapsed();
        longestBlockMs = std::max(longestBlockMs, now - lastBeatMs - kHeartbeatMs);
        lastBeatMs = now;
        if (allShownMs < 0 && window.list()->rowCount() >= count) {
            // Closing the window waits a second on purpose; that is not the take-in's.
            allShownMs = now;
            heartbeat.stop();
            QTimer::singleShot(0, &app, &QApplication::quit);
        }
        if (now > kDeadlineMs)
            QTimer::singleShot(0, &app, &QApplication::quit);
    });
    QTimer burst;
    QObject::connect(&burst, &QTimer::timeout, [&] {
        // Once the window's own start-up scan has ended, the burst arrives at once.
        if (window.scanning())
            return;
        burst.stop();
        for (int n = 0; n < count; ++n)
            window.pendingRecords().Push(GeneratedRecord(n));
        sinceStart.start();
        lastBeatMs = 0;
        heartbeat.start(kHeartbeatMs);
    });
    burst.start(100);
    app.exec();

    const int ticks = (count + 99) / 100;
    const double paceMs = ticks * 300.0;
    std::printf("%-8s %-12s %-12s %-16s %-14s %s\n", "records", "all_rows_ms", "pace_ms", "all_rows/pace",
                "longest_block", "block/100ms");
    std::printf("%-8d %-12lld %-12.0f %-16.3f %-14lld %.3f\n", count, static_cast<long long>(allShownMs), paceMs,
                allShownMs / paceMs, static_cast<long long>(longestBlockMs), longestBlockMs / 100.0);
    window.reject();
    return allShownMs < 0 ? 1 : 0;
}
