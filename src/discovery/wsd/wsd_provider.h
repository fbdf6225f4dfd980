#pragma once
// The WS-Discovery client interface the search engine uses: a provider that searches by type
// and notifies a sink of every service that answers. Result codes follow the convention of
// that interface: 0 success, negative failure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int32_t kWsdOk = 0;
constexpr int32_t kWsdFail = -1;
constexpr int32_t kWsdInvalidArgument = -2;
constexpr int32_t kWsdNoInterface = -3;
constexpr int32_t kWsdNotAttached = -4;
constexpr int32_t kWsdAlreadyAttached = -5;

constexpr const char* kIidUnknown = "{00000000-0000-0000-C000-000000000046}";
constexpr const char* kIidProviderNotify = "{73EE3CED-B6E6-4329-A546-3E8AD46563D2}";

constexpr int kWsdAddressFamilyIpv4 = 1;

// What the provider knows of one service; a property it could not get is absent.
struct WsdDiscoveredService {
    std::optional<std::u16string> endpointReference;
    std::optional<std::u16string> probeResolveTag;
    std::optional<std::u16string> instanceId;
    std::optional<std::vector<std::u16string>> types;
    std::optional<std::vector<std::u16string>> scopes;
    std::optional<std::vector<std::u16string>> xaddrs;
    std::optional<uint64_t> metadataVersion;
    std::optional<std::u16string> localTransportAddress;
    std::optional<std::u16string> remoteTransportAddress;
    std::optional<uint32_t> localInterfaceId;
    std::optional<std::u16string> extendedDiscoXml;

    bool AllPropertiesPresent() const
    {
        return endpointReference && probeResolveTag && instanceId && types && scopes && xaddrs && metadataVersion &&
               localTransportAddress && remoteTransportAddress && localInterfaceId && extendedDiscoXml;
    }
};

class IWSDiscoveryProviderNotify {
public:
    virtual int32_t QueryInterface(const std::string& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual int32_t Add(const WsdDiscoveredService* service) = 0;
    virtual int32_t Remove(const WsdDiscoveredService* service) = 0;
    virtual int32_t SearchFailed(int32_t result, const std::u16string& tag) = 0;
    virtual int32_t SearchComplete(const std::u16string& tag) = 0;

protected:
    // Lifetime goes by the reference count, never by delete through this interface.
    ~IWSDiscoveryProviderNotify() = default;
};

// A qualified name in a namespace registered with its prefix.
struct WsdQualifiedName {
    std::string nsUrl;
    std::string prefix;
    std::string name;
};

class WsdDiscoveryProvider {
public:
    virtual ~WsdDiscoveryProvider() = default;
    virtual int32_t SetAddressFamily(int family) = 0;
    // Holds a reference to the sink until Detach.
    virtual int32_t Attach(IWSDiscoveryProviderNotify* sink) = 0;
    // No notification follows once Detach returns.
    virtual int32_t Detach() = 0;
    virtual int32_t SearchByType(const std::vector<WsdQualifiedName>& types, const std::u16string& tag) = 0;
};
