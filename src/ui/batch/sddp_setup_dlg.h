#pragma once
// The SDDP switch: the main list's selected devices turn their SDDP broadcast on or off
// (batch/sddp_switch_job.h). The status counts every selected row, also those whose model
// takes no request; the devices stay for another Start.

#include "ui/batch/batch_dialog.h"

class DeviceHttp;
class QComboBox;

class CSDDPSetup : public CBatchDialog {
    Q_OBJECT
public:
    // devices: the main list's selected rows, in ascending row order.
    CSDDPSetup(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, QWidget* parent = nullptr);

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;
    AfterRun AfterSummary() const override { return AfterRun::KeepDevices; }

private:
    DeviceHttp& m_http;
    QComboBox* m_choice = nullptr;
};
