/*
 * Makes the record copies handed to a feature dialog. Each copy's deviceKind becomes its model
 * class. When an HTTPS port is given, camera classes become kind 9983 and recorder classes kind
 * 9984, and those copies take the HTTPS port as httpPort. HandOverSelected decides once whether
 * the remap applies and copies every selected record in its given order.
 */
#include "features/hand_over.h"

#include <algorithm>
#include <initializer_list>

#include "discovery/sq610/model_codes.h"

namespace {

// The kinds the feature dialogs reach over HTTPS once the remap is on.
constexpr uint32_t kHttpsCameraKind = 9983;
constexpr uint32_t kHttpsRecorderKind = 9984;

bool OneOf(uint32_t kind, std::initializer_list<uint32_t> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

bool IsCameraKind(uint32_t kind)
{
    // Both kind lists include the remapped kinds 9983 and 9984 themselves.
    return OneOf(kind, {7, 10, 11, 12, 14, 50, 51, 107, 1001, 9957, 9983, 9998});
}

bool IsRecorderKind(uint32_t kind)
{
    return OneOf(kind, {108, 109, 9956, 9984, 9996});
}

DeviceRecord HandOverCopy(const DeviceRecord& record, std::optional<uint16_t> httpsPort)
{
    DeviceRecord copy = record;
    copy.deviceKind = ModelClass(record.modelCode);
    // Without a port, only the kind changes. Kinds outside both lists keep their httpPort even
    // when a port is given.
    if (!httpsPort)
        return copy;
    if (IsCameraKind(copy.deviceKind)) {
        copy.deviceKind = kHttpsCameraKind;
        copy.httpPort = *httpsPort;
    } else if (IsRecorderKind(copy.deviceKind)) {
        copy.deviceKind = kHttpsRecorderKind;
        copy.httpPort = *httpsPort;
    }
    return copy;
}

std::vector<DeviceRecord> HandOverSelected(const std::vector<DeviceRecord>& selected, bool httpsRemap,
                                           HttpsOption https)
{
    // The remap needs both conditions: with httpsRemap true but the option off, port is nullopt
    // and no kind or port changes.
    const std::optional<uint16_t> port = httpsRemap && https.on ? std::optional<uint16_t>(https.port) : std::nullopt;
    std::vector<DeviceRecord> copies;
    copies.reserve(selected.size());
    for (const DeviceRecord& record : selected)
        copies.push_back(HandOverCopy(record, port));
    return copies;
}
