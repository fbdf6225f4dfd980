#pragma once
// URL texts taken apart, and the address ranges that count as the site's own network.

#include <cstdint>

struct UrlParts {
    char scheme[8];  // with its colon, e.g. "http:"
    char host[256];
    int32_t port;        // 0 when absent
    char path[256];      // from the first "/" after the host up to "?" or "#"
    char query[256];     // from "?" up to "#"
    char fragment[256];  // from "#"; at most kMaxUrlFragmentChars copied
    char user[48];
    char password[48];
    char rest[256];  // everything from the first "/" after the host
    int32_t ipv6;    // 1 when the host was written in brackets
};

constexpr int kMaxUrlFragmentChars = 48;

// Fields that do not fit are cut. Credentials are only taken from before the host, never
// from an "@" in the path or query.
void ParseUrl(const char* text, UrlParts* out);

// Link-local, site-local and unique-local IPv6; the private IPv4 ranges, link-local,
// multicast and exactly 127.0.0.1. Empty text counts as 0.0.0.0.
bool IsPrivateAddress(const char* addressText);
