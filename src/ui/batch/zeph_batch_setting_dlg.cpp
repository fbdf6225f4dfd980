/*
 * Builds the start address, mask, gateway and DNS fields under the common batch controls. At Start
 * each field is converted to the ANSI code page and cut to 255 bytes, and the planner, which lives
 * as long as the dialog, turns them into work for the selected devices. A refusal is written to
 * the status and the run is cancelled; otherwise the planned work runs one device after the other.
 */
#include "ui/batch/zeph_batch_setting_dlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "batch/zeph_network_plan.h"
#include "comm/code_pages.h"
#include "ui/batch/zeph_dialog_ids.h"
#include "ui/main/text_direction.h"
#include "ui/main/ui_text.h"

namespace {

// The byte limit each field is cut to before planning.
constexpr int kStartAddressBytes = 255;

// Adds a labelled row, naming both widgets "c<id>" like the other dialogs, and keeps the edit
// left-to-right.
QLineEdit* Field(QFormLayout* form, int labelId, const QString& label, int editId, const QString& text, QWidget* parent)
{
    auto* name = new QLabel(label, parent);
    name->setObjectName(QStringLiteral("c%1").arg(labelId));
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QStringLiteral("c%1").arg(editId));
    KeepLeftToRight(edit);  // every field here is an address
    form->addRow(name, edit);
    return edit;
}

std::string Ansi(const QLineEdit* edit, size_t bytes)
{
    std::string text = ToAnsi(ToU16(edit->text()));
    return text.substr(0, bytes);
}

}  // namespace

CZEPHBatchSettingDlg::CZEPHBatchSettingDlg(std::vector<DeviceRecord> devices, const ZephBatchFields& fields,
                                           DeviceHttp& http, Clock& clock, QWidget* parent)
    : CBatchDialog(std::move(devices), 1, BatchStatusMode::LatestLine, ZephDialogIds(), clock, parent), m_http(http),
      m_planner(std::make_unique<ZephNetworkPlanner>())
{
    setObjectName(QStringLiteral("CZEPHBatchSettingDlg"));
    setWindowTitle(QStringLiteral("ZEPH batch setting"));
    auto* form = new QFormLayout;
    m_address = Field(form, 1414, QStringLiteral("IP:"), 1419, fields.address, this);
    m_mask = Field(form, 1415, QStringLiteral("Mask:"), 1420, fields.mask, this);
    m_gateway = Field(form, 1012, QStringLiteral("Gateway:"), 1013, fields.gateway, this);
    m_dns = Field(form, 1416, QStringLiteral("DNS:"), 1421, QStringLiteral("8.8.8.8"), this);
    extraLayout()->addLayout(form);
}

CZEPHBatchSettingDlg::~CZEPHBatchSettingDlg() = default;

CBatchDialog::StartResult CZEPHBatchSettingDlg::StartRun(const std::vector<DeviceRecord>& devices)
{
    const ZephNetworkInput input{Ansi(m_address, kStartAddressBytes), Ansi(m_mask, kStartAddressBytes),
                                 Ansi(m_gateway, kStartAddressBytes), Ansi(m_dns, kStartAddressBytes)};
    // The planner gets the device count, so it can plan one address per device from the start
    // address.
    auto plan = m_planner->Plan(m_http, Credentials(), input, devices.size());
    // Out of range gets its own fixed text; every other refusal shows the planner's own message.
    if (plan.refusal && plan.refusal->kind == RefusalKind::kOutOfRange) {
        SetStatus(BatchText(u"Beyond the limits...", u"超過限定範圍..."));
        return StartResult::Cancelled;
    }
    if (plan.refusal) {
        SetStatus(QString::fromStdString(plan.refusal->message));
        return StartResult::Cancelled;
    }
    return StartSteps(devices, std::move(*plan.work)) ? StartResult::Started : StartResult::Cancelled;
}

// The status keeps the last device's line, so nothing is added here.
void CZEPHBatchSettingDlg::ShowSummary(const BatchSummary&)
{
    // The last recorder's line stays; the dialog has no summary of its own.
}
