/*
 * Keeps the list control's rows in step with the device store. Each row's user data is its
 * record's index in the store, which is how rows map back to records for rewriting, marking and
 * selection. A take-in's new records are appended in one batch, and changes rewrite existing rows.
 * The list's busy flag is raised around each bulk change so listeners can tell the resulting
 * selection signals from the user's.
 */
#include "ui/main/device_list_controller.h"

#include <map>

#include "discovery/store/device_row_text.h"
#include "discovery/store/pending_records.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/ui_text.h"

namespace {

QStringList CellsOf(const DeviceRowTexts& texts)
{
    QStringList cells;
    for (const std::string& text : texts)
        cells << QString::fromStdString(text);
    return cells;
}

}  // namespace

DeviceListController::DeviceListController(CSortListCtrl& list, DeviceStore& store) : m_list(list), m_store(store)
{
}

void DeviceListController::AddOrRewriteRows(const std::vector<DeviceStore::OfferResult>& offers)
{
    std::vector<ListRow> added;
    // Entries added in this tick, by their place in added: a later change rewrites that row.
    std::map<size_t, size_t> addedAt;
    // New rows continue after the existing ones, and RowTexts gets each row's future position. For
    // example, with 5 rows present the first added record is given row 5 and the second row 6.
    const size_t firstRow = static_cast<size_t>(m_list.rowCount());
    for (const DeviceStore::OfferResult& offer : offers) {
        const DeviceRecord& record = m_store.entries()[offer.index];
        if (offer.outcome == DeviceStore::Outcome::Added) {
            // A record RowGetsRow rejects gets no row. A later Changed offer for it finds neither
            // a pending entry nor a row, and is dropped.
            if (!RecordGetsRow(record))
                continue;
            addedAt[offer.index] = added.size();
            // added.size() is read before push_back runs, so each entry's row is firstRow plus its
            // place in added.
            added.push_back({CellsOf(RowTexts(record, firstRow + added.size())), offer.index});
        } else if (offer.outcome == DeviceStore::Outcome::Changed) {
            // A change to a record added earlier in this batch rewrites its pending texts, because
            // it has no row in the list yet.
            if (const auto found = addedAt.find(offer.index); found != addedAt.end()) {
                added[found->second].texts = CellsOf(RowTexts(record, firstRow + found->second));
            } else if (const int row = m_list.RowOfUserData(offer.index); row >= 0) {
                RewriteRow(row, record);
            }
        }
    }
    if (added.empty())
        return;
    m_list.busy = true;
    const int first = m_list.AppendRows(added);
    m_list.busy = false;
    // AppendRows returns the first new row, or a negative value, in which case no marks are set.
    for (size_t i = 0; first >= 0 && i < added.size(); ++i)
        MarkRow(first + static_cast<int>(i), *added[i].userData);
}

void DeviceListController::RewriteAndSortRows()
{
    for (int row = 0; row < m_list.rowCount(); ++row) {
        // Rows whose index is missing or past the store's end keep their texts.
        if (const auto index = m_list.GetUserData(row); index && *index < m_store.size())
            RewriteRow(row, m_store.entries()[*index]);
    }
    SortByAddressColumn();
}

void DeviceListController::Clear()
{
    m_list.busy = true;
    m_list.ClearRows();
    m_list.busy = false;
    m_store.Clear();
}

int DeviceListController::rowCount() const
{
    return m_list.rowCount();
}

bool DeviceListController::busy() const
{
    return m_list.busy;
}

bool DeviceListController::HasSelection() const
{
    return m_list.FirstSelectedRow() >= 0;
}

std::optional<DeviceRecord> DeviceListController::RecordOfRow(int row) const
{
    // Row -1, which FirstSelectedRow gives with no selection, has no record.
    if (row < 0)
        return std::nullopt;
    const auto index = m_list.GetUserData(row);
    // A missing index, or one past the store's end, gives no record, even when the row is
    // selected.
    if (!index || *index >= m_store.size())
        return std::nullopt;
    return m_store.entries()[*index];
}

std::optional<DeviceRecord> DeviceListController::FirstSelectedRecord() const
{
    return RecordOfRow(m_list.FirstSelectedRow());
}

std::vector<DeviceRecord> DeviceListController::SelectedRecords() const
{
    std::vector<DeviceRecord> selected;
    // Rows without a valid record are skipped, so the result can be shorter than the selection.
    for (int row : m_list.SelectedRows()) {
        if (auto record = RecordOfRow(row))
            selected.push_back(*record);
    }
    return selected;
}

void DeviceListController::RewriteRow(int row, const DeviceRecord& record)
{
    const DeviceRowTexts texts = RowTexts(record, static_cast<size_t>(row));
    // Only columns from kColumnName up to kDeviceColumnCount are rewritten.
    for (int column = kColumnName; column < kDeviceColumnCount; ++column)
        m_list.SetCellText(row, column, QString::fromStdString(texts[static_cast<size_t>(column)]));
    if (const auto index = m_list.GetUserData(row); index && *index < m_store.size())
        MarkRow(row, *index);
}

void DeviceListController::MarkRow(int row, size_t index)
{
    // Another host claimed this device at another address, or answered for it on another
    // interface: the row stays where the device was heard and says so, rather than moving
    // where any host on the LAN says.
    const DeviceEntryInfo& info = m_store.info(index);
    QStringList marks;
    if (const std::optional<AddressConflict>& conflict = info.conflict) {
        const QString claimed = QString::fromStdString(AddressText(conflict->claim));
        // The text names the replying host only when the conflict records a sender.
        marks << (conflict->sender ? TavrinText("IDS_ADDRESS_CLAIMED_BY", u"Also claimed at %1 by a reply from %2")
                                         .arg(claimed, QString::fromStdString(DottedText(conflict->sender->data())))
                                   : TavrinText("IDS_ADDRESS_CLAIMED", u"Also claimed at %1").arg(claimed));
    }
    if (info.origin.idConflict) {
        marks << TavrinText("IDS_ONVIF_ID_SHARED",
                            u"Another device answers with the same ONVIF id (cloned firmware?): check the address");
    }
    for (const HeardOn& other : info.alsoHeardOn) {
        marks << TavrinText("IDS_ALSO_HEARD_ON", u"Also heard on %1 (%2): another host may pose as it")
                     .arg(QString::fromStdString(other.interfaceName),
                          QString::fromStdString(DottedText(other.localAddress.data())));
    }
    // The marks are joined one per line; the text is empty when the device has none.
    m_list.SetRowMark(row, marks.join(QLatin1Char('\n')));
}

void DeviceListController::SortByAddressColumn()
{
    int addressColumn = -1;
    // The last column whose heading contains "IP" is used; with no such column the list is left
    // unsorted.
    for (int column = 0; column < m_list.columnCount(); ++column) {
        if (m_list.HeadingText(column).contains(QStringLiteral("IP")))
            addressColumn = column;
    }
    if (addressColumn < 0)
        return;
    m_list.busy = true;
    m_list.Sort(addressColumn, true);
    m_list.busy = false;
}
