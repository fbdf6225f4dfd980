/*
 * Builds the batch IP setting dialog on the shared batch frame, with one worker and latest-line
 * status: a checkbox and edit per property, DHCP, the address-in-use check and the account
 * options. StartRun gathers the checked values into BatchIpValues and passes them to PlanBatchIp
 * with the network, HTTP client, address probe and a DialogEnvironment. It then reports the plan's
 * refusal or starts its step and settle work. The plan's record is kept: the account timer asks it
 * when the account dialog may open, the summary reads its skipped devices, and a re-run adds its
 * given addresses to those passed over. The environment opens the tool client and its report
 * listener on demand.
 */
#include "ui/batch/batch_ip_setting_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "app/tool_client.h"
#include "batch/address_in_use.h"
#include "batch/batch_ip_plan.h"
#include "comm/https_kinds.h"
#include "comm/text_copy.h"
#include "discovery/store/device_row_text.h"
#include "ui/batch/tool_reports.h"
#include "ui/main/text_direction.h"
#include "ui/main/ui_text.h"

namespace {

// Language code selecting the Traditional Chinese texts.
constexpr int kTraditionalChinese = 2;
// How often OnAccountTimer asks the record whether the account dialog may open.
constexpr int kAccountTimerMs = 200;

// Maps the frame's control ids to this dialog's BatchIpId values; the label texts stay null, so
// the language table's Username and Password are used.
BatchDialogIds Ids()
{
    BatchDialogIds ids;
    ids.start = BatchIpId::kStart;
    ids.exit = BatchIpId::kExit;
    ids.user = BatchIpId::kUser;
    ids.password = BatchIpId::kPassword;
    ids.userLabel = BatchIpId::kUserLabel;
    ids.passwordLabel = BatchIpId::kPasswordLabel;
    ids.status = BatchIpId::kStatus;
    ids.passwordButton = BatchIpId::kPasswordButton;
    return ids;
}

template <typename W> W* Named(W* widget, int id)
{
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    return widget;
}

// Process-wide, as the network is: a step that outlives the dialog's bounded wait still finds it.
AddressProbe& SystemProbe()
{
    static SystemAddressProbe probe;
    return probe;
}

bool Chinese()
{
    return LanguageCode() == kTraditionalChinese;
}

// A checked box's edit text; none for an unchecked box.
std::optional<std::string> Checked(const QCheckBox* box, const QLineEdit* edit)
{
    if (!box->isChecked())
        return std::nullopt;
    return edit->text().trimmed().toStdString();
}

}  // namespace

