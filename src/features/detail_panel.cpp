/*
 * Works out the detail panel's state for one device record as a map from control id to optional
 * enabled, checked and text settings. FillPanel runs a fixed sequence of steps: default enabling,
 * texts, model-based enabling, the mode radio, addressing-mode enabling, PPPoE texts, model code
 * and MAC, source-based enabling, addressing-mode enabling again, the information text, and the
 * ONVIF read-only step. Every step writes into the same map, and a later write to a control's part
 * replaces an earlier one, so the order of steps decides the final state. AddressingModeEnabling
 * and PanelNameText are also usable on their own.
 */
#include "features/detail_panel.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "comm/code_pages.h"
#include "comm/text_copy.h"
#include "comm/utf8.h"
#include "discovery/sq610/network_mode.h"
#include "discovery/store/device_row_text.h"
#include "features/panel_ids.h"

namespace {

constexpr size_t kNameFieldChars = 38;
constexpr size_t kAddressFieldChars = 39;
constexpr size_t kPppoeFieldChars = 39;
constexpr uint16_t kLastFullPanelModel = 9000;
constexpr uint16_t kFullPanelExtraModel = 9959;
constexpr uint16_t kZephRecorderModel = 9992;
constexpr uint16_t kModelWithoutPppoe = 9995;
constexpr uint16_t kSourceKindOther = 5;
constexpr const char* kSection = "TAVRIN";

// The same ids in the same order in every step that names "the six edits".
constexpr std::initializer_list<int> kNetworkEdits = {PanelId::kName,    PanelId::kAddress,  PanelId::kSubnetMask,
                                                      PanelId::kGateway, PanelId::kHttpPort, PanelId::kUdpToolPort};
constexpr std::initializer_list<int> kFeatureButtons = {PanelId::kFirmwareUpdate, PanelId::kBatchIp,
                                                        PanelId::kSetAsDefault, PanelId::kTimeAdjust};
constexpr std::initializer_list<int> kModeRadios = {PanelId::kStatic, PanelId::kDhcp, PanelId::kPppoe};

void Enable(PanelChanges& changes, std::initializer_list<int> ids, bool enabled)
{
    // std::map's operator[] creates an entry for an id not seen yet, leaving its other parts
    // unset.
    for (int id : ids)
        changes[id].enabled = enabled;
}

void Check(PanelChanges& changes, int id, bool checked)
{
    changes[id].checked = checked;
}

void SetText(PanelChanges& changes, int id, std::u16string text)
{
    changes[id].text = std::move(text);
}

std::u16string AsciiToWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void FillTexts(PanelChanges& changes, const DeviceRecord& record)
{
    SetText(changes, PanelId::kName, PanelNameText(record));
    // The address text is widened one byte per code unit, then cut to 39 units.
    SetText(changes, PanelId::kAddress, CutUnits(AsciiToWide(AddressText(record)), kAddressFieldChars));
    if (record.sourceKind == SourceKind::kOnvif) {
        SetText(changes, PanelId::kSubnetMask, u" ");
        SetText(changes, PanelId::kGateway, u" ");
    } else if (record.ipVersion == kIpVersion4) {
        SetText(changes, PanelId::kSubnetMask, AsciiToWide(DottedText(record.subnetMask)));
        SetText(changes, PanelId::kGateway, AsciiToWide(DottedText(record.gateway)));
    } else {
        // An IPv6 device has neither; the last device's values must not stay on show.
        SetText(changes, PanelId::kSubnetMask, u"");
        SetText(changes, PanelId::kGateway, u"");
    }
    SetText(changes, PanelId::kHttpPort, AsciiToWide(std::to_string(record.httpPort)));
    SetText(changes, PanelId::kUdpToolPort, AsciiToWide(std::to_string(record.udpToolPort)));
}

void EnableByModel(PanelChanges& changes, uint16_t modelCode)
{
    // Full-panel models enable the mode radios, feature buttons, ONVIF button and SDDP, but
    // disable the ONVIF radio. Other models have all of these disabled, except Batch IP and Set As
    // Default, which stay enabled only for model 9992.
    if (ModelKeepsFullPanel(modelCode)) {
        Enable(changes, kModeRadios, true);
        Enable(changes, {PanelId::kOnvif}, false);
        Enable(changes, kFeatureButtons, true);
        Enable(changes, {PanelId::kOnvifButton, PanelId::kSddp}, true);
        return;
    }
    Enable(changes, {PanelId::kStatic, PanelId::kDhcp, PanelId::kPppoe, PanelId::kOnvif, PanelId::kFirmwareUpdate},
           false);
    Enable(changes, {PanelId::kBatchIp, PanelId::kSetAsDefault}, modelCode == kZephRecorderModel);
    Enable(changes, {PanelId::kTimeAdjust, PanelId::kOnvifButton, PanelId::kSddp}, false);
}

// The radio the mode shows, or 0 for a device found by ONVIF.
int CheckModeRadio(PanelChanges& changes, const DeviceRecord& record)
{
    const std::string mode = NetworkModeText(record.networkMode);
    int checked = 0;
    // A mode text other than the three known ones leaves checked at 0. The ONVIF radio is then
    // checked and the three mode radios are disabled. The returned id feeds
    // AddressingModeEnabling.
    if (mode == "PPPOE")
        checked = PanelId::kPppoe;
    else if (mode == "DHCP")
        checked = PanelId::kDhcp;
    else if (mode == "Static IP")
        checked = PanelId::kStatic;
    for (int id : kModeRadios)
        Check(changes, id, id == checked);
    Check(changes, PanelId::kOnvif, checked == 0);
    if (checked == 0)
        Enable(changes, kModeRadios, false);
    return checked;
}

void Merge(PanelChanges& changes, const PanelChanges& later)
{
    for (const auto& [id, change] : later) {
        ControlChange& target = changes[id];
        // These tests check whether a value is present, not what it is, so an enabled or checked
        // value of false also overwrites.
        if (change.enabled)
            target.enabled = change.enabled;
        if (change.checked)
            target.checked = change.checked;
        if (change.text)
            target.text = change.text;
    }
}

void FillPppoe(PanelChanges& changes, const DeviceRecord& record)
{
    // Records that are not UDP replies, and model 9995, get empty PPPoE texts rather than unset
    // ones, so the fields are cleared.
    if (record.sourceKind != SourceKind::kUdpReply || record.modelCode == kModelWithoutPppoe) {
        SetText(changes, PanelId::kPppoeAccount, u"");
        SetText(changes, PanelId::kPppoePassword, u"");
        return;
    }
    // The account and password bytes are read in the ANSI code page and cut to 39 units.
    SetText(changes, PanelId::kPppoeAccount, CutUnits(FromAnsi(FieldText(record.pppoeAccount)), kPppoeFieldChars));
    SetText(changes, PanelId::kPppoePassword, CutUnits(FromAnsi(FieldText(record.pppoePassword)), kPppoeFieldChars));
}

void EnableBySource(PanelChanges& changes, uint16_t sourceKind)
{
    // Kinds not matched here (neither UDP reply, ONVIF, 5 nor tool) leave the enabling from
    // earlier steps as it is.
    if (sourceKind == SourceKind::kUdpReply) {
        Enable(changes, kNetworkEdits, true);
        Enable(changes, {PanelId::kApply}, true);
    } else if (sourceKind == SourceKind::kOnvif || sourceKind == kSourceKindOther) {
        Enable(changes, kNetworkEdits, false);
        Enable(changes, {PanelId::kApply}, false);
        Enable(changes, kFeatureButtons, false);
        Enable(changes, {PanelId::kOnvifButton, PanelId::kSddp, PanelId::kModelCode, PanelId::kMac}, false);
    } else if (sourceKind == SourceKind::kTool) {
        // The UDP tool port edit is not in this list, so for a tool record it keeps whatever
        // earlier steps set.
        Enable(changes,
               {PanelId::kName, PanelId::kAddress, PanelId::kSubnetMask, PanelId::kGateway, PanelId::kHttpPort,
                PanelId::kApply, PanelId::kFirmwareUpdate, PanelId::kBatchIp, PanelId::kSetAsDefault},
               true);
        Enable(changes, {PanelId::kPppoeAccount, PanelId::kPppoePassword}, false);
    }
}

// What a device found by ONVIF shows cannot be changed from here.
void MakeReadOnly(PanelChanges& changes)
{
    Enable(changes, kNetworkEdits, false);
    Enable(changes, {PanelId::kApply}, false);
    Enable(changes, kFeatureButtons, false);
    Enable(changes, {PanelId::kModelCode, PanelId::kMac, PanelId::kOnvifButton, PanelId::kSddp}, false);
    Enable(changes, kModeRadios, false);
}

std::u16string ModeWord(const DeviceRecord& record, const TextLookup& lookup)
{
    const uint8_t* m = record.networkMode;
    // When the first four mode bytes are all zero, the word is "ONVIF" and no lookup is made.
    if (m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0)
        return u"ONVIF";
    const std::string mode = NetworkModeText(m);
    if (mode == "PPPOE")
        return lookup(kSection, "IDS_IPCAM_PPPOE", u"PPPoE");
    if (mode == "DHCP")
        return lookup(kSection, "IDS_IPCAM_DHCP", u"DHCP");
    // Any mode text other than PPPoE or DHCP is shown as Static.
    return lookup(kSection, "IDS_IPCAM_STATIC", u"Static");
}

}  // namespace

