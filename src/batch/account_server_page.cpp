#include "batch/account_server_page.h"

#include "comm/reply_text.h"

namespace {

// A version part longer than this is no version a device reports; it reads as 0.
constexpr size_t kMaxVersionDigits = 6;

std::optional<char> CharacterAfter(std::string_view page, std::string_view mark)
{
    const size_t at = page.find(mark);
    if (at == std::string_view::npos || at + mark.size() >= page.size())
        return std::nullopt;
    return page[at + mark.size()];
}

// The digits that follow the mark, as a number; a device's "10.0.3" gives 10.
int MajorVersion(std::string_view page)
{
    constexpr std::string_view kMark = "Software Version=";
    const size_t at = page.find(kMark);
    if (at == std::string_view::npos)
        return 0;
    int major = 0;
    size_t digits = 0;
    for (size_t i = at + kMark.size(); i < page.size() && page[i] >= '0' && page[i] <= '9'; ++i) {
        if (++digits > kMaxVersionDigits)
            return 0;
        major = major * 10 + (page[i] - '0');
    }
    return major;
}

}  // namespace

AccountPageFacts ReadAccountPage(std::string_view page)
{
    AccountPageFacts facts;
    facts.answered200 = ContainsNoCase(page, "200 OK");
    facts.pa = CharacterAfter(page, "pa=");
    facts.ss = CharacterAfter(page, "ss=");
    facts.majorVersion = MajorVersion(page);
    return facts;
}
