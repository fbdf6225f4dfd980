/*
 * Runs Time Adjust through CBatchDialog. At Start the values are read from m_values at that
 * moment, the dialog's credentials are added and TimeAdjustStep runs over the devices. At the end
 * ShowSummary either keeps the failing line with a fail box, or writes the total; in both cases
 * the detail panel is then emptied.
 */
#include "ui/batch/time_adjust_dlg.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

BatchDialogIds TimeAdjustIds()
{
    BatchDialogIds ids;
    ids.start = 1067;
    ids.exit = 1068;
    ids.status = 1070;
    return ids;
}

QString Caption()
{
    return BatchText(u"Time Adjust", u"時間校正");
}

}  // namespace

CTimeAdjustDlg::CTimeAdjustDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock,
                               std::function<void()> clearDetailPanel, QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, TimeAdjustIds(), clock, parent), m_http(http),
      m_clearDetailPanel(std::move(clearDetailPanel))
{
    setObjectName(QStringLiteral("CTimeAdjustDlg"));
    setWindowTitle(Caption());
    startButton()->setText(BatchText(u"Start", u"開始"));
    exitButton()->setText(BatchText(u"Exit", u"結束"));
    if (!this->devices().empty())
        SetStatus(
            BatchText(u"Select %1 Items to Update...", u"已選擇 %1 部設備準時間校正...").arg(this->devices().size()));
    // The default source reads the computer's time from the clock at each Start; the clock is
    // captured by reference and must outlive the dialog.
    m_values = [&clock] { return SystemTimeAdjustValues(clock); };
}

CBatchDialog::StartResult CTimeAdjustDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    TimeAdjustValues values = m_values();
    values.credentials = Credentials();
    return StartSteps(devices, TimeAdjustStep(m_http, std::move(values))) ? StartResult::Started
                                                                          : StartResult::Cancelled;
}

void CTimeAdjustDlg::ShowSummary(const BatchSummary& summary)
{
    // The failing device's line stays in the status: the step wrote it when it failed.
    if (summary.failed != 0 || summary.cancelled) {
        // A cancelled run gets no box; only a failure does.
        if (m_messageBoxes && !summary.cancelled)
            QMessageBox::information(this, Caption(), BatchText(u"Update Fail !!", u"更新失敗"));
    } else {
        // Three devices give "Time adjust finish! \nTotal Update 3 devices."; a total of zero
        // clears the status instead.
        const QString text =
            summary.total == 0 ? QString()
                               : BatchText(u"Time adjust finish! \nTotal Update %1 devices.", u"校正完成. 校正了 %1 台")
                                     .arg(summary.total);
        SetStatus(text);
        if (m_messageBoxes)
            QMessageBox::information(this, Caption(), text);
    }
    if (m_clearDetailPanel)
        m_clearDetailPanel();
}
