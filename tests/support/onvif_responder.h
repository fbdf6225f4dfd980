#pragma once
// A minimal ONVIF device service on 127.0.0.1 for the client tests: GetSystemDateAndTime,
// SetSystemDateAndTime and GetNetworkProtocols, with the WS-Security digest checked by an
// implementation of SHA-1 other than ours.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/local_http_server.h"

struct OnvifDeviceScript {
    int64_t wallSeconds = 0;        // the computer's clock as the test set it
    int64_t clockAheadSeconds = 0;  // how far the device's clock runs ahead of it
    bool faultWithoutSecurity = false;
    std::string user = "admin";
    std::string password = "pw";
    std::string protocols;  // the children of GetNetworkProtocolsResponse
    // Operations answered with a Receiver fault ter:ActionNotSupported (HTTP 500).
    std::vector<std::string> unsupported;
    // Every fault goes with this status when set (200 plays devices that send faults as
    // successes); else 400 for a refused token and 500 for an unsupported operation.
    int faultStatus = 0;
};

struct OnvifReceived {
    std::string operation;
    std::string body;
    bool hasSecurity = false;
    bool digestValid = false;
    std::string created;
    std::string username;
};

class OnvifResponder {
public:
    explicit OnvifResponder(OnvifDeviceScript script);
    ~OnvifResponder();
    int Port() const { return m_server->Port(); }
    std::vector<OnvifReceived> Received() const;

private:
    OnvifDeviceScript m_script;
    mutable std::mutex m_lock;
    std::vector<OnvifReceived> m_received;
    std::unique_ptr<LocalHttpServer> m_server;
};

// The text between <tag...> and </tag> where tag may carry any prefix; empty when absent.
std::string ElementText(const std::string& xml, const std::string& localName);

// Base64 of SHA-1 over nonce bytes, created and password, computed with OpenSSL.
std::string ReferenceDigest(const std::string& nonceBase64, const std::string& created, const std::string& password);
