/*
 * Builds the main window's widgets from the dialog layout table and fills them in.
 * MakeMainWindowControls creates one widget per layout place and returns them by id.
 * SetMainWindowTexts and KeepAddressesLeftToRight then look those ids up in the returned map, so
 * they must run after it. DeviceListHeadings turns the column table into the heading string for
 * the list, and AlwaysHiddenControls names the ids the window keeps hidden.
 */
#include "ui/main/main_window_controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <iterator>
#include <string_view>

#include "app/app_state.h"
#include "features/panel_ids.h"
#include "ui/main/dialog_layout.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/text_direction.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

namespace {

namespace P = PanelId;

// A control's text at start-up: section, key and English default.
struct ControlText {
    int id;
    std::string_view section;
    std::string_view key;
    std::u16string_view englishDefault;
};

// Controls whose text is the window's own and never looked up.
struct FixedText {
    int id;
    const char* text;
};

// Each id here must be in the map SetMainWindowTexts gets, since it looks them up with at, which
// throws std::out_of_range for a missing key.
constexpr ControlText kControlTexts[] = {
    {P::kStatusLabel, "TAVRIN", "IDS_NETWORK_STATUS", u"Status:"},
    {P::kModelLabel, "TAVRIN", "IDS_MODEL", u"Model"},
    {P::kMacLabel, "TAVRIN", "IDS_MAC", u"MAC"},
    {P::kNewMacButton, "TAVRIN", "New MAC", u"New MAC"},
    {P::kNameLabel, "TAVRIN", "IDS_IPCAM_NAME", u"Name"},
    {P::kAddressLabel, "TAVRIN", "IDS_IPCAM_IPADDRESS", u"IP"},
    {P::kSubnetMaskLabel, "TAVRIN", "IDS_IPCAM_SUBNET_MASK", u"Subnet Mask"},
    {P::kGatewayLabel, "TAVRIN", "IDS_IPCAM_GETWAY", u"Gateway"},
    {P::kHttpPortLabel, "TAVRIN", "IDS_IPCAM_HTTPPORT", u"HTTP Port No."},
    {P::kStatic, "TAVRIN", "IDS_IPCAM_STATIC", u"Static"},
    {P::kDhcp, "TAVRIN", "IDS_IPCAM_DHCP", u"DHCP"},
    {P::kPppoe, "TAVRIN", "IDS_IPCAM_PPPOE", u"PPPoE"},
    {P::kPppoeAccountLabel, "TAVRIN", "IDS_IPCAM_PPPOE_ACCOUNT", u"PPPoE Account"},
    {P::kPppoePasswordLabel, "TAVRIN", "IDS_IPCAM_PPPOE_PASSWORD", u"PPPoE Password"},
    {P::kScanTypeLabel, "TAVRIN", "IDS_SCAN_DEVICE_TYPE", u"Scan Device Type"},
    {P::kAuthentication, "TAVRIN", "IDS_AUTH", u"Authentication"},
    {P::kUserNameLabel, "NVR", "Username", u"Username"},
    {P::kPasswordLabel, "Mserver", "Password", u"Password"},
    {P::kRefresh, "TAVRIN", "IDS_IPCAM_REFRESH", u"Refresh"},
    {P::kApply, "TAVRIN", "IDS_IPCAM_APPLY", u"Apply"},
    {P::kHttpsPortLabel, "TAVRIN", "IDS_PORT", u"Port"},
    {P::kFirmwareUpdate, "TAVRIN", "IDS_FIRMWARE_UPDATE", u"Firmware Update"},
    {P::kBatchIp, "TAVRIN", "IDS_BATCH_IP_SETTING", u"Batch IP Setting"},
    {P::kSetAsDefault, "TAVRIN", "IDS_SET_AS_DEFAULT", u"Set As Default"},
    {P::kTimeAdjust, "TAVRIN", "IDS_TIME_ADJUST", u"Time Adjust"},
    {P::kOther, "TAVRIN", "IDC_BTN_OTHER", u"Other"},
};

// Set as given, read as Latin-1, whatever the user's language.
constexpr FixedText kFixedTexts[] = {
    {P::kUdpToolPortLabel, "Udp Tool Port"},
    {P::kOnvif, "ONVIF"},
    {P::kOnvifBox, "ONVIF"},
    {P::kZephBox, "ZEPH"},
    {P::kHttps, "HTTPS"},
    {P::kOnvifButton, "Onvif"},
    {P::kSddp, "SDDP"},
};

// The device list's columns after the row number: heading, share of the width, and whether
// the column holds addresses or numbers (laid out left to right in every language).
struct Heading {
    std::string_view key;
    std::u16string_view englishDefault;
    int share;
    bool leftToRight;
};

// The shares, with the row number's 30, add up to 670, so at a list width of 670 each column gets
// exactly its share in pixels.
constexpr Heading kHeadings[] = {
    {"IDS_IPCAM_NAME", u"Name", 110, false},
    {"IDS_IPCAM_IPADDRESS", u"IP", 100, true},
    {"IDS_IPCAM_SUBNET_MASK", u"Subnet Mask", 100, true},
    {"IDS_IPCAM_GETWAY", u"Gateway", 100, true},
    {"IDS_PORT", u"Port", 40, true},
    {"IDS_ASSIGNMENT", u"Assignment", 60, false},
    {"IDS_MAC_ADDRESS", u"Mac Address", 90, true},
    {"IDS_MODEL", u"Model", 40, true},
};

// The panel's fields of addresses, MACs and numbers.
constexpr int kLeftToRightFields[] = {P::kAddress, P::kSubnetMask, P::kGateway,    P::kHttpPort, P::kUdpToolPort,
                                      P::kMac,     P::kModelCode,  P::kNewMacEdit, P::kHttpsPort};

// Returned by AlwaysHiddenControls; the array is static, so the span stays valid for the whole
// program.
constexpr int kAlwaysHidden[] = {P::kHiddenOk,      P::kHiddenCancel, P::kUdpToolPortLabel, P::kUdpToolPort,
                                 P::kModelLabel,    P::kMacLabel,     P::kModelCode,        P::kMac,
                                 P::kScanTypeLabel, P::kOnvifBox,     P::kOnvifButton,      P::kNewMacButton,
                                 P::kNewMacEdit,    P::kSpareEdit,    P::kZephBox};

// Chooses the widget class by the place's kind and sets only the options that differ from Qt's
// defaults; the caller sets name and geometry.
QWidget* MakeControl(const ControlPlace& place, QWidget* parent)
{
    switch (place.kind) {
    case ControlKind::Frame:
        return new QGroupBox(parent);
    case ControlKind::List:
        return new CSortListCtrl(parent);
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
        // Only the information text wraps and sits at the top; every other label is one line,
        // centred vertically.
        label->setWordWrap(place.id == PanelId::kInfoText);
        label->setAlignment(Qt::AlignLeft | (place.id == PanelId::kInfoText ? Qt::AlignTop : Qt::AlignVCenter));
        return label;
    }
    case ControlKind::Edit:
        return new QLineEdit(parent);
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(true);
        return edit;
    }
    case ControlKind::PasswordEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(parent);
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(parent);
        // The panel checks and unchecks the four radios itself.
        radio->setAutoExclusive(false);
        return radio;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(parent);
        // No push button becomes the default button, pressed by Enter, when it gets focus.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::BitmapButton: {
        auto* button = new QToolButton(parent);
        button->setIcon(QIcon(PasswordViewBitmap()));
        return button;
    }
    }
    return nullptr;
}

}  // namespace

