// The recorder's network page as a device may serve it: the port is -1 or a port number.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/onvif_port_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int port = OnvifPortFromNetbasicPage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (port < -1 || port > 65535)
        std::abort();
    return 0;
}
