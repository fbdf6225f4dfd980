// The main window's scan control: starting and ending a scan, Stop, the device-type page, and
// taking the engines' records into the device store and the list.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/app_running.h"
#include "app/app_state.h"
#include "comm/live_marker.h"
#include "discovery/onvif/deep_probe_client.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/onvif/onvif_device_map.h"
#include "discovery/onvif/onvif_discovery_engine.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/onvif/onvif_multicast_probe.h"
#include "discovery/sq610/udp_discovery_engine.h"
#include "discovery/store/device_row_text.h"
#include "discovery/wsd/wsd_discovery_engine.h"
#include "discovery/wsd/wsd_probe_provider.h"
#include "features/panel_ids.h"
#include "platform/arp.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "ui/main/save_log_switch.h"
#include "ui/main/scan_type_page.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/themed_message_box.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kEndOfScanPeriodMs = 500;
constexpr int kProgressPeriodMs = 350;
constexpr int kReleaseGraceMs = 300;
constexpr const char* kUdpLogName = "tavrin_u.txt";

MacRangeTables ProgramMacRanges()
{
    if (auto tables = LoadMacRanges(ProgramMacRangesPath()))
        return std::move(*tables);
    return {};
}

}  // namespace

void CTavrinDlg::OnDeviceFound(const DeviceRecord* record, uint32_t, void* context)
{
    auto* window = static_cast<CTavrinDlg*>(context);
    if (window == nullptr || record == nullptr || window->m_aliveMarker.load() != kLiveMarker)
        return;
    window->m_pending.Push(*record);
}

void CTavrinDlg::StartScan()
{
    if (m_scanning.load() != 0)
        return;
    m_scanning = 1;
    m_endOfScan.Reset();
    if (!m_udpEngine)
        m_udpEngine = std::make_unique<UdpDiscoveryEngine>(SystemNetwork(), m_clock, DataFolder() + kUdpLogName);
    if ((m_scanSettings.scanFlags & ScanFlag::kOnvif) != 0) {
        if (!m_onvifEngine) {
            m_onvifEngine = std::make_unique<OnvifDiscoveryEngine>(OnvifEngineServices{
                SystemNetwork(), m_clock, SystemArp(), ProcessOnvifDeviceMap(), MakeGsoapDeepProbeClient(m_clock),
                ProgramMacRanges(), DataFolder() + kOnvifLogName});
        }
        if (!m_wsdEngine) {
            std::vector<Ipv4> probing;
            for (const LocalIpv4& local : m_onvifEngine->LocalAddresses()) {
                if (probing.size() < kMaxProbingAddresses)
                    probing.push_back(local.address);
            }
            Clock& clock = m_clock;
            auto makeProvider = [probing, &clock]() -> std::unique_ptr<WsdDiscoveryProvider> {
                return std::make_unique<ProbeWsdProvider>(SystemNetwork(), clock, probing);
            };
            m_wsdEngine = std::make_unique<WsdDiscoveryEngine>(
                WsdEngineServices{m_clock, SystemArp(), makeProvider, DataFolder() + kWsdLogName},
                &CTavrinDlg::OnDeviceFound, this);
        }
    }
    if (m_wsdEngine)
        m_wsdEngine->saveLog = SaveLogSwitch();
    PrepareScanStartFlags(m_scanSettings, SaveLogSwitch());

    if (m_onvifEngine)
        m_onvifEngine->settings = m_scanSettings;
    if ((m_scanSettings.scanFlags & ScanFlag::kUdp) != 0) {
        m_udpEngine->settings = m_scanSettings;
        m_udpEngine->Start(&CTavrinDlg::OnDeviceFound, this, &m_scanning);
    }
    if ((m_scanSettings.scanFlags & ScanFlag::kOnvif) != 0 && m_onvifEngine) {
        m_onvifEngine->Start(&CTavrinDlg::OnDeviceFound, this, &m_scanning);
        if (m_wsdEngine)
            m_wsdEngine->Start();
    }

    m_cursorFrames.Start(m_clock.NowMs());
    setCursor(BusyCursorFrame(m_cursorFrames.frame()));
    m_endOfScanTimer->start(kEndOfScanPeriodMs);
    m_progressTimer->start(kProgressPeriodMs);
    for (int id : PanelId::kSelectionButtons)
        Control(id)->setEnabled(false);
    static_cast<QPushButton*>(Control(PanelId::kRefresh))->setText(TavrinText("IDS_STOP_SCANNING", u"Stop scanning"));
}

void CTavrinDlg::OnEndOfScanTimer()
{
    const bool busy = (m_onvifEngine && m_onvifEngine->IsRunning()) || (m_udpEngine && m_udpEngine->IsRunning());
    if (busy)
        return;
    if (!m_endOfScan.QuietTick(m_scanSettings.scanSpeed))
        return;
    FinishScan();
}

