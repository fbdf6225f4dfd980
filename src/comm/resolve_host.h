#pragma once
// Name resolution for the device clients: a host text, or a URL whose host part is used.

#include <cstddef>
#include <cstdint>

#include "platform/tcp_socket.h"

constexpr size_t kResolvedTextSize = 260;

// The first IPv4 or IPv6 address of host; its numeric text goes to outText (at least
// kResolvedTextSize bytes). A text that cannot be a host name is never sent to the name
// service: it is read as a URL and its host part resolved instead.
bool ResolveHost(const char* host, uint16_t port, char* outText, ResolvedAddress* outAddress);
