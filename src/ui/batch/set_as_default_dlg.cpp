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
#include "batch/default_job.h"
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
    const bool cameras = !this->devices().empty() && IsCameraModelCode(this->devices().front().modelCode);
    m_targetLabel->setVisible(cameras);
    m_targetType->setVisible(cameras);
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
    m_tool.reset();
}

CBatchDialog::StartResult CSetAsDefaultDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    DefaultJobValues values;
    values.credentials = Credentials();
    values.recorderToken = ReadSetting(settings::kRecorderAccessToken);
    if (IsCameraKind(devices.front().deviceKind) && !m_targetType->isHidden() && m_targetType->currentIndex() >= 0)
        values.targetType = m_targetType->currentData().toInt();
    if (devices.front().modelCode == kModelCodeRecorderFamily) {
        values.keepNetwork = m_askKeepNetwork();
        values.toolInstalled = m_toolLink->ToolProgramExists();
        if (!*values.keepNetwork && values.toolInstalled) {
            const std::u16string title = ToU16(windowTitle());
            if (m_reports == nullptr)
                m_reports = new ToolReports(run(), TOOL_SET_DEFAULT, this);
            m_reports->Listen(title);
            if (!m_tool)
                m_tool = std::make_shared<ToolClient>(*m_toolLink, title, m_mainTitle);
            values.tool = m_tool;
        }
    }
    DefaultWork work = MakeDefaultWork(m_http, std::move(values));
    return StartSteps(devices, std::move(work.step), std::move(work.settle)) ? StartResult::Started
                                                                             : StartResult::Cancelled;
}

void CSetAsDefaultDlg::ShowSummary(const BatchSummary& summary)
{
    const QString text = QString::fromStdString(
        DefaultSummaryText(summary.succeeded, summary.failed, LanguageCode() == kTraditionalChinese));
    SetStatus(text);
    if (m_summaryBox)
        QMessageBox::information(this, Caption(), text);
}

void CSetAsDefaultDlg::Closing()
{
    WriteSetting(settings::kNvrMode, m_nvrDefault->isChecked() ? 1u : 0u);
    if (m_tool)
        m_tool->Close();
}
