/*
 * Parses request heads read off raw sockets and the pieces inside them, namely query strings,
 * header parameters and body length, without any I/O. Every lookup is linear over ordered pairs,
 * so duplicates are kept and the first one wins.
 */
#include "sim/http/http_request_head.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameLetters(std::string_view a, std::string_view b)
{
    // ASCII comparison in any letter case. The cast to unsigned char keeps tolower defined for
    // high bytes.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Dropping a trailing CR lets CRLF and bare-LF lines parse alike.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Looser than a strict token: any visible byte except ':' is accepted.
bool IsToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isgraph(static_cast<unsigned char>(c)) != 0 && c != ':';
    });
}

}  // namespace

std::string RequestHead::Path() const
{
    return target.substr(0, target.find('?'));
}

std::string RequestHead::Query() const
{
    const size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

std::optional<std::string> RequestHead::Field(std::string_view name) const
{
    for (const auto& [key, value] : fields) {
        if (SameLetters(key, name))
            return value;
    }
    return std::nullopt;
}

std::string RequestHead::ReplyVersion() const
{
    return version == "HTTP/1.0" ? "HTTP/1.0" : "HTTP/1.1";
}

// Whichever terminator comes first wins. For example, "GET / HTTP/1.1\r\n\r\n" has CRLF CRLF at 14
// and returns 18.
std::optional<size_t> FindHeadEnd(std::string_view data)
{
    const size_t crlf = data.find("\r\n\r\n");
    const size_t lf = data.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos)
        return std::nullopt;
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

std::optional<RequestHead> ParseRequestHead(std::string_view head)
{
    RequestHead r;
    r.raw = std::string(head);
    size_t lineEnd = head.find('\n');
    if (lineEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = Trimmed(head.substr(0, lineEnd));
    const size_t first = line.find(' ');
    // The method ends at the first space and the version starts after the last. "GET /a b
    // HTTP/1.1" gives the target "/a b", which is then refused.
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last)
        return std::nullopt;
    r.method = std::string(line.substr(0, first));
    r.target = std::string(line.substr(first + 1, last - first - 1));
    r.version = std::string(line.substr(last + 1));
    // The version must be exactly "HTTP/1." plus one character.
    if (!IsToken(r.method) || r.target.empty() || r.target.find(' ') != std::string::npos ||
        r.version.rfind("HTTP/1.", 0) != 0 || r.version.size() != 8)
        return std::nullopt;
    for (size_t at = lineEnd + 1; at < head.size();) {
        size_t end = head.find('\n', at);
        if (end == std::string_view::npos)
            end = head.size();
        const std::string_view field = Trimmed(head.substr(at, end - at));
        at = end + 1;
        // Parsing stops at the first empty line, and any bytes after it are ignored.
        if (field.empty())
            break;
        const size_t colon = field.find(':');
        // A line without a colon or with a bad name rejects the whole head. A leading blank has
        // already been trimmed, so a folded line is read as a new field.
        if (colon == std::string_view::npos || !IsToken(field.substr(0, colon)))
            return std::nullopt;
        r.fields.emplace_back(std::string(field.substr(0, colon)), std::string(Trimmed(field.substr(colon + 1))));
    }
    return r;
}

std::optional<uint64_t> BodyLengthOf(const RequestHead& head)
{
    if (const auto coding = head.Field("Transfer-Encoding"); coding && !SameLetters(*coding, "identity"))
        return std::nullopt;
    const auto text = head.Field("Content-Length");
    if (!text)
        return 0;
    // At most 19 digits always fits uint64_t, since the largest is below 2^64 (about 1.8e19), so
    // stoull cannot overflow. An empty value is refused.
    if (text->empty() || text->size() > 19 || text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(*text);
}

std::string PercentDecodeLenient(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Decodes only when two hex digits follow. "%4G" and a trailing "%4" are copied as they
        // are, and a decoded byte may be NUL.
        const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// "a=1&&b" gives ("a","1") then ("b",""). A name without '=' gets an empty value.
QueryParameters ParseQuery(std::string_view query)
{
    QueryParameters out;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const size_t equals = pair.find('=');
        out.emplace_back(PercentDecodeLenient(pair.substr(0, equals)),
                         equals == std::string_view::npos ? std::string()
                                                          : PercentDecodeLenient(pair.substr(equals + 1)));
    }
    return out;
}

std::optional<std::string> ParameterOf(const QueryParameters& parameters, std::string_view name)
{
    for (const auto& [key, value] : parameters) {
        // The name must match exactly, including case.
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The part before the first ';' is skipped. For example, from "multipart/mixed; boundary=\"xyz\""
// the name boundary yields xyz, and an unclosed quote yields the rest of the value.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name)
{
    size_t at = value.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = Trimmed(value.substr(at + 1));
        const size_t equals = rest.find('=');
        const size_t next = rest.find(';');
        if (equals != std::string_view::npos && (next == std::string_view::npos || equals < next) &&
            SameLetters(Trimmed(rest.substr(0, equals)), name)) {
            std::string_view v = Trimmed(rest.substr(equals + 1));
            if (!v.empty() && v.front() == '"') {
                const size_t close = v.find('"', 1);
                return std::string(v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            }
            return std::string(Trimmed(v.substr(0, v.find(';'))));
        }
        at = value.find(';', at + 1);
    }
    return std::nullopt;
}
