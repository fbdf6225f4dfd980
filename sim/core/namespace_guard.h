#pragma once
// The simulator and the probe broadcast; they run only inside the lab's network
// namespaces unless told otherwise.

#include <string>

// Namespaces made by tools/lab are named with this prefix.
constexpr const char* kLabNamespacePrefix = "tvl-";

// The name of the named network namespace (under /run/netns) this process is in, when its
// name starts with kLabNamespacePrefix and it is not the namespace of process 1.
std::string CurrentLabNamespace();
