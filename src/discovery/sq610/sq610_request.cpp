/*
 * Builds the discovery request once: the magic, then zero-valued elements naming the fields a
 * reply should carry.
 */
#include "discovery/sq610/sq610_codec.h"
#include "discovery/sq610/sq610_element_writer.h"

namespace {

Sq610Command MakeDiscoveryRequest()
{
    // The elements carry zero values: they list the fields we ask for.
    Sq610Command request{};
    Sq610ElementWriter writer(request);
    writer.Add(Sq610Tag::Name, 40);
    writer.Add(Sq610Tag::Utf8Name, 40);
    writer.Add(Sq610Tag::Mac, 6);
    writer.Add(Sq610Tag::FirmwareVersion, 32);
    writer.Add(Sq610Tag::Ipv4Address, 4);
    writer.Add(Sq610Tag::SubnetMask, 4);
    writer.Add(Sq610Tag::Gateway, 4);
    writer.Add(Sq610Tag::HttpPort, 5);
    writer.Add(Sq610Tag::NetworkMode, 4);
    writer.Add(Sq610Tag::PppoeAccount, 32);
    writer.Add(Sq610Tag::PppoePassword, 32);
    writer.Add(Sq610Tag::UdpToolPort, 5);
    writer.Add(Sq610Tag::ModelCode, 4);
    return request;
}

}  // namespace

const Sq610Command& BuildDiscoveryRequest()
{
    // Built on the first call; C++ runs this initialization only once even with concurrent
    // callers, and every call gets the same array.
    static const Sq610Command request = MakeDiscoveryRequest();
    return request;
}
