#pragma once
// One HTTP request head as a simulated device reads it off its own socket: the request line
// and the header fields, kept together with the bytes as they came, so that the record can
// show exactly what a client sent. No I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Longer heads are refused: no client of ours sends one.
constexpr size_t kMaxRequestHeadBytes = 16 * 1024;

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

struct RequestHead {
    std::string raw;      // through the blank line
    std::string method;   // as sent: GET, POST, DVRPOST...
    std::string target;   // as sent, query included; it need not start with '/'
    std::string version;  // "HTTP/1.0", "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> fields;

    std::string Path() const;   // the target up to '?'
    std::string Query() const;  // after the first '?'; empty without one
    // The first field of this name (any letter case), its value without surrounding blanks.
    std::optional<std::string> Field(std::string_view name) const;
    // The version a reply should carry: HTTP/1.0 to a 1.0 client, else HTTP/1.1.
    std::string ReplyVersion() const;
};

// Just past the blank line that ends the head (CR LF CR LF, or LF LF from a sloppy client),
// or nothing while it has not come yet.
std::optional<size_t> FindHeadEnd(std::string_view data);

// Nothing when the request line is not "METHOD TARGET HTTP/x.y".
std::optional<RequestHead> ParseRequestHead(std::string_view head);

// The body length the head announces: 0 without Content-Length, nothing when the value is
// not a plain decimal number or the body is chunked.
std::optional<uint64_t> BodyLengthOf(const RequestHead& head);

// name=value pairs split at '&', values percent-decoded; a bad escape stays as written and
// '+' stays a plus, as the devices' CGIs read them. Empty pairs (from "&&") are skipped.
QueryParameters ParseQuery(std::string_view query);
std::optional<std::string> ParameterOf(const QueryParameters& parameters, std::string_view name);
std::string PercentDecodeLenient(std::string_view text);

// A parameter of a header value such as Content-Type's boundary: name=value or
// name="value", case-insensitive name.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name);