// Starts with the system network, probe and tool link; SetSurroundings and SetToolLink can replace
// them before a run.
CBatchIPSettingDlg::CBatchIPSettingDlg(std::vector<DeviceRecord> devices, BatchIpOpening opening, DeviceHttp& http,
                                       Clock& clock, QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, Ids(), clock, parent), m_http(http),
      m_opening(std::move(opening)), m_network(&SystemNetwork()), m_probe(&SystemProbe()),
      m_toolLink(std::make_unique<SystemToolLink>(clock))
{
    setObjectName(QStringLiteral("CBatchIPSettingDlg"));
    setWindowTitle(BatchText(u"Batch IP Setting", u"批次IP設定"));
    startButton()->setText(BatchText(u"Set", u"設定"));
    // The opening's account replaces the one the frame read from the settings.
    userEdit()->setText(QString::fromStdU16String(m_opening.user));
    passwordEdit()->setText(QString::fromStdU16String(m_opening.password));

    auto* group = Named(new QGroupBox(BatchText(u"Set Property", u"設定屬性"), this), BatchIpId::kGroup);
    auto* grid = new QGridLayout(group);
    m_nameBox = AddRow(grid, 0, BatchIpId::kNameBox, BatchText(u"Name", u"裝置名稱"), m_name, BatchIpId::kName);
    m_addressBox = AddRow(grid, 1, BatchIpId::kAddressBox, BatchText(u"IP Start From", u"IP起始位址"), m_address,
                          BatchIpId::kAddress);
    m_maskBox = AddRow(grid, 2, BatchIpId::kMaskBox, BatchText(u"Subnet Mask", u"網路遮罩"), m_mask, BatchIpId::kMask);
    m_gatewayBox =
        AddRow(grid, 3, BatchIpId::kGatewayBox, BatchText(u"Gateway", u"閘道器"), m_gateway, BatchIpId::kGateway);
    m_portBox =
        AddRow(grid, 4, BatchIpId::kPortBox, BatchText(u"HTTP Port No.", u"HTTP 埠號"), m_port, BatchIpId::kPort);
    m_dhcp = Named(new QCheckBox(QStringLiteral("DHCP"), group), BatchIpId::kDhcp);
    // Addresses and the port stay left-to-right even when the language is written right-to-left.
    for (QLineEdit* edit : {m_address, m_mask, m_gateway, m_port})
        KeepLeftToRight(edit);
    grid->addWidget(m_dhcp, 5, 0, 1, 2);
    m_inUseCheck = Named(new QCheckBox(TavrinText("IDS_ADDRESS_IN_USE_CHECK", u"Skip addresses already in use"), group),
                         BatchIpId::kInUseCheck);
    // Skipping addresses already in use is on by default.
    m_inUseCheck->setChecked(true);
    grid->addWidget(m_inUseCheck, 6, 0, 1, 2);
    extraLayout()->addWidget(group);
    m_account =
        Named(new QCheckBox(TavrinText("IDS_SETUSER", u"Assign Username And Password At First Time Out Of Box"), this),
              BatchIpId::kAccount);
    m_authentication =
        Named(new QCheckBox(TavrinText("IDS_AUTH_USE", u"Login The Device After Password Creation"), this),
              BatchIpId::kAuthentication);
    extraLayout()->addWidget(m_account);
    extraLayout()->addWidget(m_authentication);
    // DHCP leaves the device without a known address for the account dialog, and the reverse.
    connect(m_dhcp, &QCheckBox::toggled, this, [this](bool on) {
        // Each box clears the other only when turned on, so both can be off but never both on.
        if (on)
            m_account->setChecked(false);
    });
    connect(m_account, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_dhcp->setChecked(false);
    });

    // Questions and messages go through these members; each shows a modal box over the dialog.
    m_askLongName = [this] {
        return QMessageBox::question(this, windowTitle(),
                                     TavrinText("emsg_name_too_long", u"The device name is too long, which may cause "
                                                                      u"garbled characters.\n Still continue?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    m_message = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    m_accountTimer = new QTimer(this);
    connect(m_accountTimer, &QTimer::timeout, this, &CBatchIPSettingDlg::OnAccountTimer);
    // Comes last, after every box and edit it sets exists.
    FillFromFirstDevice();
}

CBatchIPSettingDlg::~CBatchIPSettingDlg()
{
    // The steps reach this dialog's tool link: they end before it goes.
    run().Cancel();
    // Runs before this dialog's members go; the frame's destructor then calls StopRun as well.
    run().WaitUntilStepsEnd(kRunnerEndWaitMs + 1000);
}

QCheckBox* CBatchIPSettingDlg::AddRow(QGridLayout* grid, int row, int boxId, const QString& text, QLineEdit*& edit,
                                      int editId)
{
    auto* box = Named(new QCheckBox(text, this), boxId);
    edit = Named(new QLineEdit(this), editId);
    grid->addWidget(box, row, 0);
    grid->addWidget(edit, row, 1);
    QLineEdit* paired = edit;
    // Checking or clearing a box enables or disables its edit.
    connect(box, &QCheckBox::toggled, paired, &QLineEdit::setEnabled);
    return box;
}

void CBatchIPSettingDlg::FillFromFirstDevice()
{
    for (QCheckBox* box : {m_nameBox, m_addressBox, m_maskBox, m_gatewayBox})
        box->setChecked(true);
    m_portBox->setChecked(false);
    for (QLineEdit* edit : {m_name, m_address, m_mask, m_gateway, m_port})
        edit->setEnabled(true);
    // With no devices the edits stay empty.
    if (devices().empty())
        return;
    const DeviceRecord& first = devices().front();
    m_name->setText(QString::fromStdString(FieldText(first.name)));
    m_address->setText(QString::fromStdString(AddressText(first)));
    // Mask and gateway are filled only for IPv4 devices; for others they keep their text.
    if (first.ipVersion == kIpVersion4) {
        m_mask->setText(QString::fromStdString(DottedText(first.subnetMask)));
        m_gateway->setText(QString::fromStdString(DottedText(first.gateway)));
    }
    // HTTPS device kinds show the opening's HTTP port rather than the device's own.
    const uint16_t port =
        IsHttpsDeviceKind(static_cast<int32_t>(first.deviceKind)) ? m_opening.httpPort : first.httpPort;
    m_port->setText(QString::number(port));
}

void CBatchIPSettingDlg::SetSurroundings(DatagramNetwork& network, AddressProbe& probe)
{
    m_network = &network;
    m_probe = &probe;
}

void CBatchIPSettingDlg::SetToolLink(std::unique_ptr<ToolLink> link)
{
    m_toolLink = std::move(link);
    // The client is dropped so the next OpenTool builds one on the new link.
    m_tool.reset();
}

// The start's questions go to message boxes; the tool's reports come to this dialog's title.
class CBatchIPSettingDlg::DialogEnvironment final : public BatchIpEnvironment {
public:
    explicit DialogEnvironment(CBatchIPSettingDlg& dialog) : m_dialog(dialog) {}

    bool ConfirmLongName() override { return m_dialog.m_askLongName(); }
    bool ToolProgramExists() override { return m_dialog.m_toolLink->ToolProgramExists(); }
    // The report listener and tool client are made on first use and reused afterwards; Listen is
    // called on every open with the current window title.
    std::shared_ptr<ToolClient> OpenTool() override
    {
        const std::u16string title = ToU16(m_dialog.windowTitle());
        if (m_dialog.m_reports == nullptr)
            m_dialog.m_reports = new ToolReports(m_dialog.run(), TOOL_SET_NETWORK, &m_dialog);
        m_dialog.m_reports->Listen(title);
        if (!m_dialog.m_tool)
            m_dialog.m_tool = std::make_shared<ToolClient>(*m_dialog.m_toolLink, title, m_dialog.m_opening.mainTitle);
        return m_dialog.m_tool;
    }

private:
    CBatchIPSettingDlg& m_dialog;
};

CBatchDialog::StartResult CBatchIPSettingDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    BatchIpValues values;
    values.credentials = Credentials();
    values.authentication = m_authentication->isChecked();
    if (m_nameBox->isChecked())
        values.name = ToU16(m_name->text());
    values.startAddress = Checked(m_addressBox, m_address);
    values.subnetMask = Checked(m_maskBox, m_mask);
    values.gateway = Checked(m_gatewayBox, m_gateway);
    values.httpPort = Checked(m_portBox, m_port);
    values.dhcp = m_dhcp->isChecked();
    values.inUseCheck = m_inUseCheck->isChecked();
    // The account dialog follows a run only when the box is checked and the opening gives a
    // callback to open it.
    values.accountAfterRun = m_account->isChecked() && static_cast<bool>(m_opening.openAccountDialog);
    values.traditionalChinese = Chinese();
    values.settleMs = m_settleMs;
    // Only a re-run from the Update Failed List comes after a run: it counts from the start
    // address again, passing over the addresses the earlier runs gave out.
    if (m_record) {
        // m_givenBefore grows over successive re-runs; the record is dropped once read so its
        // addresses are not added twice.
        for (const Ipv4& address : m_record->GivenAddresses())
            m_givenBefore.push_back(address);
        m_record.reset();
    }
    values.givenBefore = m_givenBefore;
    // The countdown's words are looked up here, on the window's thread.
    const std::string settle =
        TavrinText("IDS_BATCH_IP_SETTLE", u"Waiting for the devices to take their new addresses... %1 s").toStdString();
    // The text is captured by value; the first "%1" becomes the seconds, e.g. 12 gives "... 12 s",
    // and a text without "%1" is returned unchanged.
    values.settleText = [settle](int seconds) {
        std::string text = settle;
        const size_t at = text.find("%1");
        return at == std::string::npos ? text : text.replace(at, 2, std::to_string(seconds));
    };
    DialogEnvironment environment(*this);
    auto plan = PlanBatchIp(
        devices, std::move(values),
        {*m_network, m_http, *m_probe, HeardOnByMac(m_opening.heardOn), {}, AlsoHeardOnByMac(m_opening.alsoHeardOn)},
        environment);
    // Only bad input and missing authentication show a message; every refusal returns Cancelled,
    // so Start and Exit come back.
    if (plan.refusal) {
        if (plan.refusal->kind == RefusalKind::kBadInput)
            m_message(QString::fromStdString(plan.refusal->message));
        else if (plan.refusal->kind == RefusalKind::kNeedsAuthentication)
            m_message(TavrinText("IDS_AUTH_CHECK", u"Please CHECK the authentication"));
        return StartResult::Cancelled;
    }
    BatchIpWork& work = *plan.work;
    // Kept for the account timer, the summary and a later re-run.
    m_record = work.record;
    // A run that does not start leaves the account timer off.
    if (!StartSteps(devices, std::move(work.step), std::move(work.settle)))
        return StartResult::Cancelled;
    m_accountTimer->start(kAccountTimerMs);
    return StartResult::Started;
}

void CBatchIPSettingDlg::OnAccountTimer()
{
    // Polls until the record gives this dialog its turn; the timer then stops so the dialog opens
    // only once.
    if (!m_record || !m_record->TakeAccountDialogTurn())
        return;
    m_accountTimer->stop();
    if (m_opening.openAccountDialog)
        m_opening.openAccountDialog(m_record->AccountList());
    m_record->AccountDialogDone();
}

void CBatchIPSettingDlg::ShowSummary(const BatchSummary& summary)
{
    m_accountTimer->stop();
    // With no record, no device is listed as skipped.
    const std::vector<std::string> skipped = m_record ? m_record->Skipped() : std::vector<std::string>{};
    const QString text = QString::fromStdString(BatchIpSummaryText(summary.succeeded, skipped, Chinese()));
    SetStatus(text);
    // The summary is repeated in a message box only when m_summaryBox is set.
    if (m_summaryBox)
        QMessageBox::information(this, BatchText(u"Batch IP setting.", u"批次IP設定."), text);
}

void CBatchIPSettingDlg::Closing()
{
    // Stops the account polling and closes the tool client if one was opened.
    if (m_accountTimer != nullptr)
        m_accountTimer->stop();
    if (m_tool)
        m_tool->Close();
}
