#pragma once
// The Update Failed List every batch dialog offers after a run with failures: one checked row
// per failed device, showing its address; "Update" keeps the devices whose rows stay checked.

#include <QDialog>

#include <vector>

#include "discovery/store/device_record.h"

class QListWidget;

class CReUpdateDlg : public QDialog {
    Q_OBJECT
public:
    CReUpdateDlg(std::vector<DeviceRecord> failed, QWidget* parent = nullptr);

    // The devices of the checked rows, in list order; valid after "Update".
    std::vector<DeviceRecord> Kept() const;

private:
    std::vector<DeviceRecord> m_failed;
    QListWidget* m_list = nullptr;
};
