#pragma once
// Batch IP Setting: the batch IP job (batch/batch_ip_job.h) over the selected devices:
// consecutive addresses from a start address, the include boxes for name, mask, gateway and
// port, DHCP or static, the account to send, the address-in-use check, the settle wait's
// countdown in the status, and after the run the first-time account dialog for the
// re-addressed devices (through the callback the main window gives).

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "discovery/store/record_origin.h"
#include "platform/datagram_network.h"
#include "ui/batch/batch_dialog.h"

class AddressProbe;
class BatchIpRecord;
class DeviceHttp;
class QCheckBox;
class QLineEdit;
class QTimer;
class ToolClient;
class ToolLink;
class ToolReports;

// What the main window hands the dialog besides the devices.
struct BatchIpOpening {
    std::u16string user;  // the detail panel's account (1301, 1303)
    std::u16string password;
    uint16_t httpPort = 80;                  // the last selected device's discovered HTTP port
    std::map<std::string, HeardOn> heardOn;  // where each device was heard, by MAC text
    // The other interfaces a device was heard on, by MAC text: such a device is refused.
    std::map<std::string, std::vector<HeardOn>> alsoHeardOn;
    std::u16string mainTitle;
    // Opens the first-time account dialog over the re-addressed devices and returns when it
    // closes; empty: no account dialog.
    std::function<void(std::vector<DeviceRecord> devices)> openAccountDialog;
};

// Control ids of the dialog's own widgets (object names "c<id>").
namespace BatchIpId {
constexpr int kStart = 1056;
constexpr int kExit = 1057;
constexpr int kGroup = 1053;
constexpr int kNameBox = 1043;
constexpr int kMaskBox = 1044;
constexpr int kAddressBox = 1045;
constexpr int kGatewayBox = 1046;
constexpr int kPortBox = 1047;
constexpr int kName = 1048;
constexpr int kMask = 1049;
constexpr int kAddress = 1050;
constexpr int kGateway = 1051;
constexpr int kPort = 1052;
constexpr int kStatus = 1055;
constexpr int kAuthentication = 1058;
constexpr int kUserLabel = 1089;
constexpr int kPasswordLabel = 1090;
constexpr int kUser = 1095;
constexpr int kPassword = 1096;
constexpr int kAccount = 1217;
constexpr int kDhcp = 1221;
constexpr int kPasswordButton = 1474;
constexpr int kInUseCheck = 1480;
}  // namespace BatchIpId

class CBatchIPSettingDlg : public CBatchDialog {
    Q_OBJECT
public:
    CBatchIPSettingDlg(std::vector<DeviceRecord> devices, BatchIpOpening opening, DeviceHttp& http, Clock& clock,
                       QWidget* parent = nullptr);
    ~CBatchIPSettingDlg() override;

    // Tests give their own network, probe, tool and answers.
    void SetSurroundings(DatagramNetwork& network, AddressProbe& probe);
    void SetToolLink(std::unique_ptr<ToolLink> link);
    void SetLongNameQuestion(std::function<bool()> question) { m_askLongName = std::move(question); }
    void SetMessageBox(std::function<void(const QString&)> show) { m_message = std::move(show); }
    void SetSummaryBox(bool shown) { m_summaryBox = shown; }
    // The settle wait's length for a run of n devices (tests shorten it).
    void SetSettleMs(std::function<int64_t(size_t)> settleMs) { m_settleMs = std::move(settleMs); }

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void ShowSummary(const BatchSummary& summary) override;
    void Closing() override;

private:
    class DialogEnvironment;
    QCheckBox* AddRow(class QGridLayout* grid, int row, int boxId, const QString& text, QLineEdit*& edit, int editId);
    void FillFromFirstDevice();
    void OnAccountTimer();

    DeviceHttp& m_http;
    BatchIpOpening m_opening;
    DatagramNetwork* m_network;
    AddressProbe* m_probe;
    std::unique_ptr<ToolLink> m_toolLink;
    std::shared_ptr<ToolClient> m_tool;
    ToolReports* m_reports = nullptr;
    std::shared_ptr<BatchIpRecord> m_record;
    std::vector<Ipv4> m_givenBefore;
    QTimer* m_accountTimer = nullptr;
    QCheckBox* m_nameBox = nullptr;
    QCheckBox* m_addressBox = nullptr;
    QCheckBox* m_maskBox = nullptr;
    QCheckBox* m_gatewayBox = nullptr;
    QCheckBox* m_portBox = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_gateway = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_dhcp = nullptr;
    QCheckBox* m_account = nullptr;
    QCheckBox* m_authentication = nullptr;
    QCheckBox* m_inUseCheck = nullptr;
    std::function<bool()> m_askLongName;
    std::function<void(const QString&)> m_message;
    std::function<int64_t(size_t)> m_settleMs;
    bool m_summaryBox = true;
};