bool ModelKeepsFullPanel(uint16_t modelCode)
{
    return modelCode <= kLastFullPanelModel || modelCode == kFullPanelExtraModel;
}

PanelChanges AddressingModeEnabling(uint16_t sourceKind, int checkedRadio)
{
    PanelChanges changes;
    // Only UDP-reply records get settings here. A radio id of 0, or any other id, also leaves the
    // map empty, so merging it changes nothing.
    if (sourceKind != SourceKind::kUdpReply)
        return changes;
    const std::initializer_list<int> addressEdits = {PanelId::kAddress, PanelId::kSubnetMask, PanelId::kGateway};
    const std::initializer_list<int> pppoeEdits = {PanelId::kPppoeAccount, PanelId::kPppoePassword};
    if (checkedRadio == PanelId::kStatic) {
        Enable(changes, addressEdits, true);
        Enable(changes, pppoeEdits, false);
    } else if (checkedRadio == PanelId::kDhcp) {
        Enable(changes, addressEdits, false);
        Enable(changes, pppoeEdits, false);
    } else if (checkedRadio == PanelId::kPppoe) {
        Enable(changes, addressEdits, false);
        Enable(changes, pppoeEdits, true);
    }
    return changes;
}

std::u16string InformationText(const DeviceRecord& record, const TextLookup& lookup)
{
    // With a lookup that returns the English defaults, a PPPoE record gives "IP Assignment:
    // PPPoE\nVersion: " followed by its firmware text and a newline.
    std::u16string text = u"IP " + lookup(kSection, "IDS_ASSIGNMENT", u"Assignment") + u": ";
    text += ModeWord(record, lookup) + u"\n";
    text += lookup(kSection, "IDS_VERSION", u"Version") + u": " + FromAnsi(FieldText(record.firmwareVersion)) + u"\n";
    return text;
}

