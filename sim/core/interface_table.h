#pragma once
// The namespace's interfaces by index: their names for the receive log and their
// directed broadcast addresses for replies that go there.

#include <map>
#include <string>

#include "sim/core/device_profile.h"

struct InterfaceInfo {
    std::string name;
    Ipv4Bytes broadcast{};  // of the interface's first IPv4 address; zero when it has none
};

class InterfaceTable {
public:
    // Reads the interfaces again when the index is not known yet.
    const InterfaceInfo& Lookup(int interfaceIndex);

private:
    void Refresh();

    std::map<int, InterfaceInfo> m_interfaces;
    InterfaceInfo m_unknown;
};
