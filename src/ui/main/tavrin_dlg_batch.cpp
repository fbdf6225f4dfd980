// The feature buttons that open the batch dialogs (ui/batch) over the selected devices.
#include <QLineEdit>

#include "app/app_state.h"
#include "comm/device_http.h"
#include "features/panel_ids.h"
#include "ui/batch/fw_update_dlg.h"
#include "ui/batch/set_as_default_dlg.h"
#include "ui/batch/zeph_batch_setting_dlg.h"
#include "ui/batch/zeph_default_dlg.h"
#include "ui/main/tavrin_dlg.h"

namespace {

constexpr int kZephRecorderModel = 9992;

}  // namespace

void CTavrinDlg::OnFirmwareUpdateClicked()
{
    CFWUpdateDlg dialog(HandOverSelected(true), SystemDeviceHttp(), m_clock, ProductTitle(), this);
    dialog.exec();
}

void CTavrinDlg::OnSetAsDefaultClicked()
{
    if (m_selectedModel == kZephRecorderModel) {
        CSetZEPHDefaultDlg dialog(HandOverSelected(false), SystemDeviceHttp(), m_clock, this);
        dialog.exec();
        return;
    }
    // The recorder family's records go unchanged; every other class takes the HTTPS remap.
    CSetAsDefaultDlg dialog(HandOverSelected(m_selectedModel != kModelCodeRecorderFamily), SystemDeviceHttp(), m_clock,
                            ProductTitle(), this);
    dialog.exec();
}

void CTavrinDlg::OnBatchIpClicked()
{
    // The batch IP dialog of the other families is not in this build; the button shows only
    // once it is.
    if (m_selectedModel != kZephRecorderModel)
        return;
    const ZephBatchFields fields{Edit(PanelId::kAddress)->text(), Edit(PanelId::kSubnetMask)->text(),
                                 Edit(PanelId::kGateway)->text()};
    CZEPHBatchSettingDlg dialog(HandOverSelected(false), fields, SystemDeviceHttp(), m_clock, this);
    dialog.exec();
}
