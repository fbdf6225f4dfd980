#pragma once
// Trust on first use for the HTTPS keys of devices. Devices carry self-signed certificates that
// no authority vouches for, so certificates are not checked; instead the SHA-256 of a device's
// public key is noted at the first HTTPS contact, and every later contact must show the same
// key (libcurl's pinned public key), or the request is refused. Someone who stands in for a
// device the tool has talked to before is found out; a first contact is taken on trust.
//
// The pins live where the program keeps its settings (app/device_key_store.h); the process
// installs them once. Without installed pins, or with pinning switched off, keys are not looked
// at, as devices expect of a tool that accepts self-signed certificates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DeviceKeyPins {
public:
    virtual ~DeviceKeyPins() = default;
    // Whether keys are pinned and checked at all (a setting).
    virtual bool Enabled() = 0;
    // "sha256//BASE64" of the key host showed on port at first contact; none before that.
    virtual std::optional<std::string> Pinned(const std::string& host, uint16_t port) = 0;
    virtual void Pin(const std::string& host, uint16_t port, const std::string& pin) = 0;
    // The device showed another key than the pinned one; its request was refused.
    virtual void KeyChanged(const std::string& host, uint16_t port) = 0;
};

// Called from any thread that runs transfers; implementations are thread-safe. Null removes
// them. The pins must outlive every transfer that may still run.
void InstallDeviceKeyPins(DeviceKeyPins* pins);
DeviceKeyPins* InstalledDeviceKeyPins();

// The pin libcurl compares (CURLOPT_PINNEDPUBLICKEY): "sha256//" and the Base64 of the SHA-256
// of the certificate's SubjectPublicKeyInfo. None when the text holds no PEM certificate.
std::optional<std::string> PublicKeyPinOfPem(std::string_view pemCertificate);
