/*
 * Runs a firmware update over the selected devices through the batch dialog base. Start asks for a
 * file, then hands one step per device to StartSteps. Models that FirmwareUsesTool picks go
 * through the maintenance tool instead of a direct upload; the ToolReports listener and ToolClient
 * for that path are created on the first tool run and reused by later Starts. The folder of the
 * last direct-upload file is remembered so the next file dialog opens there. SetToolLink drops the
 * cached client so the next tool run builds a new one on the new link.
 */
#include "ui/batch/fw_update_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "app/tool_client.h"
#include "app/tool_records.h"
#include "batch/firmware_job.h"
#include "ui/batch/tool_reports.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kKindId = 1460;
constexpr int kEncryptedId = 1465;
constexpr int kTraditionalChinese = 2;

// Only start, exit and status are set; every other BatchDialogIds field keeps its default member
// value.
BatchDialogIds FirmwareIds()
{
    BatchDialogIds ids;
    ids.start = 1045;
    ids.exit = 1046;
    ids.status = 1043;
    return ids;
}

// The tool path opens with no starting folder and only *.uot files. Otherwise the dialog opens in
// the last file's folder, or in the current directory the first time, with .bin and .img filters.
QString DefaultChooser(QWidget* parent, bool toolPath, const QString& lastPath)
{
    if (toolPath)
        return QFileDialog::getOpenFileName(parent, QString(), QStringLiteral("Firmware (*.uot)"));
    const QString folder = lastPath.isEmpty() ? QDir::currentPath() : QFileInfo(lastPath).absolutePath();
    return QFileDialog::getOpenFileName(parent, QString(), folder,
                                        QStringLiteral("Firmware Files (*.bin);;Img Files (*.img)"));
}

}  // namespace

CFWUpdateDlg::CFWUpdateDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, std::u16string mainTitle,
                           QWidget* parent)
    : CBatchDialog(std::move(devices), kFirmwareWorkers, BatchStatusMode::WorkerLines, FirmwareIds(), clock, parent),
      m_http(http), m_mainTitle(std::move(mainTitle)), m_toolLink(std::make_unique<SystemToolLink>(clock))
{
    setObjectName(QStringLiteral("CFWUpdateDlg"));
    setWindowTitle(BatchText(u"Firmware Update", u"軔體更新"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("c%1").arg(kKindId));
    m_kind->addItem(QStringLiteral("Camera"), static_cast<int>(FirmwareKind::Camera));
    m_kind->addItem(QStringLiteral("AI"), static_cast<int>(FirmwareKind::Ai));
    m_kind->addItem(QStringLiteral("Configure Parameter"), static_cast<int>(FirmwareKind::ConfigureParameter));
    m_encrypted = new QCheckBox(TavrinText("UseEncryptFile", u"Use Encrypted File"), this);
    m_encrypted->setObjectName(QStringLiteral("c%1").arg(kEncryptedId));
    extraLayout()->addWidget(m_kind);
    extraLayout()->addWidget(m_encrypted);
    // The kind and encrypted boxes are shown only when the first device's model calls for kinds.
    // StartRun reads the kind only while its box is not hidden.
    const bool kinds = !this->devices().empty() && ShowsFirmwareKinds(this->devices().front().modelCode);
    m_kind->setVisible(kinds);
    m_encrypted->setVisible(kinds);
    m_chooseFile = [this](bool toolPath, const QString& lastPath) { return DefaultChooser(this, toolPath, lastPath); };
}

CFWUpdateDlg::~CFWUpdateDlg() = default;

void CFWUpdateDlg::SetToolLink(std::unique_ptr<ToolLink> link)
{
    m_toolLink = std::move(link);
    // Without this reset, a later tool run would keep a client built on the old link.
    m_tool.reset();
}

QString CFWUpdateDlg::ChooseFile(bool toolPath)
{
    const QString chosen = m_chooseFile(toolPath, m_filePath);
    // Only a non-empty choice on the direct path is stored, so a cancelled dialog or a tool file
    // leaves the remembered folder unchanged.
    if (!chosen.isEmpty() && !toolPath)
        m_filePath = chosen;
    return chosen;
}

CBatchDialog::StartResult CFWUpdateDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    // The first device's model decides the path for the whole run; front() needs at least one
    // device.
    if (FirmwareUsesTool(devices.front().modelCode))
        return StartToolRun(devices);
    const QString file = ChooseFile(false);
    if (file.isEmpty())
        return StartResult::Cancelled;
    FirmwareJobValues values;
    values.credentials = Credentials();
    values.filePath = file.toStdString();
    // With the box hidden, kind keeps FirmwareJobValues' own default.
    if (!m_kind->isHidden() && m_kind->currentIndex() >= 0)
        values.kind = static_cast<FirmwareKind>(m_kind->currentData().toInt());
    values.encrypted = m_encrypted->isChecked();
    values.traditionalChinese = LanguageCode() == kTraditionalChinese;
    return StartSteps(devices, FirmwareUploadStep(m_http, values)) ? StartResult::Started : StartResult::Cancelled;
}

CBatchDialog::StartResult CFWUpdateDlg::StartToolRun(const std::vector<DeviceRecord>& devices)
{
    const QString file = ChooseFile(true);
    if (file.isEmpty())
        return StartResult::Cancelled;
    // The file is chosen before this check, so a missing tool program refuses only after the file
    // dialog has been answered.
    if (!m_toolLink->ToolProgramExists())
        return StartResult::Refused;
    // The tool reports to the window whose title it was started with: this dialog's.
    const std::u16string title = ToU16(windowTitle());
    // Listen is called on every tool run with the current title. The client, however, keeps the
    // title it was first created with.
    if (m_reports == nullptr)
        m_reports = new ToolReports(run(), TOOL_FW_UPDATE, this);
    m_reports->Listen(title);
    if (!m_tool)
        m_tool = std::make_shared<ToolClient>(*m_toolLink, title, m_mainTitle);
    FirmwareJobValues values;
    values.credentials = Credentials();
    values.filePath = file.toStdString();
    return StartSteps(devices, FirmwareToolStep(m_tool, values)) ? StartResult::Started : StartResult::Cancelled;
}

void CFWUpdateDlg::Closing()
{
    // The tool client is closed only if a tool run created one.
    if (m_tool)
        m_tool->Close();
}
