#pragma once
// The main window's smaller dialogs: About, Other Functions (with the OSD switch and the first
// account of the selected devices), Time Adjust and the SDDP switch. Each is modal over the
// window and works on copies of the selected devices.

#include <QString>

#include <functional>
#include <vector>

#include "discovery/store/device_record.h"
#include "platform/clock.h"

class QWidget;

class AuxiliaryDialogs {
public:
    // The copies of the selected devices for a dialog, with or without the HTTPS remap.
    using HandOver = std::function<std::vector<DeviceRecord>(bool httpsRemap)>;

    // What Other Functions offers, as the window stands when it opens.
    struct OtherFunctions {
        bool browserAllowed = true;
        bool osdAllowed = false;
        std::function<void()> clearList;
        // The account the first-account dialog starts from.
        QString user;
        QString password;
    };

    // The window outlives the dialogs.
    AuxiliaryDialogs(QWidget& window, Clock& clock, HandOver handOver);

    void OpenAbout();
    void OpenOtherFunctions(const OtherFunctions& other);
    // clearDetailPanel runs after every run of the dialog: the devices' values have changed.
    void OpenTimeAdjust(std::function<void()> clearDetailPanel);
    void OpenSddp();

private:
    void OpenOsdSwitch();

    QWidget& m_window;
    Clock& m_clock;
    HandOver m_handOver;
};
