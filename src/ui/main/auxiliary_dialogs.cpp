/*
 * Opens each of the window's smaller dialogs modally with exec(), parented on the window, and
 * gives the device dialogs the copies m_handOver builds, the system HTTP client and the shared
 * clock. Other Functions gets no devices directly: it receives callbacks that open the OSD switch
 * or the account dialog from inside it.
 */
#include "ui/main/auxiliary_dialogs.h"

#include "comm/device_http.h"
#include "ui/batch/osd_switch_dlg.h"
#include "ui/batch/sddp_setup_dlg.h"
#include "ui/batch/set_user_param.h"
#include "ui/batch/time_adjust_dlg.h"
#include "ui/main/about_dlg.h"
#include "ui/main/other_func_dlg.h"

AuxiliaryDialogs::AuxiliaryDialogs(QWidget& window, Clock& clock, HandOver handOver)
    : m_window(window), m_clock(clock), m_handOver(std::move(handOver))
{
}

void AuxiliaryDialogs::OpenAbout()
{
    CAboutDlg about(&m_window);
    about.exec();
}

void AuxiliaryDialogs::OpenOtherFunctions(const OtherFunctions& other)
{
    COtherFuncDlg::Actions actions;
    actions.browserAllowed = other.browserAllowed;
    actions.osdAllowed = other.osdAllowed;
    actions.osdSwitch = [this] { OpenOsdSwitch(); };
    actions.clearList = other.clearList;
    // m_handOver(true) runs when Other Functions opens, not on the click, so the account dialog
    // works on the selection as it stood then. With no devices the callback returns false and
    // shows nothing.
    actions.setUserAccount = [this, devices = m_handOver(true), other](QWidget* parent) {
        if (devices.empty())
            return false;
        SetUserParam setUser(devices, other.user, other.password, SystemDeviceHttp(), m_clock, parent);
        setUser.exec();
        return true;
    };
    COtherFuncDlg dialog(actions, &m_window);
    dialog.exec();
}

void AuxiliaryDialogs::OpenTimeAdjust(std::function<void()> clearDetailPanel)
{
    CTimeAdjustDlg dialog(m_handOver(true), SystemDeviceHttp(), m_clock, std::move(clearDetailPanel), &m_window);
    dialog.exec();
}

void AuxiliaryDialogs::OpenSddp()
{
    // Unlike the other device dialogs, SDDP gets its copies without the HTTPS remap.
    CSDDPSetup dialog(m_handOver(false), SystemDeviceHttp(), m_clock, &m_window);
    dialog.exec();
}

void AuxiliaryDialogs::OpenOsdSwitch()
{
    COSDSwitchDlg dialog(m_handOver(true), SystemDeviceHttp(), m_clock, &m_window);
    dialog.exec();
}
