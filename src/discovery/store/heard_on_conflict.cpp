/*
 * Builds the text that refuses a password-carrying command when one MAC and address were heard on
 * several interfaces, naming each place as its interface and local address, or the bare address
 * when the interface has no name.
 */
#include "discovery/store/heard_on_conflict.h"

#include "discovery/store/device_row_text.h"

namespace {

std::string Place(const HeardOn& heardOn)
{
    const std::string address = DottedText(heardOn.localAddress.data());
    return heardOn.interfaceName.empty() ? address : heardOn.interfaceName + " (" + address + ")";
}

}  // namespace

std::string LookAlikeRefusal(const std::optional<HeardOn>& heardOn, const std::vector<HeardOn>& alsoHeardOn,
                             const std::vector<std::string>& namedInterfaces)
{
    // Naming an interface lifts the refusal, and with no other interface heard there is nothing to
    // refuse.
    if (alsoHeardOn.empty() || !namedInterfaces.empty())
        return {};
    std::string places = heardOn ? Place(*heardOn) : std::string();
    for (const HeardOn& other : alsoHeardOn)
        places += (places.empty() ? "" : ", ") + Place(other);
    return "heard with its MAC on " + places +
           ": another host may pose as it there; name the interface to send the password on";
}
