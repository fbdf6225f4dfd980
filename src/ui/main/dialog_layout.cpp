/*
 * Lays out the main window in dialog units. A fixed table gives each control by id its kind, its
 * rectangle in units, its resize group and whether it is that group's frame. The conversion turns
 * units into pixels from the application font. ResizeGroups records each grouped control's initial
 * pixel geometry with the initial client size, then on each resize moves or stretches the control
 * by the client's growth since then, according to its group.
 */
#include "ui/main/dialog_layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

#include "features/panel_ids.h"

namespace {

// A dialog unit is a quarter of the dialog font's average character width across and an eighth
// of its height down, so the layout keeps its proportions with any font.
struct DialogBaseUnits {
    int x;
    int y;
};

DialogBaseUnits BaseUnits()
{
    const QFontMetrics metrics(QApplication::font());
    static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters' width over 26 is twice the average width, so adding 1 and halving rounds
    // that average to the nearest pixel. For example, 364 pixels gives 364/26 = 14 and then (14 +
    // 1)/2 = 7.
    const int averageWidth = (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2;
    // Both values are at least 1, so an empty font metric never collapses the layout to zero.
    return {std::max(averageWidth, 1), std::max(metrics.height(), 1)};
}

namespace P = PanelId;
using K = ControlKind;
using G = ResizeGroup;

std::vector<ControlPlace> BuildControls()
{
    // Rectangles are x, y, width and height in units inside the 645 by 354 client. Only the four
    // frames have the last flag set. kHiddenCancel's group is None, so resizing never moves it.
    return {
        // The list and its frame.
        {P::kListFrame, K::Frame, {7, 4, 450, 288}, G::Stretch, true},
        {P::kList, K::List, {12, 13, 440, 274}, G::Stretch, false},
        // Status area below the list.
        {P::kStatusFrame, K::Frame, {7, 294, 450, 55}, G::Bottom, true},
        {P::kStatusLabel, K::Label, {14, 304, 34, 10}, G::Bottom, false},
        {P::kStatusText, K::Label, {50, 304, 200, 10}, G::Bottom, false},
        {P::kInfoText, K::Label, {14, 317, 240, 28}, G::Bottom, false},
        {P::kModelLabel, K::Label, {262, 304, 30, 10}, G::Bottom, false},
        {P::kModelCode, K::ReadOnlyEdit, {294, 302, 60, 12}, G::Bottom, false},
        {P::kMacLabel, K::Label, {262, 318, 30, 10}, G::Bottom, false},
        {P::kMac, K::ReadOnlyEdit, {294, 316, 60, 12}, G::Bottom, false},
        {P::kNewMacButton, K::Button, {360, 302, 40, 12}, G::Bottom, false},
        {P::kNewMacEdit, K::Edit, {360, 316, 40, 12}, G::Bottom, false},
        {P::kSpareEdit, K::Edit, {404, 316, 40, 12}, G::Bottom, false},
        // Detail panel on the right.
        {P::kPanelFrame, K::Frame, {462, 4, 176, 248}, G::Right, true},
        {P::kRefresh, K::Button, {468, 230, 80, 16}, G::Right, false},
        {P::kApply, K::Button, {552, 230, 80, 16}, G::Right, false},
        {P::kPppoePassword, K::PasswordEdit, {540, 139, 92, 12}, G::Right, false},
        {P::kPppoePasswordLabel, K::Label, {468, 141, 70, 10}, G::Right, false},
        {P::kPppoeAccount, K::Edit, {540, 124, 92, 12}, G::Right, false},
        {P::kPppoeAccountLabel, K::Label, {468, 126, 70, 10}, G::Right, false},
        {P::kStatic, K::Radio, {468, 95, 50, 10}, G::Right, false},
        {P::kDhcp, K::Radio, {520, 95, 50, 10}, G::Right, false},
        {P::kPppoe, K::Radio, {572, 95, 50, 10}, G::Right, false},
        {P::kOnvif, K::Radio, {468, 108, 60, 10}, G::Right, false},
        {P::kUdpToolPortLabel, K::Label, {530, 108, 50, 10}, G::Right, false},
        {P::kHttpPortLabel, K::Label, {468, 78, 70, 10}, G::Right, false},
        {P::kGatewayLabel, K::Label, {468, 63, 70, 10}, G::Right, false},
        {P::kSubnetMaskLabel, K::Label, {468, 48, 70, 10}, G::Right, false},
        {P::kAddressLabel, K::Label, {468, 33, 70, 10}, G::Right, false},
        {P::kNameLabel, K::Label, {468, 18, 70, 10}, G::Right, false},
        {P::kUdpToolPort, K::Edit, {582, 106, 50, 12}, G::Right, false},
        {P::kHttpPort, K::Edit, {540, 76, 92, 12}, G::Right, false},
        {P::kGateway, K::Edit, {540, 61, 92, 12}, G::Right, false},
        {P::kSubnetMask, K::Edit, {540, 46, 92, 12}, G::Right, false},
        {P::kAddress, K::Edit, {540, 31, 92, 12}, G::Right, false},
        {P::kName, K::Edit, {540, 16, 92, 12}, G::Right, false},
        {P::kUserName, K::Edit, {540, 178, 92, 12}, G::Right, false},
        {P::kPassword, K::PasswordEdit, {540, 193, 78, 12}, G::Right, false},
        {P::kUserNameLabel, K::Label, {468, 180, 70, 10}, G::Right, false},
        {P::kPasswordLabel, K::Label, {468, 195, 70, 10}, G::Right, false},
        {P::kAuthentication, K::CheckBox, {468, 162, 120, 10}, G::Right, false},
        {P::kScanTypeLabel, K::Label, {468, 212, 100, 10}, G::Right, false},
        {P::kZephBox, K::CheckBox, {570, 212, 30, 10}, G::Right, false},
        {P::kOnvifBox, K::CheckBox, {602, 212, 30, 10}, G::Right, false},
        {P::kPasswordView, K::BitmapButton, {620, 193, 12, 12}, G::Right, false},
        // Action buttons in the bottom right corner.
        {P::kButtonFrame, K::Frame, {462, 256, 176, 93}, G::Corner, true},
        {P::kHiddenOk, K::Button, {600, 336, 30, 10}, G::Corner, false},
        {P::kHandBack, K::Button, {584, 332, 48, 14}, G::Corner, false},
        {P::kFirmwareUpdate, K::Button, {468, 283, 80, 14}, G::Corner, false},
        {P::kBatchIp, K::Button, {552, 283, 80, 14}, G::Corner, false},
        {P::kSetAsDefault, K::Button, {468, 300, 80, 14}, G::Corner, false},
        {P::kTimeAdjust, K::Button, {552, 300, 80, 14}, G::Corner, false},
        {P::kOnvifButton, K::Button, {468, 317, 40, 14}, G::Corner, false},
        {P::kSddp, K::Button, {468, 332, 50, 14}, G::Corner, false},
        {P::kOther, K::Button, {522, 332, 58, 14}, G::Corner, false},
        {P::kHttps, K::CheckBox, {468, 266, 44, 10}, G::Corner, false},
        {P::kHttpsPortLabel, K::Label, {516, 266, 24, 10}, G::Corner, false},
        {P::kHttpsPort, K::Edit, {542, 264, 48, 12}, G::Corner, false},
        {P::kHiddenCancel, K::Button, {600, 320, 30, 10}, G::None, false},
    };
}

}  // namespace

QSize MainDialogUnits()
{
    // With base units (7, 16), this is 645·7/4 = 1128 by 354·16/8 = 708 pixels.
    return {645, 354};
}

const std::vector<ControlPlace>& MainDialogControls()
{
    // Built once, on the first call.
    static const std::vector<ControlPlace> controls = BuildControls();
    return controls;
}

QRect DialogUnitsToPixels(const QRect& units)
{
    const DialogBaseUnits base = BaseUnits();
    // The base units are measured again on each call from the current application font. Each field
    // is truncated on its own: with (7, 16), the units (7, 4, 450, 288) give pixels (12, 8, 787,
    // 576).
    return {units.x() * base.x / 4, units.y() * base.y / 8, units.width() * base.x / 4, units.height() * base.y / 8};
}

QSize DialogUnitsToPixels(const QSize& units)
{
    const DialogBaseUnits base = BaseUnits();
    return {units.width() * base.x / 4, units.height() * base.y / 8};
}

void ResizeGroups::Record(const QSize& initialClient, const std::map<int, QWidget*>& controls)
{
    m_initial = initialClient;
    m_controls.clear();
    for (const ControlPlace& place : MainDialogControls()) {
        const auto found = controls.find(place.id);
        // Controls absent from the map, or in the None group, are not recorded and keep their
        // geometry.
        if (found == controls.end() || place.group == ResizeGroup::None)
            continue;
        // The widget's current geometry is recorded, so Record must run after the controls are
        // placed and before any Apply.
        m_controls.push_back({found->second, found->second->geometry(), place.group, place.groupFrame});
    }
}

void ResizeGroups::Apply(const QSize& client)
{
    // A zero size, as when minimized, or an Apply before any Record, changes nothing.
    if (client.width() <= 0 || client.height() <= 0 || m_initial.isEmpty())
        return;
    // The growth can be negative, and then controls shrink or move back by the same amounts.
    const int dx = client.width() - m_initial.width();
    const int dy = client.height() - m_initial.height();
    for (const Recorded& control : m_controls) {
        QRect rect = control.rect;
        switch (control.group) {
        // The top-left corner stays put and the far edges follow the growth. For example, a client
        // 100 wider and 50 taller gives the list a right edge 100 further and a bottom 50 lower.
        case ResizeGroup::Stretch:
            rect.setRight(rect.right() + dx);
            rect.setBottom(rect.bottom() + dy);
            break;
        // The whole group moves down, and only its frame also widens.
        case ResizeGroup::Bottom:
            rect.translate(0, dy);
            if (control.groupFrame)
                rect.setRight(rect.right() + dx);
            break;
        // The whole group moves right, and only its frame also grows taller.
        case ResizeGroup::Right:
            rect.translate(dx, 0);
            if (control.groupFrame)
                rect.setBottom(rect.bottom() + dy);
            break;
        case ResizeGroup::Corner:
            // The corner group, frame included, moves both ways without changing size.
            rect.translate(dx, dy);
            break;
        case ResizeGroup::None:
            break;
        }
        // Each Apply starts from the recorded rectangle, so repeated resizes do not add up.
        control.widget->setGeometry(rect);
    }
}
