// The main window's detail panel: filling it from the selected row, the addressing-mode radios,
// Apply, the HTTPS option and the password view, and the copies handed to feature dialogs.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>

#include "app/app_lifetime.h"
#include "app/app_state.h"
#include "app/outcome_text.h"
#include "comm/device_http.h"
#include "discovery/sq610/sq610_sender.h"
#include "features/apply_network.h"
#include "features/detail_panel.h"
#include "features/hand_over.h"
#include "features/panel_ids.h"
#include "platform/clock.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_thread.h"

namespace {

// The three addressing radios, in the order CheckedAddressingRadio tries them.
// OnAddressingRadioClicked walks the same list to uncheck every one but the clicked radio.
constexpr int kAddressingRadios[] = {PanelId::kStatic, PanelId::kDhcp, PanelId::kPppoe};

// Applies only the parts of the change that are set, so an unset enabled, checked or text leaves
// that property as it is. A checked value sent to a control that is not a button is ignored.
void ApplyChange(QWidget* control, const ControlChange& change)
{
    if (change.enabled)
        control->setEnabled(*change.enabled);
    if (change.checked) {
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setChecked(*change.checked);
    }
    if (change.text)
        SetWidgetText(control, FromU16(*change.text));
}

// What Apply needs from the window while it runs as a job off the window's thread: its
// questions and message boxes are shown on the window's thread and waited for, the status
// label and the pending records are reached there too, and a window that has gone (or a
// job that was cancelled) answers every question with No.
class WindowApplyEnvironment : public ApplyEnvironment {
public:
    // The window and the status label are held as QPointer so that posted calls can tell they were
    // destroyed. The clock is held by reference, so it must outlive the environment.
    WindowApplyEnvironment(QPointer<CTavrinDlg> window, QPointer<QLabel> status, Clock& clock, std::stop_token stop)
        : m_window(std::move(window)), m_status(std::move(status)), m_clock(clock), m_stop(std::move(stop))
    {
    }