void CTavrinDlg::FinishScan()
{
    m_endOfScanTimer->stop();
    m_progressTimer->stop();
    ReleaseEngines();
    Control(PanelId::kRefresh)->setEnabled(true);
    m_scanning = 0;
    setEnabled(true);
    static_cast<QLabel*>(Control(PanelId::kStatusText))
        ->setText(QStringLiteral("%1 / %2").arg(m_list->rowCount()).arg(TavrinText("IDS_NETWORK_SUCCESS", u"OK")));
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (const auto index = m_list->GetUserData(row); index && *index < m_store.size())
            RewriteRow(row, m_store.entries()[*index]);
    }
    SortByAddressColumn();
    auto* refresh = static_cast<QPushButton*>(Control(PanelId::kRefresh));
    refresh->setText(TavrinText("IDS_IPCAM_REFRESH", u"Refresh"));
    refresh->setEnabled(true);
    unsetCursor();
}

void CTavrinDlg::SortByAddressColumn()
{
    int addressColumn = -1;
    for (int column = 0; column < m_list->columnCount(); ++column) {
        if (m_list->HeadingText(column).contains(QStringLiteral("IP")))
            addressColumn = column;
    }
    if (addressColumn < 0)
        return;
    m_list->busy = true;
    m_list->Sort(addressColumn, true);
    m_list->busy = false;
}

void CTavrinDlg::OnProgressTimer()
{
    static_cast<QLabel*>(Control(PanelId::kStatusText))->setText(QStringLiteral("%1  ").arg(m_store.size()));
    const int before = m_cursorFrames.frame();
    const int frame = m_cursorFrames.Advance(m_clock.NowMs());
    if (frame != before && m_scanning.load() != 0)
        setCursor(BusyCursorFrame(frame));
}

void CTavrinDlg::OnRefreshClicked()
{
    if (m_scanning.load() != 0) {
        StopScanOnRequest();
        return;
    }
    if (!m_dontShowTypePage && !ShowTypePage())
        return;
    StartScan();
}

bool CTavrinDlg::ShowTypePage()
{
    CScanTypePage page(TypePageChoicesFrom(m_scanSettings, m_dontShowTypePage), m_productionLine, this);
    if (page.exec() != QDialog::Accepted)
        return false;
    const ScanTypeChoices choices = page.choices();
    m_dontShowTypePage = choices.dontShowAgain;
    if (ApplyTypePageChoices(m_scanSettings, choices))
        ClearList();
    return true;
}

void CTavrinDlg::StopScanOnRequest()
{
    const QString question = TavrinText("STOP_SCANNING_CHECK", u"Would you like to stop scanning?");
    if (ThemedMessageBox(this, FromU16(ProductTitle()), question, ThemedBoxType::Question, true) != 1)
        return;
    Control(PanelId::kRefresh)->setEnabled(false);
    setEnabled(false);
    if (m_udpEngine)
        m_udpEngine->RequestStop();
    if (m_onvifEngine)
        m_onvifEngine->RequestStop();
    ReleaseEngines();
    m_scanning = 0;
    m_endOfScan.EndAtNextTick();
    // The end-of-scan test that completes the stop runs at once instead of up to 500 ms later.
    QTimer::singleShot(0, this, &CTavrinDlg::OnEndOfScanTimer);
}

void CTavrinDlg::ReleaseEngines()
{
    if (m_udpEngine)
        m_udpEngine->RequestStop();
    if (m_onvifEngine)
        m_onvifEngine->RequestStop();
    if (!m_udpEngine && !m_onvifEngine && !m_wsdEngine)
        return;
    m_clock.SleepMs(kReleaseGraceMs);
    m_udpEngine.reset();
    m_onvifEngine.reset();
    m_wsdEngine.reset();
}

void CTavrinDlg::OnTakeInTimer()
{
    // A tick that finds the previous one still running (nested event processing) returns.
    if (m_takingIn)
        return;
    m_takingIn = true;
    std::atomic<bool> keepGoing{AppRunning().load() != 0};
    TakeInPendingRecords(m_pending, m_store, m_clock, keepGoing, kRecordsPerTakeIn,
                         [this](const DeviceStore::OfferResult& offer) { AddOrRewriteRow(offer); });
    m_takingIn = false;
}

void CTavrinDlg::AddOrRewriteRow(const DeviceStore::OfferResult& offer)
{
    const DeviceRecord& record = m_store.entries()[offer.index];
    if (offer.outcome == DeviceStore::Outcome::Added) {
        if (!RecordGetsRow(record))
            return;
        const DeviceRowTexts texts = RowTexts(record, static_cast<size_t>(m_list->rowCount()));
        QStringList cells;
        for (const std::string& text : texts)
            cells << QString::fromStdString(text);
        m_list->busy = true;
        m_list->AppendRow(cells, offer.index);
        m_list->busy = false;
        return;
    }
    if (offer.outcome == DeviceStore::Outcome::Changed) {
        const int row = m_list->RowOfUserData(offer.index);
        if (row >= 0)
            RewriteRow(row, record);
    }
}

void CTavrinDlg::RewriteRow(int row, const DeviceRecord& record)
{
    const DeviceRowTexts texts = RowTexts(record, static_cast<size_t>(row));
    for (int column = kColumnName; column < kDeviceColumnCount; ++column)
        m_list->SetCellText(row, column, QString::fromStdString(texts[static_cast<size_t>(column)]));
}

void CTavrinDlg::ClearList()
{
    m_list->busy = true;
    m_list->ClearRows();
    m_list->busy = false;
    m_store.Clear();
}
