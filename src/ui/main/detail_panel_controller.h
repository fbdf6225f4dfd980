#pragma once
// The main window's detail panel: filled from the first selected row, its addressing-mode
// radios acting as one group, the two password fields' eyes, and what the user typed, read as
// the inputs of an Apply.

#include <QObject>
#include <QString>

#include <map>

#include "features/apply_network.h"

class DeviceListController;
class QLineEdit;
class QWidget;

class DetailPanelController : public QObject {
    Q_OBJECT
public:
    // controls are the window's, by id; they and rows outlive the controller.
    DetailPanelController(const std::map<int, QWidget*>& controls, const DeviceListController& rows,
                          QObject* parent = nullptr);

    // The list's selection changed, or a row was clicked.
    void OnSelectionChanged();
    void OnRowClicked();
    // Empties the panel's edits (after a run that may have changed the devices).
    void ClearEdits();

    // The fields, the addressing mode and the account as the user left them.
    PanelInputs ReadInputs() const;
    // The text of the label in front of a field.
    QString FieldName(int field) const;
    // Puts the cursor into a field with its text selected, for the user to correct it.
    void FocusField(int field);

signals:
    // A device's values fill the panel.
    void modelShown(int modelCode);
    // A click on a row: whether it holds one of the maintenance tool's recorders.
    void toolDeviceClicked(bool toolDevice);

private:
    void Fill();
    void OnAddressingRadioClicked(int id);
    void ApplyAddressingModeEnabling();
    int CheckedAddressingRadio() const;
    static void ToggleEcho(QLineEdit* password);
    QWidget* Control(int id) const;
    QLineEdit* Edit(int id) const;

    const std::map<int, QWidget*>& m_controls;
    const DeviceListController& m_rows;
};
