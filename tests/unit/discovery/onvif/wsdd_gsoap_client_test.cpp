/*
 * Checks how one UDP datagram is parsed as a WS-Discovery ProbeMatches reply and which of its
 * matches reach the caller's hooks, with no network involved. Serve hands a datagram to
 * tavrin_wsdd_serve_datagram along with a hook table whose user pointer is a Heard. OnMatch
 * flattens each reported match into one string so that a test can compare everything it heard in a
 * single vector. The envelope text is split into a head and a tail, and Match wraps the chosen
 * Scopes and XAddrs in a minimal ProbeMatch, so each case writes only the part it is about.
 */
#include "discovery/onvif/wsdd_gsoap_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Heard {
    std::vector<std::string> matches;  // "xaddrs|scopes|messageId", "-" for a null text
};

// Turns a null pointer into "-" so that a missing element stays distinct from an empty one in the
// joined string.
std::string OrDash(const char* text)
{
    return text != nullptr ? text : "-";
}

// Receives the user pointer from the hooks, so it must only be given a Heard*; the three texts are
// joined in the order xaddrs, scopes, message id.
void OnMatch(void* user, const char* xaddrs, const char* scopes, const char* messageId)
{
    static_cast<Heard*>(user)->matches.push_back(OrDash(xaddrs) + "|" + OrDash(scopes) + "|" + OrDash(messageId));
}

void Ignore(void*)
{
}

// Fills the hook slot that returns an int, and gives 1 on every call.
int Always(void*)
{
    return 1;
}

std::vector<std::string> Serve(const std::string& datagram)
{
    Heard heard;
    // The slot order is the user pointer, the match hook, then the two hooks above; &heard is the
    // pointer OnMatch later casts back.
    const tavrin_wsdd_hooks hooks{&heard, &OnMatch, &Ignore, &Always};
    // The serve call must return 0 for every datagram, including empty and malformed ones, so a
    // bad reply never counts as a failure.
    EXPECT_EQ(tavrin_wsdd_serve_datagram(datagram.data(), datagram.size(), &hooks), 0);
    return heard.matches;
}

// urn:uuid:reply-1 in MessageID is the id each reported match carries, which is why it is the
// third field in every expected string.
const std::string kEnvelopeHead =
    "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:a=\"http://www.w3.org/2005/08/addressing\" "
    "xmlns:d=\"http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01\"><s:Header><a:MessageID>urn:uuid:reply-1"
    "</a:MessageID><a:RelatesTo>urn:uuid:probe-1</a:RelatesTo><a:To>http://www.w3.org/2005/08/addressing/anonymous"
    "</a:To><a:Action>http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01/ProbeMatches</a:Action></s:Header>"
    "<s:Body>";
const std::string kEnvelopeTail = "</s:Body></s:Envelope>";

std::string Match(const std::string& inner)
{
    // Supplies only an EndpointReference and a MetadataVersion, so Match("") yields a match with
    // no Scopes and no XAddrs.
    return "<d:ProbeMatch><a:EndpointReference><a:Address>urn:uuid:1</a:Address></a:EndpointReference>" + inner +
           "<d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch>";
}

}  // namespace

// The deep probe's receive path without a network: the first match of each ProbeMatches
// reaches the hooks with its message's id; anything else reaches them not at all.
TEST(WsddGsoapClient, ServesTheFirstMatchOfAProbeMatchesDatagram)
{
    const std::string first =
        Match("<d:Scopes>onvif://www.onvif.org/name/Gate</d:Scopes><d:XAddrs>http://10.77.0.9/onvif/device_service"
              "</d:XAddrs>");
    const std::string second = Match("<d:XAddrs>http://10.77.0.10/onvif/device_service</d:XAddrs>");
    // Two matches go in and only the first comes out; the second match's XAddrs never shows up.
    EXPECT_EQ(Serve(kEnvelopeHead + "<d:ProbeMatches>" + first + second + "</d:ProbeMatches>" + kEnvelopeTail),
              std::vector<std::string>{
                  "http://10.77.0.9/onvif/device_service|onvif://www.onvif.org/name/Gate|urn:uuid:reply-1"});
    // A match without Scopes or XAddrs is still reported, with null texts that OrDash turns into
    // "-|-".
    EXPECT_EQ(Serve(kEnvelopeHead + "<d:ProbeMatches>" + Match("") + "</d:ProbeMatches>" + kEnvelopeTail),
              std::vector<std::string>{"-|-|urn:uuid:reply-1"});

    // The four inputs are empty, not XML, a ProbeMatches with no match, and a head cut off after a
    // match with its closing tags missing; none of them may call the match hook.
    for (const std::string& ignored :
         {std::string(), std::string("not xml"), kEnvelopeHead + "<d:ProbeMatches></d:ProbeMatches>" + kEnvelopeTail,
          kEnvelopeHead + "<d:ProbeMatches>" + first}) {
        EXPECT_TRUE(Serve(ignored).empty()) << ignored;
    }
}
