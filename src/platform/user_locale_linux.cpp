/*
 * Reads the locale variables in the C library's order of precedence.
 */
#include "platform/user_locale.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace {

std::string FirstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            continue;
        }
        const std::string_view text(value);
        // An empty value or one longer than 255 bytes is skipped and the next variable tried, so
        // an empty LC_ALL falls through to LC_MESSAGES.
        if (!text.empty() && text.size() <= kMaxLocaleNameBytes) {
            return std::string(text);
        }
    }
    return {};
}

}  // namespace

std::string UserMessagesLocale()
{
    return FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
}

std::string UserTimeLocale()
{
    return FirstSet({"LC_ALL", "LC_TIME", "LANG"});
}
