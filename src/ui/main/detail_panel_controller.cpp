/*
 * Drives the detail panel through the window's map of controls by id. Fill turns the first
 * selected record into per-control changes from FillPanel and applies them. The addressing radios
 * are kept exclusive by hand, and each click re-enables fields through AddressingModeEnabling.
 * ReadInputs gathers the edits back into PanelInputs for an Apply. Selection events are ignored
 * while the list reports busy, so changes the program makes to the list do not refill the panel.
 * Control and Edit use map::at, which throws std::out_of_range for an id the window lacks.
 */
#include "ui/main/detail_panel_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "features/detail_panel.h"
#include "features/panel_ids.h"
#include "ui/main/device_list_controller.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kAddressingRadios[] = {PanelId::kStatic, PanelId::kDhcp, PanelId::kPppoe};

// The name, addresses, ports, PPPoE texts, model code and MAC.
constexpr int kDetailEdits[] = {
    PanelId::kName,        PanelId::kAddress,      PanelId::kSubnetMask,    PanelId::kGateway,   PanelId::kHttpPort,
    PanelId::kUdpToolPort, PanelId::kPppoeAccount, PanelId::kPppoePassword, PanelId::kModelCode, PanelId::kMac};

// Each part of a change is optional and only the parts that are set are applied. A checked value
// reaches only buttons and is ignored on any other widget.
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

// Any id other than the DHCP or PPPoE radio reads as Static, including 0 when no radio is checked.
AddressingMode ModeOfRadio(int radio)
{
    switch (radio) {
    case PanelId::kDhcp:
        return AddressingMode::Dhcp;
    case PanelId::kPppoe:
        return AddressingMode::Pppoe;
    default:
        return AddressingMode::Static;
    }
}

}  // namespace

DetailPanelController::DetailPanelController(const std::map<int, QWidget*>& controls, const DeviceListController& rows,
                                             QObject* parent)
    : QObject(parent), m_controls(controls), m_rows(rows)
{
    // Connected to clicked rather than toggled, so the setChecked calls in
    // OnAddressingRadioClicked do not feed back into it.
    for (int id : kAddressingRadios) {
        connect(static_cast<QRadioButton*>(Control(id)), &QRadioButton::clicked, this,
                [this, id] { OnAddressingRadioClicked(id); });
    }
    connect(static_cast<QToolButton*>(Control(PanelId::kPasswordView)), &QToolButton::clicked, this,
            [this] { ToggleEcho(Edit(PanelId::kPassword)); });
    // The PPPoE password is shown masked too, with its own eye inside the field.
    QAction* pppoeView =
        Edit(PanelId::kPppoePassword)->addAction(QIcon(PasswordViewBitmap()), QLineEdit::TrailingPosition);
    pppoeView->setObjectName(QStringLiteral("pppoePasswordView"));
    connect(pppoeView, &QAction::triggered, this, [this] { ToggleEcho(Edit(PanelId::kPppoePassword)); });
}

void DetailPanelController::OnSelectionChanged()
{
    if (m_rows.busy())
        return;
    Fill();
}

void DetailPanelController::OnRowClicked()
{
    if (m_rows.busy())
        return;
    // A click refills the panel like a selection change, then also reports whether the row is a
    // tool recorder. The signal is false when the row has no record.
    Fill();
    const auto record = m_rows.FirstSelectedRecord();
    emit toolDeviceClicked(record && record->modelCode == kModelCodeRecorderFamily);
}

void DetailPanelController::Fill()
{
    // Any selected row enables the buttons, also one whose record is gone.
    if (!m_rows.HasSelection())
        return;
    for (int id : PanelId::kSelectionButtons)
        Control(id)->setEnabled(true);
    const auto record = m_rows.FirstSelectedRecord();
    // A selected row whose record is gone keeps the buttons enabled and leaves the panel's earlier
    // values in place.
    if (!record)
        return;
    emit modelShown(record->modelCode);
    // FillPanel's changes are keyed by id. An id missing from this window's map is skipped here,
    // where Control would throw.
    for (const auto& [id, change] : FillPanel(*record, UiTextLookup())) {
        if (const auto found = m_controls.find(id); found != m_controls.end())
            ApplyChange(found->second, change);
    }
}

void DetailPanelController::ClearEdits()
{
    // Only the ten edits of kDetailEdits are emptied; the account's user name and password stay.
    for (int id : kDetailEdits)
        Edit(id)->clear();
}

PanelInputs DetailPanelController::ReadInputs() const
{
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
    inputs.mac = ToU16(Edit(PanelId::kMac)->text());
    inputs.mode = ModeOfRadio(CheckedAddressingRadio());
    inputs.authentication = static_cast<QCheckBox*>(Control(PanelId::kAuthentication))->isChecked();
    inputs.userName = ToU16(Edit(PanelId::kUserName)->text());
    inputs.password = ToU16(Edit(PanelId::kPassword)->text());
    return inputs;
}

QString DetailPanelController::FieldName(int field) const
{
    // A field's label is the control just before it.
    const auto found = m_controls.find(field - 1);
    const auto* label = found != m_controls.end() ? qobject_cast<QLabel*>(found->second) : nullptr;
    return label != nullptr ? label->text() : QString();
}

void DetailPanelController::FocusField(int field)
{
    Edit(field)->setFocus();
    Edit(field)->selectAll();
}

void DetailPanelController::OnAddressingRadioClicked(int id)
{
    // The three radios act as one group: the clicked one alone is checked.
    for (int other : kAddressingRadios)
        static_cast<QRadioButton*>(Control(other))->setChecked(other == id);
    ApplyAddressingModeEnabling();
}

void DetailPanelController::ApplyAddressingModeEnabling()
{
    const auto record = m_rows.FirstSelectedRecord();
    // With no record behind the selection, the fields' enabling stays as it was.
    if (!record)
        return;
    for (const auto& [id, change] : AddressingModeEnabling(record->sourceKind, CheckedAddressingRadio()))
        ApplyChange(Control(id), change);
}

int DetailPanelController::CheckedAddressingRadio() const
{
    for (int id : kAddressingRadios) {
        if (static_cast<QRadioButton*>(Control(id))->isChecked())
            return id;
    }
    // Returns 0 when no radio is checked. ModeOfRadio reads this as Static, and
    // AddressingModeEnabling receives the 0 as it is.
    return 0;
}

void DetailPanelController::ToggleEcho(QLineEdit* password)
{
    // Switches between Password and Normal; any other echo mode becomes Password.
    password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    password->update();
}

QWidget* DetailPanelController::Control(int id) const
{
    return m_controls.at(id);
}

QLineEdit* DetailPanelController::Edit(int id) const
{
    return static_cast<QLineEdit*>(m_controls.at(id));
}