std::map<int, QWidget*> MakeMainWindowControls(QWidget* window)
{
    std::map<int, QWidget*> controls;
    for (const ControlPlace& place : MainDialogControls()) {
        QWidget* control = MakeControl(place, window);
        // Every widget is named "c" followed by its id, so id 12 gives "c12".
        control->setObjectName(QStringLiteral("c%1").arg(place.id));
        // Positions come from the layout's dialog units, converted to pixels here.
        control->setGeometry(DialogUnitsToPixels(place.dialogUnits));
        controls[place.id] = control;
    }
    return controls;
}

std::span<const int> AlwaysHiddenControls()
{
    return kAlwaysHidden;
}

void SetMainWindowTexts(const std::map<int, QWidget*>& controls)
{
    for (const ControlText& text : kControlTexts)
        SetWidgetText(controls.at(text.id), UiText(text.section, text.key, text.englishDefault));
    for (const FixedText& text : kFixedTexts)
        SetWidgetText(controls.at(text.id), QString::fromLatin1(text.text));
    // The hand-back button reads Check when a caller id is set and OK otherwise.
    SetWidgetText(controls.at(P::kHandBack),
                  CallerId() != 0 ? TavrinText("IDS_BTN_CHECK", u"Check") : TavrinText("IDS_OK", u"OK"));
}

QString DeviceListHeadings(int listWidth)
{
    // Builds "heading,width" pairs separated by semicolons, each width listWidth times its share
    // divided by 670 in integer arithmetic. For a width of 500 the row number gets 500 * 30 / 670
    // = 22 and Name gets 82. The truncated widths then total 495, a few pixels less than the list.
    QString headings = QStringLiteral("#,%1;").arg(listWidth * 30 / 670);
    for (size_t i = 0; i < std::size(kHeadings); ++i) {
        const Heading& heading = kHeadings[i];
        headings += QStringLiteral("%1,%2")
                        .arg(TavrinText(heading.key, heading.englishDefault))
                        .arg(listWidth * heading.share / 670);
        // No semicolon follows the last heading.
        if (i + 1 < std::size(kHeadings))
            headings += QLatin1Char(';');
    }
    return headings;
}

void KeepAddressesLeftToRight(const std::map<int, QWidget*>& controls, CSortListCtrl& list)
{
    for (int id : kLeftToRightFields)
        KeepLeftToRight(controls.at(id));
    list.KeepColumnLeftToRight(0);  // the row number
    for (size_t i = 0; i < std::size(kHeadings); ++i) {
        if (kHeadings[i].leftToRight)
            list.KeepColumnLeftToRight(static_cast<int>(i) + 1);
    }
}
