#pragma once
// Control ids of the main window's detail panel and action buttons. The window names its
// widgets after them, so the panel logic and the tests speak of the same controls.

namespace PanelId {
constexpr int kStatusText = 1032;
constexpr int kInfoText = 1033;
constexpr int kModelCode = 1036;
constexpr int kMac = 1037;
constexpr int kName = 1007;
constexpr int kAddress = 1009;
constexpr int kSubnetMask = 1011;
constexpr int kGateway = 1013;
constexpr int kHttpPort = 1015;
constexpr int kUdpToolPort = 1017;
constexpr int kStatic = 1059;
constexpr int kDhcp = 1060;
constexpr int kPppoe = 1061;
constexpr int kOnvif = 1062;
constexpr int kPppoeAccount = 1022;
constexpr int kPppoePassword = 1024;
constexpr int kAuthentication = 1201;
constexpr int kUserName = 1301;
constexpr int kPassword = 1303;
constexpr int kPasswordView = 1474;
constexpr int kRefresh = 1025;
constexpr int kApply = 1026;
constexpr int kFirmwareUpdate = 1027;
constexpr int kBatchIp = 1028;
constexpr int kSetAsDefault = 1029;
constexpr int kTimeAdjust = 1030;
constexpr int kOnvifButton = 1092;
constexpr int kSddp = 1095;
constexpr int kHttps = 1462;
constexpr int kHttpsPort = 1463;

// The buttons a scan start disables and a row selection enables again.
inline constexpr int kSelectionButtons[] = {kFirmwareUpdate, kBatchIp,     kSetAsDefault, kTimeAdjust,
                                            kApply,          kOnvifButton, kSddp};
}  // namespace PanelId
