// The feature buttons that open the batch dialogs (ui/batch) over the selected devices.
#include <QApplication>
#include <QLineEdit>

#include "app/app_state.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "comm/device_http.h"
#include "discovery/store/device_row_text.h"
#include "features/panel_ids.h"
#include "ui/batch/batch_ip_setting_dlg.h"
#include "ui/batch/fw_update_dlg.h"
#include "ui/batch/set_as_default_dlg.h"
#include "ui/batch/set_user_param.h"
#include "ui/batch/zeph_batch_setting_dlg.h"
#include "ui/batch/zeph_default_dlg.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/ui_text.h"

namespace {

// m_selectedModel is compared with this code to choose the Zeph dialogs over the generic ones.
constexpr int kZephRecorderModel = 9992;

}  // namespace

void CTavrinDlg::OnFirmwareUpdateClicked()
{
    // true: the HTTPS remap applies while the HTTPS option is on.
    CFWUpdateDlg dialog(HandOverSelected(true), SystemDeviceHttp(), m_clock, ProductTitle(), this);
    dialog.exec();
}

void CTavrinDlg::OnSetAsDefaultClicked()
{
    // m_selectedModel is -1 until the panel reports a model, so the generic dialog is chosen then.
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
    if (m_selectedModel != kZephRecorderModel) {
        // Two hand-overs: the remapped records go to the dialog, the unremapped ones supply the
        // ports and the interfaces each device was heard on.
        std::vector<DeviceRecord> devices = HandOverSelected(true);
        const std::vector<DeviceRecord> discovered = HandOverSelected(false);
        BatchIpOpening opening;
        opening.user = ToU16(Edit(PanelId::kUserName)->text());
        opening.password = ToU16(Edit(PanelId::kPassword)->text());
        // The HTTP port is taken from the last selected record only.
        if (!discovered.empty())
            opening.httpPort = discovered.back().httpPort;
        for (const DeviceRecord& device : discovered) {
            // Keyed by MAC text, so two records with the same MAC keep the later one's entry.
            if (const auto heardOn = m_store.HeardOnOf(device))
                opening.heardOn[MacText(device.mac)] = *heardOn;
            if (auto also = m_store.AlsoHeardOnOf(device); !also.empty())
                opening.alsoHeardOn[MacText(device.mac)] = std::move(also);
        }
        opening.mainTitle = ProductTitle();
        // The re-addressed devices get their first account over the batch dialog, starting
        // from the factory login the settings hold.
        opening.openAccountDialog = [this](std::vector<DeviceRecord> readdressed) {
            // The account dialog opens over the modal dialog active at that moment, or over the
            // main window when there is none.
            QWidget* over = QApplication::activeModalWidget();
            SetUserParam setUser(std::move(readdressed), QString::fromStdString(ReadSetting(settings::kDeviceUserName)),
                                 QString::fromStdString(ReadSetting(settings::kDevicePassword)), SystemDeviceHttp(),
                                 m_clock, over != nullptr ? over : this);
            setUser.exec();
        };
        CBatchIPSettingDlg dialog(std::move(devices), std::move(opening), SystemDeviceHttp(), m_clock, this);
        dialog.exec();
        return;
    }
    // The Zeph dialog takes the address, mask and gateway as typed in the panel's edits.
    const ZephBatchFields fields{Edit(PanelId::kAddress)->text(), Edit(PanelId::kSubnetMask)->text(),
                                 Edit(PanelId::kGateway)->text()};
    CZEPHBatchSettingDlg dialog(HandOverSelected(false), fields, SystemDeviceHttp(), m_clock, this);
    dialog.exec();
}
