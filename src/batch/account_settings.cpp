/*
 * Fills AccountJobValues from the settings store; the recorder login is converted from UTF-8 to
 * UTF-16, while the token and factory password stay as stored bytes.
 */
#include "batch/account_settings.h"

#include <algorithm>

#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "comm/utf8.h"

AccountJobValues AccountValuesFromSettings()
{
    AccountJobValues values;
    // A negative stored length becomes 0.
    values.minimumLength = static_cast<size_t>(std::max(ReadPasswordLenMax(), 0));
    values.recorderLogin = {Utf8ToUtf16(ReadSetting(settings::kDeviceUserName)),
                            Utf8ToUtf16(ReadSetting(settings::kDevicePassword))};
    values.recorderToken = ReadSetting(settings::kRecorderAccessToken);
    values.recorderFactoryPassword = ReadSetting(settings::kRecorderFactoryPassword);
    return values;
}
