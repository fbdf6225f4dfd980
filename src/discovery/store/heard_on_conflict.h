#pragma once
// A device heard with one MAC and address on more than one interface: one of those replies may
// come from another host posing as the device on the scanner's other network, and nothing in
// the replies tells which. A command that carries a password goes to neither until the user
// names the interface to send from.

#include <optional>
#include <string>
#include <vector>

#include "discovery/store/record_origin.h"

// Why a password-carrying command must not go out: the interfaces the device was heard on,
// for the user to choose from. Empty when there is no conflict or the user named interfaces.
std::string LookAlikeRefusal(const std::optional<HeardOn>& heardOn, const std::vector<HeardOn>& alsoHeardOn,
                             const std::vector<std::string>& namedInterfaces);
