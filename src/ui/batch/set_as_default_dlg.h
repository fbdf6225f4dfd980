#pragma once
// Set As Default: the factory-default job (batch/default_job.h) over the selected devices,
// one after the other, with the target type for cameras, the keep-network question when the
// list holds a recorder-family device (batch/default_plan.h), and the two-stage reset's waiting phase before the
// summary.

#include <memory>

#include "ui/batch/batch_dialog.h"

class DeviceHttp;
class QCheckBox;
class QComboBox;
class QLabel;
class ToolClient;
class ToolLink;
class ToolReports;

class CSetAsDefaultDlg : public CBatchDialog {
    Q_OBJECT
public:
    CSetAsDefaultDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, std::u16string mainTitle,
                     QWidget* parent = nullptr);
    ~CSetAsDefaultDlg() override;

    // The answer to "To keep network setting ?"; tests give their own.
    using KeepNetworkQuestion = std::function<bool()>;
    void SetKeepNetworkQuestion(KeepNetworkQuestion question) { m_askKeepNetwork = std::move(question); }
    void SetToolLink(std::unique_ptr<ToolLink> link);
    // Whether the summary also shows its message box (tests leave it out).
    void SetSummaryBox(bool shown) { m_summaryBox = shown; }

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;
    void Closing() override;

private:
    class DialogEnvironment;
    DeviceHttp& m_http;
    std::u16string m_mainTitle;
    QLabel* m_targetLabel = nullptr;
    QComboBox* m_targetType = nullptr;
    QCheckBox* m_nvrDefault = nullptr;
    KeepNetworkQuestion m_askKeepNetwork;
    std::unique_ptr<ToolLink> m_toolLink;
    std::shared_ptr<ToolClient> m_tool;
    ToolReports* m_reports = nullptr;
    bool m_summaryBox = true;
};
