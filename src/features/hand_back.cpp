/*
 * Turns a chosen record into seven strings and stores them under the settings keys in
 * kHandBackKeys, matched by index, so the value order and the key order must stay the same. A
 * missing record gives seven empty strings. CompleteToolRecordPorts adjusts a tool record's ports
 * through caller-supplied readers before the values are taken.
 */
#include "features/hand_back.h"

#include <cstring>

#include "app/settings_store.h"
#include "comm/text_copy.h"
#include "comm/utf8.h"
#include "discovery/store/device_row_text.h"

namespace {

constexpr std::array<const MirrorStringSetting*, kHandBackKeyCount> kHandBackKeys{
    &settings::kSelectModel,     &settings::kSelectPort,     &settings::kSelectVideoPort, &settings::kSelectName,
    &settings::kSelectOnvifPort, &settings::kSelectDataPort, &settings::kSelectIp};

}  // namespace

HandBackValues HandBackValuesOf(const DeviceRecord* record)
{
    if (record == nullptr)
        return {};
    return {std::to_string(record->modelCode),
            std::to_string(record->httpPort),
            std::to_string(record->udpToolPort),
            FieldText(record->name),
            std::to_string(record->httpPortAlt),
            std::to_string(record->controlPort),
            AddressText(*record)};
}

bool WriteHandBack(const HandBackValues& values)
{
    bool allStored = true;
    for (size_t i = 0; i < kHandBackKeyCount; ++i)
        allStored = WriteSetting(*kHandBackKeys[i], Utf8ToUtf16(values[i])) && allStored;
    return allStored;
}

void CompleteToolRecordPorts(DeviceRecord& record, const HandBackPortReaders& readers)
{
    if (record.sourceKind != SourceKind::kTool)
        return;
    if (record.httpPortAlt == 0) {
        record.httpPortAlt = static_cast<uint16_t>(readers.readOnvifPortFromPage(record));
        // Returning here means the ONVIF service is not asked in the same call that filled
        // httpPortAlt.
        return;
    }
    if (record.httpPortAlt == record.httpPort) {
        // httpPort changes only when the reader returns a value; on failure it keeps its old port.
        if (const auto port = readers.askOnvifHttpPort(record, record.httpPortAlt))
            record.httpPort = *port;
    }
}
