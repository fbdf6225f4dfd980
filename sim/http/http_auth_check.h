#pragma once
// The 401 challenges a simulated device gives and the check of the Authorization header
// that answers them: Basic, or Digest (MD5, qop "auth" or none, RFC 7616).

#include <string>

#include "sim/http/http_settings.h"

enum class AuthCheck { Passed, Missing, WrongScheme, BadCredentials };

// The WWW-Authenticate value of the challenge.
std::string AuthChallenge(HttpAuthScheme scheme, const std::string& realm, const std::string& nonce);
AuthCheck CheckAuthorization(HttpAuthScheme scheme, const std::string& authorization, const HttpCredentials& expected,
                             const std::string& realm, const std::string& nonce, const std::string& method);
const char* AuthCheckText(AuthCheck check);
// The scheme word of an Authorization header ("basic", "digest", "none" or "other"), for the
// record: the secret itself is never recorded.
std::string AuthorizationKind(const std::string& authorization);
// The user name of a Basic Authorization header; empty for other schemes or bad Base64.
std::string BasicUserOf(const std::string& authorization);
// A fresh server nonce: 32 hex digits.
std::string NewServerNonce();
