/*
 * Asks on each Start whether to show or hide the OSD, then runs one OSD-switch step per device
 * with a single worker, showing only the latest status line. The summary gives the run's total
 * plus any skipped-device text.
 */
#include "ui/batch/osd_switch_dlg.h"

#include <QMessageBox>
#include <QPushButton>

#include "batch/osd_switch_job.h"
#include "ui/main/ui_text.h"

namespace {

BatchDialogIds OsdIds()
{
    BatchDialogIds ids;
    ids.start = 1065;
    ids.exit = 1066;
    ids.status = 1074;
    return ids;
}

}  // namespace

COSDSwitchDlg::COSDSwitchDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, OsdIds(), clock, parent), m_http(http)
{
    setObjectName(QStringLiteral("COSDSwitchDlg"));
    setWindowTitle(TavrinText("OSD_SWITCH", u"OSD Switch"));
    startButton()->setText(TavrinText("IDS_OK", u"OK"));
    exitButton()->setText(TavrinText("IDS_CANCEL", u"Cancel"));
    m_askShow = [this] {
        return QMessageBox::question(this, windowTitle(),
                                     TavrinText("OSD_SWITCH_CONFIRM", u"Would you like to show OSD ?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

CBatchDialog::StartResult COSDSwitchDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    // The question comes before StartSteps, and both Yes and No go on to start a run. No answer to
    // this question cancels.
    const bool show = m_askShow();
    return StartSteps(devices, OsdSwitchStep(m_http, Credentials(), show)) ? StartResult::Started
                                                                           : StartResult::Cancelled;
}

void COSDSwitchDlg::ShowSummary(const BatchSummary& summary)
{
    // The number shown is summary.total, not a count of successes.
    QString text = BatchText(u" %1 Items finished to Update", u"%1 部設備完成更新").arg(summary.total);
    text += SkippedText(summary);
    SetStatus(text);
}
