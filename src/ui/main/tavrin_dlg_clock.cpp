// The buttons of time adjust, the SDDP switch and (from Other Functions) the OSD switch.
#include <QLineEdit>

#include "comm/device_http.h"
#include "features/panel_ids.h"
#include "ui/batch/osd_switch_dlg.h"
#include "ui/batch/sddp_setup_dlg.h"
#include "ui/batch/time_adjust_dlg.h"
#include "ui/main/tavrin_dlg.h"

namespace {

// The detail panel's ten edits: name, addresses, ports, PPPoE texts, model code and MAC.
constexpr int kDetailEdits[] = {
    PanelId::kName,        PanelId::kAddress,      PanelId::kSubnetMask,    PanelId::kGateway,   PanelId::kHttpPort,
    PanelId::kUdpToolPort, PanelId::kPppoeAccount, PanelId::kPppoePassword, PanelId::kModelCode, PanelId::kMac};

}  // namespace

void CTavrinDlg::ClearDetailEdits()
{
    for (int id : kDetailEdits)
        Edit(id)->clear();
}

void CTavrinDlg::OnTimeAdjustClicked()
{
    CTimeAdjustDlg dialog(
        HandOverSelected(true), SystemDeviceHttp(), m_clock, [this] { ClearDetailEdits(); }, this);
    dialog.exec();
}

void CTavrinDlg::OnSddpClicked()
{
    CSDDPSetup dialog(HandOverSelected(false), SystemDeviceHttp(), m_clock, this);
    dialog.exec();
}

void CTavrinDlg::OpenOsdSwitch()
{
    COSDSwitchDlg dialog(HandOverSelected(true), SystemDeviceHttp(), m_clock, this);
    dialog.exec();
}
