#pragma once
// ZEPH batch setting: consecutive static addresses from a start address, with a common mask,
// gateway and DNS server, one ZEPH recorder after the other (batch/zeph_jobs.h).

#include "ui/batch/batch_dialog.h"

class DeviceHttp;
class QLineEdit;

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

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;

private:
    DeviceHttp& m_http;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_gateway = nullptr;
    QLineEdit* m_dns = nullptr;
};
