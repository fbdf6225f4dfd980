/*
 * Builds and sends ZEPH recorder commands: ZephRequestHead writes the DVRPOST head with Host, an
 * optional Basic authorization and the document's length, PostZephCommand appends the document and
 * hands the whole text to DeviceHttp::Raw, and ZephReplyOk judges the raw answer.
 */
#include "batch/zeph_command.h"

#include "comm/base64.h"
#include "comm/reply_text.h"

namespace {

constexpr char kZephTarget[] = "/dvr/cmd";
constexpr size_t kCredentialBytes = 48;

std::string Base64Credentials(const std::string& user, const std::string& password)
{
    // Each part is cut to 47 bytes before joining, so a 60-byte password sends only its first 47.
    const std::string pair = user.substr(0, kCredentialBytes - 1) + ":" + password.substr(0, kCredentialBytes - 1);
    std::string encoded(pair.size() * 4 / 3 + 8, '\0');
    Base64EncodeText(pair.c_str(), encoded.data(), encoded.size());
    // Shrinks the buffer to the text before its first NUL, dropping the unused tail.
    encoded.resize(std::char_traits<char>::length(encoded.c_str()));
    return encoded;
}

}  // namespace

std::string ZephHostText(const std::string& address)
{
    if (address.find('.') != std::string::npos)
        return address;
    return "[" + address + "]";
}

std::string ZephRequestHead(const std::string& user, const std::string& password, const std::string& address,
                            uint16_t port, size_t documentLength)
{
    std::string head = std::string("DVRPOST ") + kZephTarget + " HTTP/1.1\r\n";
    head += "Host: " + ZephHostText(address) + ":" + std::to_string(port) + "\r\n";
    head += "User-Agent: QUILL_BRAE Client\r\n";
    head += "Connection: close\r\n";
    if (!user.empty())
        head += "Authorization: Basic " + Base64Credentials(user, password) + "\r\n";
    // Counts only the document, since PostZephCommand appends nothing else after the blank line.
    head += "Content-Length: " + std::to_string(documentLength) + "\r\n";
    head += "Content-Disposition: form-data; name=\"datafile\";filename=\"command.xml\"\r\n";
    head += "Content-Type:text/xml\r\n\r\n";
    return head;
}

DeviceReply PostZephCommand(DeviceHttp& http, const std::string& user, const std::string& password,
                            const std::string& address, uint16_t port, std::string_view document)
{
    std::string request = ZephRequestHead(user, password, address, port, document.size());
    request.append(document);
    return http.Raw(address, port, request);
}

bool ZephReplyOk(const DeviceReply& reply)
{
    // Needs both a successful exchange and the status text; either one alone counts as a failure.
    return reply.outcome.ok() && FindNoCase(reply.text, "200 Ok").has_value();
}
