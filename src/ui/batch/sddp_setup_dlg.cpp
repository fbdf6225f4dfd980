/*
 * Offers Disable or Enable SDDP Broadcast, with Enable preselected. On Start it runs one
 * SDDP-switch step per device with a single worker, using the account the base dialog reads from
 * the user and password fields named in SddpIds. After the summary the exit button is disabled,
 * and both buttons are enabled again kRestMs later. The devices are kept after the summary, so the
 * same selection can be switched again.
 */
#include "ui/batch/sddp_setup_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "batch/sddp_switch_job.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kSddpLabelId = 1414;
constexpr int kChoiceId = 1401;
// The buttons come back this long after the finish line, as the devices apply the switch.
constexpr int kRestMs = 2000;

// Unlike the other dialogs here, this one also gives ids to the user and password fields and their
// labels.
BatchDialogIds SddpIds()
{
    BatchDialogIds ids;
    ids.start = 1;
    ids.exit = 2;
    ids.user = 1417;
    ids.password = 1418;
    ids.userLabel = 1412;
    ids.passwordLabel = 1413;
    ids.status = 1402;
    return ids;
}

}  // namespace

CSDDPSetup::CSDDPSetup(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, SddpIds(), clock, parent), m_http(http)
{
    setObjectName(QStringLiteral("CSDDPSetup"));
    setWindowTitle(QStringLiteral("Simple Device Discovery Protocol/SDDP Switch Dialog"));
    startButton()->setText(UiText("Backup", "BTN_Start", u"Start"));
    exitButton()->setText(UiText("Backup", "BTN_Exit", u"Exit"));
    auto* label = new QLabel(QStringLiteral("SDDP"), this);
    label->setObjectName(QStringLiteral("c%1").arg(kSddpLabelId));
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("c%1").arg(kChoiceId));
    // StartRun reads the item data, 0 or 1, not the shown text.
    m_choice->addItem(UiText("NVR", "Disable", u"Disable"), 0);
    m_choice->addItem(UiText("NVR", "Enable SDDP", u"Enable SDDP Broadcast"), 1);
    m_choice->setCurrentIndex(1);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_choice, 1);
    extraLayout()->addLayout(row);
}

CBatchDialog::StartResult CSDDPSetup::StartRun(const std::vector<DeviceRecord>& devices)
{
    // A combo box with no current item cancels the start.
    if (m_choice->currentIndex() < 0)
        return StartResult::Cancelled;
    const bool enable = m_choice->currentData().toInt() != 0;
    return StartSteps(devices, SddpSwitchStep(m_http, Credentials(), enable)) ? StartResult::Started
                                                                              : StartResult::Cancelled;
}

void CSDDPSetup::ShowSummary(const BatchSummary& summary)
{
    QString text = BatchText(u"Update process Finish... %1", u"更新完成... %1").arg(summary.total);
    // The devices that did not take the switch are named by count: a refused login or a
    // device that never answered is not an update.
    if (summary.failed != 0)
        text += BatchText(u"\nFailed %1", u"\n失敗 %1").arg(summary.failed);
    text += SkippedText(summary);
    SetStatus(text);
    exitButton()->setEnabled(false);
    // The timer's lambda is tied to this dialog as its context object, so it does not run if the
    // dialog is destroyed before the two seconds pass.
    QTimer::singleShot(kRestMs, this, [this] {
        startButton()->setEnabled(true);
        exitButton()->setEnabled(true);
    });
}
