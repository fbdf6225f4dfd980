/*
 * Implements the frame shared by the batch dialogs. The constructor builds the account edits,
 * status label, Start and Exit and the timer, leaving extraLayout to the subclass. OnStart calls
 * the subclass's StartRun, which calls StartSteps to clear the status store, start the BatchRun
 * and start the 500 ms timer. OnTimer copies newer status text to the label and, once the run
 * gives up its summary, shows it and decides what becomes of the device list. Exit, reject, close
 * and destruction all go through StopRun.
 */
#include "ui/batch/batch_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "batch/batch_status.h"
#include "comm/code_pages.h"
#include "ui/batch/re_update_dlg.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kTimerMs = 500;
// Language code that selects the Traditional Chinese text in BatchText.
constexpr int kTraditionalChinese = 2;
// Exit waits this long for the steps: their transfers look at the stop between chunks and
// inside every wait, so they end in well under it.
constexpr int64_t kExitWaitMs = kRunnerEndWaitMs + 1000;

QString Name(int id)
{
    return QStringLiteral("c%1").arg(id);
}

// Names a widget "c<id>", e.g. id 1301 becomes c1301, so it can be found by its control id.
template <typename W> W* Named(W* widget, int id)
{
    widget->setObjectName(Name(id));
    return widget;
}

}  // namespace

QString BatchText(const char16_t* english, const char16_t* chinese)
{
    return QString::fromUtf16(LanguageCode() == kTraditionalChinese ? chinese : english);
}

CBatchDialog::CBatchDialog(std::vector<DeviceRecord> devices, size_t workers, BatchStatusMode mode,
                           const BatchDialogIds& ids, Clock& clock, QWidget* parent)
    : QDialog(parent), m_clock(clock), m_devices(std::move(devices)), m_run(clock, workers),
      m_status(std::make_shared<BatchStatusStore>(mode == BatchStatusMode::WorkerLines ? workers : 0))
{
    m_user = Named(new QLineEdit(QString::fromStdString(ReadSetting(settings::kDeviceUserName)), this), ids.user);
    m_password =
        Named(new QLineEdit(QString::fromStdString(ReadSetting(settings::kDevicePassword)), this), ids.password);
    m_password->setEchoMode(QLineEdit::Password);
    auto* view = Named(new QPushButton(this), ids.passwordButton);
    view->setIcon(QIcon(PasswordViewBitmap()));
    // Not auto-default, so it never becomes the button Enter presses.
    view->setAutoDefault(false);
    connect(view, &QPushButton::clicked, this, [this] {
        m_password->setEchoMode(m_password->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                              : QLineEdit::Password);
        m_password->update();
    });

    auto* account = new QGridLayout;
    // Fixed label texts from ids win over the language table's entries.
    const QString userLabel =
        ids.userLabelText != nullptr ? QString::fromUtf16(ids.userLabelText) : UiText("NVR", "Username", u"Username");
    const QString passwordLabel = ids.passwordLabelText != nullptr ? QString::fromUtf16(ids.passwordLabelText)
                                                                   : UiText("Mserver", "Password", u"Password");
    account->addWidget(Named(new QLabel(userLabel, this), ids.userLabel), 0, 0);
    account->addWidget(m_user, 0, 1);
    account->addWidget(Named(new QLabel(passwordLabel, this), ids.passwordLabel), 1, 0);
    account->addWidget(m_password, 1, 1);
    account->addWidget(view, 1, 2);

    m_statusLabel = Named(new QLabel(this), ids.status);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_statusLabel->setMinimumSize(320, 110);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_start = Named(new QPushButton(BatchText(u"Start", u"開始"), this), ids.start);
    m_exitButton = Named(new QPushButton(BatchText(u"Exit", u"退出"), this), ids.exit);
    m_exitButton->setAutoDefault(false);
    connect(m_start, &QPushButton::clicked, this, &CBatchDialog::OnStart);
    connect(m_exitButton, &QPushButton::clicked, this, &CBatchDialog::OnExit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_exitButton);

    m_extras = new QVBoxLayout;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(account);
    layout->addLayout(m_extras);
    layout->addWidget(m_statusLabel, 1);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CBatchDialog::OnTimer);
    // Comes after m_start exists, since an empty selection disables it.
    ShowSelectionCount();
}

CBatchDialog::~CBatchDialog()
{
    StopRun();
}

void CBatchDialog::ShowSelectionCount()
{
    if (m_devices.empty()) {
        SetStatus(QStringLiteral("No Select Item"));
        m_start->setEnabled(false);
        return;
    }
    SetStatus(BatchText(u"Select %1 Items to Update...", u"已選擇 %1 部設備準備進行更新...").arg(m_devices.size()));
}

