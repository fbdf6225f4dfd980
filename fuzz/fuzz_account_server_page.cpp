// A fresh device's server page as it may come: the account flag, the password rule and the
// major version read from any text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "batch/account_server_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AccountPageFacts facts = ReadAccountPage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (facts.majorVersion < 0 || facts.majorVersion > 999999)
        std::abort();
    return 0;
}
