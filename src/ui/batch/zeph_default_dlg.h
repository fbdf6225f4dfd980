#pragma once
// Set ZEPH default: ClearLog and ImportConfig to each selected ZEPH recorder, one after the
// other (batch/zeph_jobs.h), with the Update Failed List for the recorders that failed.

#include "ui/batch/batch_dialog.h"

class DeviceHttp;

class CSetZEPHDefaultDlg : public CBatchDialog {
    Q_OBJECT
public:
    CSetZEPHDefaultDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, QWidget* parent = nullptr);

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;

private:
    DeviceHttp& m_http;
};
