#pragma once
// Control ids of the main window, by name. The window names its widgets "c<id>", so the panel
// logic, the window and the tests speak of the same controls; no other place spells an id.

namespace PanelId {
// The list, the frames and the status area.
constexpr int kListFrame = 1000;
constexpr int kList = 1001;
constexpr int kStatusFrame = 1003;
constexpr int kPanelFrame = 1004;
constexpr int kButtonFrame = 1005;
constexpr int kStatusLabel = 1031;
constexpr int kModelLabel = 1034;
constexpr int kMacLabel = 1035;
constexpr int kNewMacButton = 1093;
constexpr int kNewMacEdit = 1094;
constexpr int kSpareEdit = 1304;
// The labels in front of the panel's fields: a field's label is its id minus one.
constexpr int kNameLabel = 1006;
constexpr int kAddressLabel = 1008;
constexpr int kSubnetMaskLabel = 1010;
constexpr int kGatewayLabel = 1012;
constexpr int kHttpPortLabel = 1014;
constexpr int kUdpToolPortLabel = 1016;
constexpr int kPppoeAccountLabel = 1021;
constexpr int kPppoePasswordLabel = 1023;
constexpr int kUserNameLabel = 1089;
constexpr int kPasswordLabel = 1090;
constexpr int kScanTypeLabel = 1038;
constexpr int kOnvifBox = 1091;
constexpr int kZephBox = 1411;
constexpr int kHttpsPortLabel = 1464;
// The window's own buttons.
constexpr int kOther = 1428;
constexpr int kHandBack = 1087;  // OK or Check: hands the chosen device back to the caller
constexpr int kHiddenOk = 1;
constexpr int kHiddenCancel = 2;  // closes the window like its close box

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