BatchCredentials CBatchDialog::Credentials() const
{
    return {ToU16(m_user->text()), ToU16(m_password->text())};
}

void CBatchDialog::SetStatus(const QString& text)
{
    m_status->Replace(text.toStdString());
    // Recording the version keeps OnTimer from writing the same text back on its next tick.
    m_shownVersion = m_status->Version();
    SetWidgetText(m_statusLabel, text);
}

bool CBatchDialog::StartSteps(const std::vector<DeviceRecord>& devices, BatchStepWork step, BatchSettleWork settle)
{
    // Cleared first so lines from an earlier run do not show.
    m_status->Clear();
    // A start that fails leaves the timer stopped, so no summary is looked for.
    if (!m_run.Start(devices, std::move(step), std::move(settle), m_status))
        return false;
    m_timer->start(kTimerMs);
    return true;
}

void CBatchDialog::OnStart()
{
    // Both buttons are off while StartRun may show modal questions; Exit always comes back, Start
    // only on Cancelled.
    m_start->setEnabled(false);
    m_exitButton->setEnabled(false);
    if (m_devices.empty()) {
        m_exitButton->setEnabled(true);
        return;
    }
    const StartResult result = StartRun(m_devices);
    m_exitButton->setEnabled(true);
    if (result == StartResult::Cancelled)
        m_start->setEnabled(true);
}

void CBatchDialog::OnTimer()
{
    // The label is rewritten only when the store's version differs from the one last shown.
    if (m_status->Version() != m_shownVersion) {
        m_shownVersion = m_status->Version();
        SetWidgetText(m_statusLabel, QString::fromStdString(m_status->Text()));
    }
    // Set while a summary is handled, which can open modal dialogs; a tick arriving then only
    // refreshes the text.
    if (m_busy)
        return;
    const auto summary = m_run.TakeSummary();
    if (!summary)
        return;
    m_busy = true;
    // Stopped before the summary is handled; a re-run's StartSteps starts it again.
    m_timer->stop();
    ShowSummary(*summary);
    // Read before OfferReUpdate can start a new run on m_run.
    const std::vector<DeviceRecord> failed = m_run.FailedDevices();
    const AfterRun after = AfterSummary();
    // The list is offered only when the subclass asks for it, some device failed and the run was
    // not cancelled; e.g. 3 failed of 10 after a normal end opens it. Otherwise End, or
    // OfferFailedList with no failures, clears the devices, and KeepDevices keeps them.
    if (after == AfterRun::OfferFailedList && !failed.empty() && !summary->cancelled)
        OfferReUpdate(failed);
    else if (after != AfterRun::KeepDevices)
        m_devices.clear();
    m_busy = false;
}

QString SkippedText(const BatchSummary& summary)
{
    if (summary.skipped == 0)
        return {};
    return BatchText(u"\nSkipped %1 (nothing to set on them)", u"\n略過 %1 部設備 (無可設定項目)").arg(summary.skipped);
}

void CBatchDialog::ShowSummary(const BatchSummary& summary)
{
    // E.g. 8 succeeded, 2 failed, 1 skipped gives the finish line and then a second line for the
    // one skipped.
    SetStatus(BatchText(u"Update finished. success %1 devices. failed %2 devices",
                        u"更新完成. 更新成功 %1 部設備. 更新失敗 %2 部設備")
                  .arg(summary.succeeded)
                  .arg(summary.failed) +
              SkippedText(summary));
}

void CBatchDialog::OfferReUpdate(const std::vector<DeviceRecord>& failed)
{
    CReUpdateDlg again(failed, this);
    // Cancelling the list or keeping no device leaves no devices to run.
    if (again.exec() != QDialog::Accepted || again.Kept().empty()) {
        m_devices.clear();
        return;
    }
    m_devices = again.Kept();
    // Runs the kept devices at once, as if Start were pressed, through the same StartRun.
    OnStart();
}

void CBatchDialog::StopRun()
{
    // Timer first, so no tick takes a summary while the run is being cancelled.
    m_timer->stop();
    m_run.Cancel();
    // Waits at most kExitWaitMs for the steps before Closing lets the subclass tidy up.
    m_run.WaitUntilStepsEnd(kExitWaitMs);
    Closing();
}

void CBatchDialog::OnExit()
{
    StopRun();
    // Exit drops the devices and accepts; closing the window rejects instead.
    m_devices.clear();
    accept();
}

// Escape comes through reject, so it too stops the run before the dialog hides.
void CBatchDialog::reject()
{
    StopRun();
    QDialog::reject();
}

void CBatchDialog::closeEvent(QCloseEvent* event)
{
    StopRun();
    QDialog::closeEvent(event);
}
