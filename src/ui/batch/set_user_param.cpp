/*
 * Builds the first-account dialog and drives its run. The constructor lays out the account fields,
 * the firmware choice and a result box that starts out holding the device list. Execute gathers
 * the values, lets MakeAccountWork refuse a bad user name or password, then starts the devices on
 * m_run. A timer then polls the run on the window's thread and, once a summary is there, lists
 * each device that was not set up with its reason. Closing or destroying the dialog stops the
 * timer, cancels the run and waits up to kCloseWaitMs for running steps to end.
 */
#include "ui/batch/set_user_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "batch/account_job.h"
#include "batch/account_settings.h"
#include "features/hand_over.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kExecuteId = 1454;
constexpr int kCloseId = 1;
constexpr int kUserLabelId = 1412;
constexpr int kPasswordLabelId = 1413;
constexpr int kUserId = 1417;
constexpr int kPasswordId = 1418;
constexpr int kComplexId = 1201;
constexpr int kResultId = 1453;
constexpr int kFirmwareId = 1461;
constexpr int kUnusedCheckId = 1455;
constexpr int kPasswordButtonId = 1474;
// How often OnTimer asks the run for its summary while a run is going.
constexpr int kTimerMs = 200;
constexpr int kTipWidth = 250;
// One second more than kRunnerEndWaitMs, so StopRun waits a little longer than the runner itself
// allows for steps to end.
constexpr int64_t kCloseWaitMs = kRunnerEndWaitMs + 1000;

// Names a widget "c<id>" (1417 gives "c1417"), so each control can be found by its resource id.
template <typename W> W* Named(W* widget, int id)
{
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    return widget;
}

// The password rules, wrapped at the tip's width.
QString PasswordTip(size_t minimumLength)
{
    // With a minimum length of 8 the first rule reads "(1)More than or equal to 8 characters.";
    // carriage returns are dropped so only \n breaks remain, and the text is escaped before each
    // \n becomes <br>, so characters in a translation stay literal.
    QString text = TavrinText("IDS_PasswordTip",
                              u"(1)More than or equal to %d characters.\r\n(2)Allow uppercase letter, lowercase "
                              u"letter, number digit, and special character\r\n(3)Must have at least three types of "
                              u"character sets.");
    text.replace(QStringLiteral("%d"), QString::number(minimumLength));
    text.remove(QLatin1Char('\r'));
    return QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>")
        .arg(kTipWidth)
        .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

}  // namespace

SetUserParam::SetUserParam(std::vector<DeviceRecord> devices, QString user, QString password, DeviceHttp& http,
                           Clock& clock, QWidget* parent)
    : QDialog(parent), m_devices(std::move(devices)), m_http(http), m_run(clock, 1)
{
    setObjectName(QStringLiteral("SetUserParam"));
    setWindowTitle(TavrinText("IDS_SETUSER", u"Assign Username And Password At First Time Out Of Box"));
    // Read once here and reused at Execute, so the tooltip and the check agree even if the
    // settings change while the dialog is open.
    m_minimumLength = AccountValuesFromSettings().minimumLength;

    m_user = Named(new QLineEdit(user, this), kUserId);
    m_password = Named(new QLineEdit(password, this), kPasswordId);
    m_password->setEchoMode(QLineEdit::Password);
    auto* view = Named(new QPushButton(this), kPasswordButtonId);
    view->setIcon(QIcon(PasswordViewBitmap()));
    view->setAutoDefault(false);
    // Each press flips the password between hidden and shown.
    connect(view, &QPushButton::clicked, this, [this] {
        m_password->setEchoMode(m_password->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                              : QLineEdit::Password);
    });
    m_complex = Named(new QCheckBox(TavrinText("Complex_Password", u"Use Complex Password"), this), kComplexId);
    m_complex->setChecked(true);
    m_complex->setToolTip(PasswordTip(m_minimumLength));
    // Takes no part; kept so the dialog has every control of its resource.
    auto* unused = Named(new QCheckBox(this), kUnusedCheckId);
    unused->hide();

    m_firmware = Named(new QComboBox(this), kFirmwareId);
    // The item data (2, 1, 0) is cast to RecorderFirmware in OnExecute; index 0, the newest entry,
    // is the default.
    m_firmware->addItem(QStringLiteral("Firmware version 7728 later"), 2);
    m_firmware->addItem(QStringLiteral("Firmware version 7593 later"), 1);
    m_firmware->addItem(QStringLiteral("Firmware version 7593 before"), 0);
    m_firmware->setCurrentIndex(0);
    // Shown only when the first device is of recorder kind, and hidden for an empty list; when
    // hidden, the first item's value still goes into the job.
    m_firmware->setVisible(!m_devices.empty() && IsRecorderKind(m_devices.front().deviceKind));

    m_resultBox = Named(new QPlainTextEdit(this), kResultId);
    m_resultBox->setReadOnly(true);
    m_resultBox->setMinimumSize(320, 140);
    // Before any run the result box lists the devices the dialog will work on.
    m_resultBox->setPlainText(FromU16(AccountDeviceList(m_devices)).remove(QLatin1Char('\r')));

    m_execute = Named(new QPushButton(TavrinText("IDS_EXEC", u"Execute"), this), kExecuteId);
    auto* close = Named(new QPushButton(UiText("NVR", "Close", u"Close"), this), kCloseId);
    // Only Execute stays an auto-default button, so Enter in a field does not close the dialog.
    close->setAutoDefault(false);
    connect(m_execute, &QPushButton::clicked, this, &SetUserParam::OnExecute);
    connect(close, &QPushButton::clicked, this, &SetUserParam::reject);

    auto* account = new QGridLayout;
    account->addWidget(Named(new QLabel(UiText("NVR", "Username", u"Username"), this), kUserLabelId), 0, 0);
    account->addWidget(m_user, 0, 1);
    account->addWidget(Named(new QLabel(UiText("Mserver", "Password", u"Password"), this), kPasswordLabelId), 1, 0);
    account->addWidget(m_password, 1, 1);
    account->addWidget(view, 1, 2);
    account->addWidget(m_complex, 2, 1);
    account->addWidget(m_firmware, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_execute);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(account);
    layout->addWidget(m_resultBox, 1);
    layout->addLayout(buttons);

    // The default warning box; tests replace it through SetWarningBox.
    m_warn = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Warning"), text); };
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &SetUserParam::OnTimer);
}

