#pragma once
// The device list's rows over the device store: the rows of the records a scan takes in, every
// row rewritten and sorted when a scan ends, rows and store cleared together, and the records
// behind the rows the user selected.

#include <optional>
#include <vector>

#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"

class CSortListCtrl;

class DeviceListController {
public:
    // list and store outlive the controller.
    DeviceListController(CSortListCtrl& list, DeviceStore& store);

    // A take-in's records: new rows in one insertion, changed rows rewritten.
    void AddOrRewriteRows(const std::vector<DeviceStore::OfferResult>& offers);
    // Every row's texts again from its record, then the rows in address order.
    void RewriteAndSortRows();
    // No rows and no stored records.
    void Clear();

    int rowCount() const;
    // While the list is being changed, its selection signals are not the user's.
    bool busy() const;
    bool HasSelection() const;
    std::optional<DeviceRecord> RecordOfRow(int row) const;
    std::optional<DeviceRecord> FirstSelectedRecord() const;
    // The records of the selected rows, in ascending row order.
    std::vector<DeviceRecord> SelectedRecords() const;

private:
    void RewriteRow(int row, const DeviceRecord& record);
    void MarkRow(int row, size_t index);
    void SortByAddressColumn();

    CSortListCtrl& m_list;
    DeviceStore& m_store;
};
