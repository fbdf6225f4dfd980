#pragma once
// The WS-Security UsernameToken of a SOAP request and its password-digest check, as a
// device does it: the digest must match, and Created must lie near the device's clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct UsernameToken {
    std::string username;
    std::string password;  // the digest text as sent
    std::string nonce;     // base64 as sent
    std::string created;
};

enum class TokenCheck { Valid, Missing, UnknownUser, BadDigest, BadCreated, StaleCreated };

// The text of the first element with this local name (any prefix); none when absent.
std::optional<std::string> SoapElementText(std::string_view xml, std::string_view localName);

std::optional<UsernameToken> FindUsernameToken(std::string_view envelope);
// Base64 of SHA-1 over the decoded nonce, created and password; empty for a nonce that is
// not base64.
std::string PasswordDigestOf(const std::string& nonceBase64, const std::string& created, const std::string& password);
// "2024-05-01T08:09:10Z", with or without fractions of a second.
std::optional<int64_t> SecondsFromCreated(const std::string& created);
std::string CreatedFromSeconds(int64_t seconds);

TokenCheck CheckUsernameToken(const std::optional<UsernameToken>& token, const std::string& user,
                              const std::string& password, int64_t deviceSeconds, uint32_t skewSeconds);
const char* TokenCheckText(TokenCheck check);
