// The main window's side of scanning: what it shows when a scan starts, progresses and ends,
// Stop, the device-type page, and the rows of the records the scan controller takes in.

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
#include "ui/main/scan_controller.h"
#include "ui/main/scan_type_page.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/themed_message_box.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

bool CTavrinDlg::scanning() const
{
    return m_scan->scanning();
}

// The queue belongs to the scan controller. Apply jobs and tool reports push records into it as
// well.
PendingRecordQueue& CTavrinDlg::pendingRecords()
{
    return m_scan->pending();
}

void CTavrinDlg::StartScan()
{
    // A second start during a scan does nothing. While scanning, a Refresh click stops the scan
    // instead.
    if (m_scan->scanning())
        return;
    // The start flags are prepared from the settings and the save-log switch before Start reads
    // them.
    PrepareScanStartFlags(m_scanSettings, SaveLogSwitch());
    m_scan->Start(m_scanSettings);
    // Runs with every scan, but returns early unless UDP scanning and the tool-search setting are
    // on and the tool is installed.
    StartToolSearch();
    setCursor(BusyCursorFrame(m_scan->cursorFrame()));
    // The buttons stay disabled until a selected row fills the panel again.
    for (int id : PanelId::kSelectionButtons)
        Control(id)->setEnabled(false);
    static_cast<QPushButton*>(Control(PanelId::kRefresh))->setText(TavrinText("IDS_STOP_SCANNING", u"Stop scanning"));
}

void CTavrinDlg::OnScanFinished()
{
    // StopScanOnRequest disabled the window and Refresh. They come back here whether the scan
    // ended by itself or was stopped.
    Control(PanelId::kRefresh)->setEnabled(true);
    setEnabled(true);
    static_cast<QLabel*>(Control(PanelId::kStatusText))
        ->setText(QStringLiteral("%1 / %2").arg(m_list->rowCount()).arg(TavrinText("IDS_NETWORK_SUCCESS", u"OK")));
    // Every row is rewritten from the store's final records, so the texts and the conflict marks
    // match the end of the scan.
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
        // The last heading that contains "IP" wins. With no such heading the list is left
        // unsorted.
        if (m_list->HeadingText(column).contains(QStringLiteral("IP")))
            addressColumn = column;
    }
    if (addressColumn < 0)
        return;
    // busy keeps the reordering from refilling the panel through OnSelectionChanged.
    m_list->busy = true;
    m_list->Sort(addressColumn, true);
    m_list->busy = false;
}

void CTavrinDlg::OnScanProgress(size_t devices, int cursorFrame)
{
    // The device count is followed by two spaces. A negative cursorFrame leaves the cursor
    // unchanged.
    static_cast<QLabel*>(Control(PanelId::kStatusText))->setText(QStringLiteral("%1  ").arg(devices));
    if (cursorFrame >= 0)
        setCursor(BusyCursorFrame(cursorFrame));
}

void CTavrinDlg::OnRefreshClicked()
{
    if (Blocked())
        return;
    if (m_scan->scanning()) {
        StopScanOnRequest();
        return;
    }
    // The type page is shown unless the user asked not to see it again. Cancelling the page starts
    // no scan.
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
    // When ApplyTypePageChoices returns true, the list and the store are emptied before the scan
    // starts.
    if (ApplyTypePageChoices(m_scanSettings, choices))
        ClearList();
    return true;
}

void CTavrinDlg::StopScanOnRequest()
{
    const QString question = TavrinText("STOP_SCANNING_CHECK", u"Would you like to stop scanning?");
    // Only the OK answer (1) stops the scan; Cancel or closing the box keeps it running.
    if (ThemedMessageBox(this, FromU16(ProductTitle()), question, ThemedBoxType::Question, true) != 1)
        return;
    // Both stay disabled until OnScanFinished enables them again.
    Control(PanelId::kRefresh)->setEnabled(false);
    setEnabled(false);
    m_scan->Stop();
    CloseTool();
}