    DatagramNetwork& Network() override { return SystemNetwork(); }
    Clock& clock() override { return m_clock; }
    std::stop_token Stop() override { return m_stop; }
    // Asked on the window's thread and waited for. A window that has gone answers false, so a long
    // name is sent only after an explicit Yes.
    bool ConfirmLongName() override
    {
        return Ask([window = m_window] {
            if (!window)
                return false;
            const QString text =
                TavrinText("emsg_name_too_long",
                           u"The device name is too long, which may cause garbled characters.\\n Still continue?");
            return QMessageBox::question(window, Caption(), Lines(text), QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes;
        });
    }
    void ShowPppoeMissing() override
    {
        Show([window = m_window] {
            QMessageBox::information(window, TavrinText("IDS_ATTENTION", u"Attention"),
                                     TavrinText("IDS_INPUT_PPPOE_AC_PW", u"Please input PPPoE account and password."));
        });
    }
    // The reason with the number the label has always shown, so the failure never reads "OK".
    void ShowSendFailure(const Outcome& outcome) override
    {
        // Reads as "<code> / <reason>". It is posted without waiting, and it is dropped if the
        // label has gone by the time the call runs.
        const QString text = QStringLiteral("%1 / %2").arg(ApplySendCodeOf(outcome)).arg(FromU16(OutcomeText(outcome)));
        PostToWindowThread([status = m_status, text] {
            if (status)
                status->setText(text);
        });
    }
    void ShowRefreshHint() override
    {
        Show([window = m_window] {
            const QString text = TavrinText(
                "IDS_SUG_REFRESH", u"Network settings have been changed.\\nPlease refresh to update the information.");
            QMessageBox::information(window, Caption(), Lines(text));
        });
    }
    void ShowAuthenticationNeeded() override
    {
        Show([window = m_window] {
            QMessageBox::information(window, Caption(),
                                     TavrinText("IDS_AUTH_CHECK", u"Please CHECK the authentication"));
        });
    }
    void ShowRequestResult(const Outcome& outcome) override
    {
        // A failure shows the outcome's reason on a second line under "Request Fail". A success
        // shows no detail.
        const QString text = outcome.ok() ? TavrinText("IDS_REQUEST_SUCCESS", u"Request Success")
                                          : TavrinText("IDS_REQUEST_FAIL", u"Request Fail") + QLatin1Char('\n') +
                                                FromU16(OutcomeText(outcome));
        Show([window = m_window, text] { QMessageBox::information(window, Caption(), text); });
    }
    void QueueUpdatedRecord(const DeviceRecord& record) override
    {
        // The record is copied into the posted call and pushed on the window's thread, where the
        // pending records are taken in. A closed window drops it.
        PostToWindowThread([window = m_window, record] {
            if (window)
                window->pendingRecords().Push(record);
        });
    }
    DeviceHttp& Http() override { return SystemDeviceHttp(); }

private:
    static QString Caption() { return FromU16(ProductTitle()); }
    // The English defaults spell line breaks as backslash-n, as the language files do.
    static QString Lines(QString text) { return text.replace(QStringLiteral("\\n"), QStringLiteral("\n")); }

    // Every question goes through here with m_stop and false, which is how a cancelled job comes
    // to answer No.
    bool Ask(std::function<bool()> ask) { return AskOnWindowThread<bool>(std::move(ask), m_stop, false, m_clock); }
    // A message box the Apply waits for, as it did on the window's thread; none once the
    // window is gone.
    void Show(std::function<void()> show)
    {
        // Show goes through Ask so that the job blocks until the box is closed. The true it
        // returns is ignored.
        Ask([window = m_window, show = std::move(show)] {
            if (window)
                show();
            return true;
        });
    }

    QPointer<CTavrinDlg> m_window;
    QPointer<QLabel> m_status;
    Clock& m_clock;
    std::stop_token m_stop;
};

}  // namespace

// Maps the first selected row to a store index through the row's user data. A row with no user
// data, or with an index past the store's end, gives nullopt instead of reading out of range.
std::optional<DeviceRecord> CTavrinDlg::FirstSelectedRecord() const
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0)
        return std::nullopt;
    const auto index = m_list->GetUserData(row);
    if (!index || *index >= m_store.size())
        return std::nullopt;
    return m_store.entries()[*index];
}

void CTavrinDlg::OnSelectionChanged()
{
    // busy is set while the list is sorted, appended to or cleared, so the selection changes those
    // steps cause do not refill the panel.
    if (m_list->busy)
        return;
    FillPanelFromSelection();
}

void CTavrinDlg::OnRowClicked(int)
{
    if (m_list->busy)
        return;
    FillPanelFromSelection();
    const auto record = FirstSelectedRecord();
    // Only a click updates m_selectedIsToolDevice; a selection change alone leaves it as it was.
    // It is true only for the recorder family model code.
    m_selectedIsToolDevice = record && record->modelCode == kModelCodeRecorderFamily;
}

void CTavrinDlg::FillPanelFromSelection()
{
    // With no selection, the panel keeps its old contents and the selection buttons keep their
    // state.
    if (m_list->FirstSelectedRow() < 0)
        return;
    // The buttons are enabled before the record is looked up. A row with a stale index therefore
    // still enables them, even though the panel is not filled.
    for (int id : PanelId::kSelectionButtons)
        Control(id)->setEnabled(true);
    const auto record = FirstSelectedRecord();
    if (!record)
        return;
    m_selectedModel = record->modelCode;
    // FillPanel returns changes keyed by control id. Ids without an entry in m_controls are
    // skipped here, whereas ApplyAddressingModeEnabling calls Control for every id.
    for (const auto& [id, change] : FillPanel(*record, UiTextLookup())) {
        if (const auto found = m_controls.find(id); found != m_controls.end())
            ApplyChange(found->second, change);
    }
}