SetUserParam::~SetUserParam()
{
    // The dialog must not be destroyed while a step may still use it, so the run is stopped and
    // waited for here too.
    StopRun();
}

QString SetUserParam::ResultText() const
{
    return m_resultBox->toPlainText();
}

void SetUserParam::OnExecute()
{
    // Nothing to do with no devices, and a second press while running is ignored.
    if (m_devices.empty() || m_run.Running())
        return;
    // The other account values come from the settings; only the minimum length is replaced, by the
    // value the tooltip was built with.
    AccountJobValues values = AccountValuesFromSettings();
    values.minimumLength = m_minimumLength;
    values.user = ToU16(m_user->text());
    values.password = ToU16(m_password->text());
    values.complexPassword = m_complex->isChecked();
    values.firmware = static_cast<RecorderFirmware>(m_firmware->currentData().toInt());
    // MakeAccountWork either refuses the values (one of three refusals below) or returns the step
    // and the holder its results go into.
    AccountWork work = MakeAccountWork(m_http, m_devices, std::move(values));
    if (work.refusal == AccountRefusal::kInvalidUserName) {
        m_warn(TavrinText("Check_Invalid_Username",
                          u"Invalid user name! Please check user name length and valid character"));
        return;
    }
    if (work.refusal == AccountRefusal::kInvalidPassword) {
        m_warn(TavrinText("Check_Invalid_Password",
                          u"Invalid password! Please check password length and valid character"));
        return;
    }
    // The refused character is appended in quotes, so a character c turns the message into
    // '...valid character: "c"'.
    if (work.refusal == AccountRefusal::kPasswordBreaksRecorderCommand) {
        // The recorders take the password bare, so the character that would cut it short is named.
        m_warn(TavrinText("Check_Invalid_Password",
                          u"Invalid password! Please check password length and valid character") +
               QStringLiteral(": \"%1\"").arg(QLatin1Char(work.refusedCharacter)));
        return;
    }
    // Kept for ShowResults, since the step fills the holder while the run goes on.
    m_results = std::move(work.results);
    // If the run does not start, the button stays enabled and no polling begins.
    if (!m_run.Start(m_devices, std::move(work.step)))
        return;
    // Re-enabled by OnTimer once the summary has been taken.
    m_execute->setEnabled(false);
    m_timer->start(kTimerMs);
}

void SetUserParam::OnTimer()
{
    // No summary yet means the run is still going; the next tick asks again.
    if (!m_run.TakeSummary())
        return;
    m_timer->stop();
    ShowResults();
    m_execute->setEnabled(true);
}

void SetUserParam::ShowResults()
{
    const std::vector<AccountResult> results = m_results->Take();
    std::u16string lines;
    // Results line up with m_devices by index, and the loop stops at the shorter list; with
    // results {kSet, other} for two devices, only the second device gets a line.
    for (size_t i = 0; i < results.size() && i < m_devices.size(); ++i) {
        if (results[i] == AccountResult::kSet)
            continue;
        const std::u16string text = ToU16(TavrinText(AccountResultKey(results[i]), AccountResultDefault(results[i])));
        lines += AccountResultLine(m_devices[i], text);
    }
    // When every device was set, the result box shows kAccountAllSet instead of an empty box.
    m_resultBox->setPlainText(
        FromU16(lines.empty() ? std::u16string(kAccountAllSet) : lines).remove(QLatin1Char('\r')));
}

void SetUserParam::StopRun()
{
    // The timer stops first, so no later tick shows results after the cancel.
    m_timer->stop();
    m_run.Cancel();
    m_run.WaitUntilStepsEnd(kCloseWaitMs);
}

void SetUserParam::reject()
{
    StopRun();
    // Closing through the button or Escape stops the run before the dialog closes.
    QDialog::reject();
}
