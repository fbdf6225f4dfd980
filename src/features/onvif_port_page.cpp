/*
 * Fetches a device's page at kNetbasicPagePath from its httpPort and pulls the ONVIF port out of a
 * quoted assignment in the page. Every failure, from an empty reply to an unreadable or
 * out-of-range number, gives -1.
 */
#include "features/onvif_port_page.h"

#include <charconv>

#include "comm/cgi_socket.h"
#include "discovery/store/device_row_text.h"

namespace {

constexpr size_t kMaxPortDigits = 5;
constexpr int kMaxPort = 65535;

}  // namespace

int OnvifPortFromNetbasicPage(std::string_view page)
{
    // rfind takes the last assignment in the page when there are several.
    const size_t found = page.rfind(kOnvifPortAssignment);
    if (found == std::string_view::npos)
        return -1;
    // The character after the assignment is its opening quote.
    const size_t start = found + kOnvifPortAssignment.size() + 1;
    // start may equal the page size; the digits are then empty and are rejected below.
    if (start > page.size())
        return -1;
    const size_t end = page.find('\'', start);
    if (end == std::string_view::npos)
        return -1;
    const std::string_view digits = page.substr(start, end - start);
    int port = 0;
    const auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // A quoted "8080" gives 8080. "80a" stops early and fails the next check. "99999" parses but
    // is above 65535. "123456" has too many digits. All three failures give -1.
    if (digits.empty() || digits.size() > kMaxPortDigits || error != std::errc() ||
        next != digits.data() + digits.size() || port < 0 || port > kMaxPort)
        return -1;
    return port;
}

int ReadOnvifPortFromPage(const DeviceRecord& record, Clock& clock)
{
    CCGISocket socket(clock);
    const std::string host = AddressText(record);
    socket.Request(host.c_str(), record.httpPort, kNetbasicPagePath);
    // An empty reply gives -1 without parsing.
    if (socket.ReplyLength() < 1)
        return -1;
    return OnvifPortFromNetbasicPage(std::string_view(socket.Reply(), static_cast<size_t>(socket.ReplyLength())));
}
