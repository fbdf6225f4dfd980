#pragma once
// What the detail panel shows for a device and which of its controls can be used, worked out
// without a window. The window applies the changes to its controls in order.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/store/device_record.h"

// What to do to one control; unset parts stay as they are.
struct ControlChange {
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<std::u16string> text;
};
// By control id (panel_ids.h). Later steps of the fill overwrite earlier ones.
using PanelChanges = std::map<int, ControlChange>;

// Looks a text up in the language table: (section, key, English default) -> text.
using TextLookup =
    std::function<std::u16string(std::string_view section, std::string_view key, std::u16string_view englishDefault)>;

// Filling the panel from the first selected row's record: texts, radios, enabling, the
// information text (label 1033).
PanelChanges FillPanel(const DeviceRecord& record, const TextLookup& lookup);

// The name field's text for the record: its name cut to the field's 38 characters.
std::u16string PanelNameText(const DeviceRecord& record);

// The addressing-mode enabling for a record of sourceKind 1 with the given radio checked
// (PanelId::kStatic, kDhcp, kPppoe, or 0 for none): which of 1009, 1011, 1013, 1022, 1024 are
// enabled. Empty for other source kinds and for no radio.
PanelChanges AddressingModeEnabling(uint16_t sourceKind, int checkedRadio);

// "IP Assignment: DHCP\nVersion: 2.0.1\n" with the looked-up words.
std::u16string InformationText(const DeviceRecord& record, const TextLookup& lookup);

// Models below 9001 and 9959 keep the addressing radios and the feature buttons; for other
// models only Batch IP Setting and Set As Default stay, and only for 9992.
bool ModelKeepsFullPanel(uint16_t modelCode);
