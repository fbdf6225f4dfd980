#pragma once
// The browser that double-clicked devices open in; stored in the settings file on OK.

#include <QDialog>

class QComboBox;
class QLineEdit;

class CBrowserSetting : public QDialog {
    Q_OBJECT
public:
    explicit CBrowserSetting(QWidget* parent = nullptr);

private:
    void Browse();
    void StoreAndClose();

    QComboBox* m_choice;  // 1467
    QLineEdit* m_path;    // 1470
};
