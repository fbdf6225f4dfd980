#pragma once
// Time Adjust: the selected devices' clocks set to the computer's time, one after the other
// (batch/time_adjust_job.h); the run stops at the first device that fails, with
// "Update Fail !!" and no summary. After the run the main window's detail panel is emptied.

#include <functional>

#include "batch/time_adjust_job.h"
#include "ui/batch/batch_dialog.h"

class DeviceHttp;

class CTimeAdjustDlg : public CBatchDialog {
    Q_OBJECT
public:
    // clearDetailPanel: empties the main window's ten detail edits; called after every run.
    CTimeAdjustDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock,
                   std::function<void()> clearDetailPanel, QWidget* parent = nullptr);

    // What a run sends with: the computer's time, zone, area table and locale region, read
    // when Start is pressed; tests give fixed ones.
    using ValuesSource = std::function<TimeAdjustValues()>;
    void SetValuesSource(ValuesSource source) { m_values = std::move(source); }
    // Whether the end of a run also shows its message box (tests leave it out).
    void SetMessageBoxes(bool shown) { m_messageBoxes = shown; }

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;
    AfterRun AfterSummary() const override { return AfterRun::End; }

private:
    DeviceHttp& m_http;
    std::function<void()> m_clearDetailPanel;
    ValuesSource m_values;
    bool m_messageBoxes = true;
};