// Returns 0 when no radio is checked, and OnApplyClicked then treats the mode as Static.
int CTavrinDlg::CheckedAddressingRadio() const
{
    for (int id : kAddressingRadios) {
        if (static_cast<QRadioButton*>(Control(id))->isChecked())
            return id;
    }
    return 0;
}

void CTavrinDlg::OnAddressingRadioClicked(int id)
{
    // The three radios act as one group: the clicked one alone is checked.
    for (int other : kAddressingRadios)
        static_cast<QRadioButton*>(Control(other))->setChecked(other == id);
    // Re-runs the enabling so that the fields of the newly chosen mode follow the click.
    ApplyAddressingModeEnabling();
}

void CTavrinDlg::ApplyAddressingModeEnabling()
{
    const auto record = FirstSelectedRecord();
    if (!record)
        return;
    // Which fields are enabled depends on where the record came from as well as on the checked
    // mode.
    for (const auto& [id, change] : AddressingModeEnabling(record->sourceKind, CheckedAddressingRadio()))
        ApplyChange(Control(id), change);
}

void CTavrinDlg::ShowStandardMessage(const QString& text)
{
    QMessageBox::information(this, FromU16(ProductTitle()), text);
}

void CTavrinDlg::OnApplyClicked()
{
    if (Blocked())
        return;
    const QString macText = Edit(PanelId::kMac)->text();
    // The MAC is checked before the selection is even looked up. Both problems show the same text
    // id and stop the Apply.
    switch (CheckMacField(ToU16(macText))) {
    case MacFieldProblem::WrongLength:
        ShowStandardMessage(TavrinText("IDS_ERROR_MAC", u"error MAc !!"));
        return;
    case MacFieldProblem::BadCharacter:
        ShowStandardMessage(TavrinText("IDS_ERROR_MAC", u"error MAC !!"));
        return;
    case MacFieldProblem::None:
        break;
    }
    const auto record = FirstSelectedRecord();
    if (!record)
        return;
    // Each field is taken as typed, with no trimming. The MAC reuses the text that has just been
    // checked.
    PanelInputs inputs;
    inputs.name = ToU16(Edit(PanelId::kName)->text());
    inputs.address = ToU16(Edit(PanelId::kAddress)->text());
    inputs.subnetMask = ToU16(Edit(PanelId::kSubnetMask)->text());
    inputs.gateway = ToU16(Edit(PanelId::kGateway)->text());
    inputs.httpPort = ToU16(Edit(PanelId::kHttpPort)->text());
    inputs.udpToolPort = ToU16(Edit(PanelId::kUdpToolPort)->text());
    inputs.pppoeAccount = ToU16(Edit(PanelId::kPppoeAccount)->text());
    inputs.pppoePassword = ToU16(Edit(PanelId::kPppoePassword)->text());
    inputs.modelCode = ToU16(Edit(PanelId::kModelCode)->text());
    inputs.mac = ToU16(macText);
    switch (CheckedAddressingRadio()) {
    case PanelId::kDhcp:
        inputs.mode = AddressingMode::Dhcp;
        break;
    case PanelId::kPppoe:
        inputs.mode = AddressingMode::Pppoe;
        break;
    default:
        inputs.mode = AddressingMode::Static;
    }
    inputs.authentication = static_cast<QCheckBox*>(Control(PanelId::kAuthentication))->isChecked();
    inputs.userName = ToU16(Edit(PanelId::kUserName)->text());
    inputs.password = ToU16(Edit(PanelId::kPassword)->text());
    // Only records from a UDP reply get the field check, judged against the record's IP version.
    // RefuseUnusableField returns true when every field can be used.
    if (record->sourceKind == SourceKind::kUdpReply && !RefuseUnusableField(inputs, record->ipVersion))
        return;
    // A record the tool found goes through the tool when the tool program exists. Every other case
    // runs as an Apply job.
    if (ApplyThroughTool(*record, inputs))
        return;
    StartApplyJob(*record, inputs);
}

