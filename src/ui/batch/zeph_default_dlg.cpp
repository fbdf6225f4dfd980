/*
 * Runs ZephDefaultStep with the dialog's credentials over the selected devices through
 * CBatchDialog. No summary is added; the status keeps the last device's line.
 */
#include "ui/batch/zeph_default_dlg.h"

#include "batch/zeph_jobs.h"
#include "ui/batch/zeph_dialog_ids.h"

CSetZEPHDefaultDlg::CSetZEPHDefaultDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock,
                                       QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, ZephDialogIds(), clock, parent), m_http(http)
{
    setObjectName(QStringLiteral("CSetZEPHDefaultDlg"));
    setWindowTitle(QStringLiteral("Set ZEPH default"));
}

CBatchDialog::StartResult CSetZEPHDefaultDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    // Credentials are read when Start is pressed, so edits made before then are used.
    return StartSteps(devices, ZephDefaultStep(m_http, Credentials())) ? StartResult::Started : StartResult::Cancelled;
}

void CSetZEPHDefaultDlg::ShowSummary(const BatchSummary&)
{
    // The last recorder's line stays; the dialog has no summary of its own.
}
