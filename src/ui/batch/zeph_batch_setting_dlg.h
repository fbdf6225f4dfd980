#pragma once
// ZEPH batch setting: consecutive static addresses from a start address, with a common mask,
// gateway and DNS server, one ZEPH recorder after the other (batch/zeph_jobs.h). The values
// are checked and the addresses planned for the dialog's whole life (batch/zeph_network_plan.h):
// a re-run from the Update Failed List never sends an address again.

#include "ui/batch/batch_dialog.h"

#include <memory>

class DeviceHttp;
class QLineEdit;
class ZephNetworkPlanner;

struct ZephBatchFields {
    QString address;  // the main window's "IP Address"
    QString mask;     // its "Submask"
    QString gateway;  // its "Gateway"
};

class CZEPHBatchSettingDlg : public CBatchDialog {
    Q_OBJECT
public:
    CZEPHBatchSettingDlg(std::vector<DeviceRecord> devices, const ZephBatchFields& fields, DeviceHttp& http,
                         Clock& clock, QWidget* parent = nullptr);
    ~CZEPHBatchSettingDlg() override;

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;

private:
    DeviceHttp& m_http;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_gateway = nullptr;
    QLineEdit* m_dns = nullptr;
    std::unique_ptr<ZephNetworkPlanner> m_planner;
};
