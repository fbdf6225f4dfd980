#pragma once
// The Other Functions dialog. Its switches for dialogs that are not built yet are hidden.

#include <QDialog>

#include <functional>

class COtherFuncDlg : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        bool browserAllowed = true;       // not in the browser-restricted edition
        std::function<void()> clearList;  // the main window's ClearList
        // Opens Set User Account with the handed-over devices; false when there are none.
        std::function<bool(QWidget* parent)> setUserAccount;
        bool osdAllowed = false;          // the selected device is one of the tool's
        std::function<void()> osdSwitch;  // opens the OSD switch on the handed-over devices
    };
    explicit COtherFuncDlg(Actions actions, QWidget* parent = nullptr);
};