bool CTavrinDlg::RefuseUnusableField(const PanelInputs& inputs, uint32_t ipVersion)
{
    // field is the id of the first unusable edit, or 0 when there is none.
    const int field = FirstUnusableField(inputs, ipVersion);
    if (field == 0)
        return true;
    // The label in front of the field names it in the user's language.
    const auto* label = qobject_cast<QLabel*>(Control(field - 1));
    // A missing or non-label control leaves the name empty, so the message then starts with the
    // colon.
    const QString name = label != nullptr ? label->text() : QString();
    ShowStandardMessage(
        TavrinText("IDS_FIELD_NOT_VALID", u"%s: the value is not valid.").replace(QStringLiteral("%s"), name));
    // Focus and selection put the user straight on the value to correct.
    Edit(field)->setFocus();
    Edit(field)->selectAll();
    return false;
}

void CTavrinDlg::OnHttpsClicked()
{
    // Only remembered here; the port itself is read when a feature dialog asks for
    // HandOverSelected.
    m_httpsMode = static_cast<QCheckBox*>(Control(PanelId::kHttps))->isChecked();
}

void CTavrinDlg::OnPasswordViewClicked()
{
    ToggleEcho(Edit(PanelId::kPassword));
}

void CTavrinDlg::ToggleEcho(QLineEdit* password)
{
    // Each click flips the field between hidden and plain text.
    password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    password->update();
}

std::vector<DeviceRecord> CTavrinDlg::HandOverSelected(bool httpsRemap)
{
    // The port field is read whenever a feature dialog opens with the HTTPS option on.
    if (m_httpsMode) {
        bool ok = false;
        const uint port = Edit(PanelId::kHttpsPort)->text().toUInt(&ok);
        // Text that is not a number, or that is above 65535, sets the port to 0. For example,
        // "8443" gives 8443 and "70000" gives 0.
        m_httpsPort = ok && port <= 0xFFFF ? static_cast<uint16_t>(port) : 0;
    }
    std::vector<DeviceRecord> selected;
    // Rows whose index is stale are skipped, so the result can hold fewer records than there are
    // selected rows.
    for (int row : m_list->SelectedRows()) {
        const auto index = m_list->GetUserData(row);
        if (index && *index < m_store.size())
            selected.push_back(m_store.entries()[*index]);
    }
    return ::HandOverSelected(selected, httpsRemap, {m_httpsMode, m_httpsPort});
}

void CTavrinDlg::StartApplyJob(const DeviceRecord& record, const PanelInputs& inputs)
{
    // Finished Applies go; one still asking its question keeps running beside the new one.
    std::erase_if(m_applyJobs, [](const std::unique_ptr<JobRunner>& job) { return !job->Busy(); });
    // A new runner for each Apply, so an earlier Apply still waiting on a question is left
    // undisturbed.
    auto job = std::make_unique<JobRunner>(m_clock, 1);
    QPointer<QLabel> status(static_cast<QLabel*>(Control(PanelId::kStatusText)));
    Clock& clock = m_clock;
    QPointer<CTavrinDlg> window(this);
    // heardOn is looked up now, on the window's thread, and captured by value along with the
    // inputs.
    const std::optional<HeardOn> heardOn = m_store.HeardOnOf(record);
    job->Start(
        {record},
        [window, status, &clock, heardOn, inputs](const DeviceRecord& device, DeviceJobContext& context) {
            // A fresh environment for each run, bound to that run's stop token.
            WindowApplyEnvironment environment(window, status, clock, context.stop());
            return RunApply(device, heardOn, inputs, environment);
        },
        {}, AppStop());
    // The runner is kept here so that it lives until it has finished. The next Apply erases the
    // runners that are no longer busy.
    m_applyJobs.push_back(std::move(job));
}
