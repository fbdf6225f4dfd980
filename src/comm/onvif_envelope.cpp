/*
 * Builds the SOAP 1.2 texts of ONVIF device-service requests by joining fixed markup with values
 * from the caller. BuildEnvelope wraps one operation element, such as the one
 * SetSystemDateAndTimeElement makes. It also takes an optional WS-Security header from
 * SecurityHeaderText. Only the user name is escaped; the digest, nonce, created text and date
 * numbers go in as given.
 */
#include "comm/onvif_envelope.h"

namespace {

// A user name is text inside an element: markup characters in it must not end the element.
std::string EscapeXmlText(const char* text)
{
    // Quotes are left as they are, which element content allows; a null text gives an empty
    // string.
    std::string escaped;
    for (; text != nullptr && *text != '\0'; ++text) {
        switch (*text) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += *text;
        }
    }
    return escaped;
}

}  // namespace

std::string SetSystemDateAndTimeElement(bool daylightSavings, const BrokenDownUtc& utc)
{
    // BrokenDownUtc counts years from 1900 and months from 0, so both are shifted to calendar
    // values, month 0 being written as 1. Numbers are written without zero padding.
    return std::string("<SetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\">"
                       "<DateTimeType>Manual</DateTimeType><DaylightSavings>") +
           (daylightSavings ? "true" : "false") +
           "</DaylightSavings><UTCDateTime><Time xmlns=\"http://www.onvif.org/ver10/schema\"><Hour>" +
           std::to_string(utc.hour) + "</Hour><Minute>" + std::to_string(utc.minute) + "</Minute><Second>" +
           std::to_string(utc.second) + "</Second></Time><Date xmlns=\"http://www.onvif.org/ver10/schema\"><Year>" +
           std::to_string(utc.year + 1900) + "</Year><Month>" + std::to_string(utc.month + 1) + "</Month><Day>" +
           std::to_string(utc.day) + "</Day></Date></UTCDateTime></SetSystemDateAndTime>";
}

std::string BuildEnvelope(const std::string& securityHeader, const std::string& operation)
{
    // The security header, when present, sits between the Envelope start tag and the Body. CRLF
    // breaks follow the declaration and both start tags.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">\r\n" +
           securityHeader +
           "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n" +
           operation + "</s:Body></s:Envelope>";
}

std::string SecurityHeaderText(const char* user, const std::string& digest, const std::string& nonceText,
                               const std::string& created)
{
    // The password element is typed PasswordDigest. The device can only check the digest if
    // nonceText and created are exactly the texts it was computed from.
    return std::string("<s:Header><Security s:mustUnderstand=\"1\" "
                       "xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
                       "oasis-200401-wss-wssecurity-secext-1.0.xsd\"><UsernameToken><Username>") +
           EscapeXmlText(user) +
           "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           digest +
           "</Password><Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           nonceText +
           "</Nonce><Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
           created + "</Created></UsernameToken></Security></s:Header>";
}