std::u16string PanelNameText(const DeviceRecord& record)
{
    return CutUnits(Utf8ToUtf16(FieldText(record.name)), kNameFieldChars);
}

PanelChanges FillPanel(const DeviceRecord& record, const TextLookup& lookup)
{
    PanelChanges changes;
    // Everything starts enabled, so the later steps only need to disable.
    Enable(changes, kFeatureButtons, true);
    Enable(changes, {PanelId::kApply, PanelId::kOnvifButton, PanelId::kSddp}, true);
    FillTexts(changes, record);
    EnableByModel(changes, record.modelCode);
    const int checkedRadio = CheckModeRadio(changes, record);
    // This first merge is overridden for UDP-reply records by EnableBySource, which re-enables all
    // six edits.
    Merge(changes, AddressingModeEnabling(record.sourceKind, checkedRadio));
    FillPppoe(changes, record);
    SetText(changes, PanelId::kModelCode, AsciiToWide(std::to_string(record.modelCode)));
    SetText(changes, PanelId::kMac, AsciiToWide(MacText(record.mac)));
    EnableBySource(changes, record.sourceKind);
    // The addressing rules are applied again after EnableBySource. Without this, a UDP-reply
    // device in DHCP mode would end with its address, mask and gateway edits enabled.
    Merge(changes, AddressingModeEnabling(record.sourceKind, checkedRadio));
    SetText(changes, PanelId::kInfoText, InformationText(record, lookup));
    // This runs last, so an ONVIF record ends with its edits, buttons and mode radios disabled
    // whatever the earlier steps set.
    if (record.sourceKind == SourceKind::kOnvif)
        MakeReadOnly(changes);
    return changes;
}
