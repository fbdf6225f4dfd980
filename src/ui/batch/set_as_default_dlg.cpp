/*
 * Resets the selected devices to their defaults. The dialog gathers the account, the stored
 * recorder token and, for camera models, a target type; PlanDefault then either refuses or
 * supplies the step and settle wait that StartSteps runs. PlanDefault calls back through
 * DialogEnvironment, which asks the keep-network question and opens the maintenance tool with this
 * dialog's title as the report target. The ToolReports listener and ToolClient are created once
 * and reused. A hidden check box carries the NVR Mode setting: it is read when the dialog opens
 * and written back on close.
 */
#include "ui/batch/set_as_default_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/tool_client.h"
#include "batch/default_plan.h"
#include "batch/firmware_paths.h"
#include "features/hand_over.h"
#include "ui/batch/tool_reports.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kTargetLabelId = 1471;
constexpr int kTargetTypeId = 1473;
constexpr int kNvrDefaultId = 1201;
constexpr int kTraditionalChinese = 2;

BatchDialogIds DefaultIds()
{
    BatchDialogIds ids;
    ids.start = 1065;
    ids.exit = 1066;
    ids.status = 1074;
    return ids;
}

QString Caption()
{
    return BatchText(u"Set As Default", u"設成預設值");
}

}  // namespace

CSetAsDefaultDlg::CSetAsDefaultDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock,
                                   std::u16string mainTitle, QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, DefaultIds(), clock, parent), m_http(http),
      m_mainTitle(std::move(mainTitle)), m_toolLink(std::make_unique<SystemToolLink>(clock))
{
    setObjectName(QStringLiteral("CSetAsDefaultDlg"));
    setWindowTitle(Caption());
    m_targetLabel = new QLabel(UiText("NVR", "IDS_TARGET_TYPE", u"Target type"), this);
    m_targetLabel->setObjectName(QStringLiteral("c%1").arg(kTargetLabelId));
    m_targetType = new QComboBox(this);
    m_targetType->setObjectName(QStringLiteral("c%1").arg(kTargetTypeId));
    const QString camera = UiText("NVR", "IDS_CAMERA", u"Camera");
    // StartRun sends the item data, 1, 2 or 3, not the row index.
    m_targetType->addItem(camera, 1);
    m_targetType->addItem(QStringLiteral("Nelt"), 2);
    m_targetType->addItem(camera + QStringLiteral(" + Nelt"), 3);
    // Hidden at all times; it carries the "NVR Mode" setting from one dialog to the next.
    m_nvrDefault = new QCheckBox(QStringLiteral("NVR Setting Default"), this);
    m_nvrDefault->setObjectName(QStringLiteral("c%1").arg(kNvrDefaultId));
    m_nvrDefault->hide();
    auto* row = new QHBoxLayout;
    row->addWidget(m_targetLabel);
    row->addWidget(m_targetType, 1);
    extraLayout()->addLayout(row);
    // The target row is shown only when the first device has a camera model code. While it is
    // hidden, targetType keeps DefaultJobValues' default.
    const bool cameras = !this->devices().empty() && IsCameraModelCode(this->devices().front().modelCode);
    m_targetLabel->setVisible(cameras);
    m_targetType->setVisible(cameras);
    // Nothing in this file changes the hidden box, so Closing writes back what was read here. For
    // example, a stored value of 5 is written back as 1, and 0 stays 0.
    if (ReadSetting(settings::kNvrMode) != 0) {
        m_nvrDefault->setChecked(true);
        passwordEdit()->setText(QString::fromStdString(ReadSetting(settings::kDevicePassword)));
    }
    m_askKeepNetwork = [this] {
        return QMessageBox::question(this, windowTitle(), BatchText(u"To keep network setting ?", u"保留網路設定?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

CSetAsDefaultDlg::~CSetAsDefaultDlg() = default;

void CSetAsDefaultDlg::SetToolLink(std::unique_ptr<ToolLink> link)
{
    m_toolLink = std::move(link);
    // This forces OpenTool to build a new client on the new link rather than reuse the old one.
    m_tool.reset();
}

// The keep-network question goes to a message box; the tool's reports come to this dialog's
// title.
class CSetAsDefaultDlg::DialogEnvironment final : public DefaultEnvironment {
public:
    explicit DialogEnvironment(CSetAsDefaultDlg& dialog) : m_dialog(dialog) {}

    // This environment always returns a value, never an empty optional; a No answer is false.
    std::optional<bool> KeepNetwork() override { return m_dialog.m_askKeepNetwork(); }
    bool ToolProgramExists() override { return m_dialog.m_toolLink->ToolProgramExists(); }
    std::shared_ptr<ToolClient> OpenTool() override
    {
        // The listener and client are created on the first call only. Listen is repeated with the
        // current title each time, but an existing client keeps the title it was created with.
        const std::u16string title = ToU16(m_dialog.windowTitle());
        if (m_dialog.m_reports == nullptr)
            m_dialog.m_reports = new ToolReports(m_dialog.run(), TOOL_SET_DEFAULT, &m_dialog);
        m_dialog.m_reports->Listen(title);
        if (!m_dialog.m_tool)
            m_dialog.m_tool = std::make_shared<ToolClient>(*m_dialog.m_toolLink, title, m_dialog.m_mainTitle);
        return m_dialog.m_tool;
    }

private:
    CSetAsDefaultDlg& m_dialog;
};

CBatchDialog::StartResult CSetAsDefaultDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    DefaultJobValues values;
    values.credentials = Credentials();
    values.recorderToken = ReadSetting(settings::kRecorderAccessToken);
    if (!m_targetType->isHidden() && m_targetType->currentIndex() >= 0)
        values.targetType = m_targetType->currentData().toInt();
    DialogEnvironment environment(*this);
    auto plan = PlanDefault(devices, std::move(values), m_http, environment);
    // A refusal cancels without starting; plan.work is used only when there is no refusal.
    if (plan.refusal)
        return StartResult::Cancelled;
    return StartSteps(devices, std::move(plan.work->step), std::move(plan.work->settle)) ? StartResult::Started
                                                                                         : StartResult::Cancelled;
}

void CSetAsDefaultDlg::ShowSummary(const BatchSummary& summary)
{
    const QString text = QString::fromStdString(
        DefaultSummaryText(summary.succeeded, summary.failed, LanguageCode() == kTraditionalChinese));
    SetStatus(text);
    // The same text also appears in a message box while m_summaryBox is set.
    if (m_summaryBox)
        QMessageBox::information(this, Caption(), text);
}

void CSetAsDefaultDlg::Closing()
{
    // The hidden box's state is stored as 1 or 0 before the tool client is closed.
    WriteSetting(settings::kNvrMode, m_nvrDefault->isChecked() ? 1u : 0u);
    if (m_tool)
        m_tool->Close();
}
