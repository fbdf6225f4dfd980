#include "platform/user_locale.h"

#include <cstdlib>
#include <string_view>

std::string UserMessagesLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            continue;
        }
        const std::string_view text(value);
        if (!text.empty() && text.size() <= kMaxLocaleNameBytes) {
            return std::string(text);
        }
    }
    return {};
}
