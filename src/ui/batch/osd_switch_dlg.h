#pragma once
// OSD Switch: the recorder family's devices show or hide their title, time and date overlay
// (batch/osd_switch_job.h), after a Yes/No question; other devices are counted without a
// request. The devices that failed are offered again in the Update Failed List.

#include <functional>

#include "ui/batch/batch_dialog.h"

class DeviceHttp;

class COSDSwitchDlg : public CBatchDialog {
    Q_OBJECT
public:
    COSDSwitchDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, QWidget* parent = nullptr);

    // The answer to "Would you like to show OSD ?"; tests give their own.
    using ShowQuestion = std::function<bool()>;
    void SetShowQuestion(ShowQuestion question) { m_askShow = std::move(question); }

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;

private:
    DeviceHttp& m_http;
    ShowQuestion m_askShow;
};