void CTavrinDlg::AddOrRewriteRows(const std::vector<DeviceStore::OfferResult>& offers)
{
    std::vector<ListRow> added;
    // Entries added in this tick, by their place in added: a later change rewrites that row.
    std::map<size_t, size_t> addedAt;
    const auto cellsOf = [](const DeviceRowTexts& texts) {
        QStringList cells;
        for (const std::string& text : texts)
            cells << QString::fromStdString(text);
        return cells;
    };
    // New rows go after the existing ones, so their row numbers start at the current count.
    const size_t firstRow = static_cast<size_t>(m_list->rowCount());
    for (const DeviceStore::OfferResult& offer : offers) {
        const DeviceRecord& record = m_store.entries()[offer.index];
        if (offer.outcome == DeviceStore::Outcome::Added) {
            // A record that gets no row never enters addedAt, so a later Changed offer for it
            // finds no row and is ignored.
            if (!RecordGetsRow(record))
                continue;
            addedAt[offer.index] = added.size();
            // The row number is taken before the push. For example, with 10 rows listed and two
            // already added, the third added record is numbered 12.
            added.push_back({cellsOf(RowTexts(record, firstRow + added.size())), offer.index});
        } else if (offer.outcome == DeviceStore::Outcome::Changed) {
            // A Changed offer for a record added in this same batch rewrites its pending texts,
            // not the list.
            if (const auto found = addedAt.find(offer.index); found != addedAt.end()) {
                added[found->second].texts = cellsOf(RowTexts(record, firstRow + found->second));
            } else if (const int row = m_list->RowOfUserData(offer.index); row >= 0) {
                RewriteRow(row, record);
            }
        }
    }
    if (added.empty())
        return;
    m_list->busy = true;
    // A negative first means nothing was appended, and marking is then skipped.
    const int first = m_list->AppendRows(added);
    m_list->busy = false;
    // Marks are set after the append because MarkRow addresses rows by their number.
    for (size_t i = 0; first >= 0 && i < added.size(); ++i)
        MarkRow(first + static_cast<int>(i), *added[i].userData);
}

void CTavrinDlg::RewriteRow(int row, const DeviceRecord& record)
{
    const DeviceRowTexts texts = RowTexts(record, static_cast<size_t>(row));
    // Only the columns from kColumnName onward are rewritten; any column before it keeps its text.
    for (int column = kColumnName; column < kDeviceColumnCount; ++column)
        m_list->SetCellText(row, column, QString::fromStdString(texts[static_cast<size_t>(column)]));
    if (const auto index = m_list->GetUserData(row); index && *index < m_store.size())
        MarkRow(row, *index);
}

void CTavrinDlg::MarkRow(int row, size_t index)
{
    // Another host claimed this device at another address: the row stays where the device
    // was heard and says so, rather than moving where any host on the LAN says.
    const std::optional<AddressConflict>& conflict = m_store.info(index).conflict;
    // No conflict clears any mark the row had before.
    if (!conflict) {
        m_list->SetRowMark(row, QString());
        return;
    }
    const QString claimed = QString::fromStdString(AddressText(conflict->claim));
    // With a known sender, the mark names both the claimed address and the replying host.
    QString mark = conflict->sender ? TavrinText("IDS_ADDRESS_CLAIMED_BY", u"Also claimed at %1 by a reply from %2")
                                          .arg(claimed, QString::fromStdString(DottedText(conflict->sender->data())))
                                    : TavrinText("IDS_ADDRESS_CLAIMED", u"Also claimed at %1").arg(claimed);
    m_list->SetRowMark(row, mark);
}

void CTavrinDlg::ClearList()
{
    // The rows go before the store, so no row is left pointing into an emptied store.
    m_list->busy = true;
    m_list->ClearRows();
    m_list->busy = false;
    m_store.Clear();
}
