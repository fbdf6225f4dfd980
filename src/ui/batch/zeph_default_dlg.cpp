#include "ui/batch/zeph_default_dlg.h"

#include "batch/zeph_jobs.h"

namespace {

BatchDialogIds ZephIds()
{
    BatchDialogIds ids;
    ids.start = 1;
    ids.exit = 2;
    ids.user = 1417;
    ids.password = 1418;
    ids.userLabel = 1412;
    ids.passwordLabel = 1413;
    ids.status = 1422;
    ids.userLabelText = u"Username:";
    ids.passwordLabelText = u"Password:";
    return ids;
}

}  // namespace

CSetZEPHDefaultDlg::CSetZEPHDefaultDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock,
                                       QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, ZephIds(), clock, parent), m_http(http)
{
    setObjectName(QStringLiteral("CSetZEPHDefaultDlg"));
    setWindowTitle(QStringLiteral("Set ZEPH default"));
}

CBatchDialog::StartResult CSetZEPHDefaultDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    return StartSteps(devices, ZephDefaultStep(m_http, Credentials())) ? StartResult::Started : StartResult::Cancelled;
}

void CSetZEPHDefaultDlg::ShowSummary(const BatchSummary&)
{
    // The last recorder's line stays; the dialog has no summary of its own.
}
