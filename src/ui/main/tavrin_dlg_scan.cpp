// The main window's scan control: starting and ending a scan, Stop, the device-type page, and
// taking the engines' records into the device store and the list.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/app_lifetime.h"
#include "app/app_state.h"
#include "discovery/store/device_row_text.h"
#include "features/panel_ids.h"
#include "platform/clock.h"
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

}  // namespace

void CTavrinDlg::StartScan()
{
    if (m_scanning)
        return;
    m_scanning = true;
    m_endOfScan.Reset();
    PrepareScanStartFlags(m_scanSettings, SaveLogSwitch());
    m_scanRun.Start(m_scanSettings);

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
    if (m_scanRun.Busy())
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
    m_scanning = false;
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
    if (frame != before && m_scanning)
        setCursor(BusyCursorFrame(frame));
}

void CTavrinDlg::OnRefreshClicked()
{
    if (m_scanning) {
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
    ReleaseEngines();
    m_scanning = false;
    m_endOfScan.EndAtNextTick();
    // The end-of-scan test that completes the stop runs at once instead of up to 500 ms later.
    QTimer::singleShot(0, this, &CTavrinDlg::OnEndOfScanTimer);
}

void CTavrinDlg::ReleaseEngines()
{
    m_scanRun.Release();
}

void CTavrinDlg::OnTakeInTimer()
{
    // A tick that finds the previous one still running (nested event processing) returns.
    if (m_takingIn)
        return;
    m_takingIn = true;
    m_scanRun.TakeIn(
        m_store, kWindowTakeIn, [this](const DeviceStore::OfferResult& offer) { AddOrRewriteRow(offer); }, AppStop());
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
