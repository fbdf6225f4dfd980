/*
 * Parses a multipart body piece by piece as a state machine. Feed appends each piece to a pending
 * buffer and runs Step until no state can advance, moving from the preamble through delimiter
 * lines, part heads and part contents to the epilogue. Part heads are kept whole and their
 * Content-Disposition and Content-Type fields read out. Part contents pass through one SHA-256
 * context that StartPart resets and EndPart finishes, so only their byte count and digest remain.
 * Finish must be called once the body ends to settle a part still open, and any error moves to
 * Failed, after which every piece is dropped.
 */
#include "sim/http/multipart_stream.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/http/http_request_head.h"

namespace {

// Writes two lowercase hex digits per byte; pair holds them plus the NUL that snprintf adds.
std::string Hex(const unsigned char* bytes, size_t size)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Returns the byte offset of needle's first occurrence, or npos. It uses memmem, so NUL bytes in
// uploaded data do not end the search.
size_t Find(const std::string& haystack, const std::string& needle)
{
    const void* at = memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
    return at == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const char*>(at) - haystack.data());
}

// Content-Disposition and Content-Type of a part head; the first line is the delimiter's.
void ReadPartFields(MultipartPart& part)
{
    std::string_view rest(part.head);
    // Starts at the first CR LF, which skips the delimiter line. Each field is the text between
    // one CR LF and the next, and the final blank line yields an empty line with no colon.
    for (size_t at = rest.find("\r\n"); at != std::string_view::npos;) {
        const size_t end = rest.find("\r\n", at + 2);
        if (end == std::string_view::npos)
            break;
        const std::string line(rest.substr(at + 2, end - at - 2));
        at = end;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Field names match without regard to case; values lose leading blanks only.
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "content-disposition") {
            // A missing parameter leaves the field empty, which FilePart reads as no file.
            part.name = HeaderParameter(value, "name").value_or("");
            part.fileName = HeaderParameter(value, "filename").value_or("");
        } else if (name == "content-type") {
            part.contentType = value;
        }
    }
}

}  // namespace

MultipartStream::MultipartStream(std::string boundary)
    : m_firstDelimiter("--" + boundary), m_delimiter("\r\n--" + boundary), m_hash(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    // With an empty boundary the stream starts failed, and Feed ignores everything.
    if (boundary.empty())
        Fail("no boundary");
}

MultipartStream::~MultipartStream() = default;

const MultipartPart* MultipartStream::FilePart() const
{
    // Only recorded parts are searched, so a file past the first kMaxRecordedParts parts is not
    // found.
    for (const MultipartPart& part : m_parts) {
        if (!part.fileName.empty())
            return &part;
    }
    return nullptr;
}

void MultipartStream::Feed(std::string_view bytes)
{
    if (m_state == State::Failed)
        return;
    if (m_state == State::Epilogue) {
        // After the closing delimiter, bytes go only to the tail, trimmed so it never exceeds
        // kMaxTailBytes.
        m_tail.append(bytes.substr(0, kMaxTailBytes - std::min(kMaxTailBytes, m_tail.size())));
        return;
    }
    m_pending.append(bytes);
    // Each Step returns true when it changed state and may advance further on the same pending
    // bytes.
    while (Step()) {
    }
}

void MultipartStream::Finish()
{
    switch (m_state) {
    case State::PartData:
        // The bytes held back in case they began a delimiter are counted and hashed as contents.
        // The part is recorded before the error is set.
        PartContents(m_pending.data(), m_pending.size());
        m_pending.clear();
        EndPart();
        Fail("the body ended inside a part");
        break;
    case State::Preamble:
        Fail("no boundary in the body");
        break;
    case State::AfterDelimiter:
    case State::PartHead:
        Fail("the body ended after a boundary");
        break;
    case State::Epilogue:
    case State::Failed:
        break;
    }
}

bool MultipartStream::Step()
{
    switch (m_state) {
    case State::Preamble:
        return InPreamble();
    case State::AfterDelimiter:
        return AfterDelimiter();
    case State::PartHead:
        return InPartHead();
    case State::PartData:
        return InPartData();
    case State::Epilogue:
        m_tail.append(m_pending, 0, kMaxTailBytes - std::min(kMaxTailBytes, m_tail.size()));
        m_pending.clear();
        return false;
    case State::Failed:
        m_pending.clear();
        return false;
    }
    return false;
}

bool MultipartStream::InPreamble()
{
    const size_t at = Find(m_pending, m_firstDelimiter);
    if (at == std::string::npos) {
        // The last delimiter-length-minus-one bytes may begin a delimiter split across pieces.
        // With boundary abc the delimiter --abc has 5 bytes, so 4 are kept and the rest are
        // counted as preamble and dropped.
        const size_t keep = std::min(m_pending.size(), m_firstDelimiter.size() - 1);
        m_preambleBytes += m_pending.size() - keep;
        m_pending.erase(0, m_pending.size() - keep);
        return false;
    }
    m_preambleBytes += at;
    m_pending.erase(0, at + m_firstDelimiter.size());
    // If this turns out to be the closing delimiter, the tail uses the text without a leading CR
    // LF.
    m_afterFirst = true;
    m_state = State::AfterDelimiter;
    return true;
}

bool MultipartStream::AfterDelimiter()
{
    // Two bytes are enough to tell a closing -- from the rest of a delimiter line.
    if (m_pending.size() < 2)
        return false;
    const std::string& delimiter = m_afterFirst ? m_firstDelimiter : m_delimiter;
    if (m_pending.compare(0, 2, "--") == 0) {
        m_tail = delimiter + "--";
        m_pending.erase(0, 2);
        m_state = State::Epilogue;
        return true;
    }
    // Blanks may pad the delimiter line before its line end.
    const size_t lineEnd = m_pending.find_first_not_of(" \t");
    // Waits while the pending bytes are only blanks, or while fewer than two bytes follow them.
    // Two blanks then CR LF give lineEnd 2 and a head of the delimiter plus those four bytes.
    if (lineEnd == std::string::npos || m_pending.size() - lineEnd < 2)
        return false;
    if (m_pending.compare(lineEnd, 2, "\r\n") != 0) {
        Fail("the boundary line does not end with CR LF");
        return false;
    }
    m_current = MultipartPart{};
    m_current.head = m_firstDelimiter + m_pending.substr(0, lineEnd + 2);
    m_pending.erase(0, lineEnd + 2);
    m_state = State::PartHead;
    return true;
}

bool MultipartStream::InPartHead()
{
    size_t end = std::string::npos;
    // A CR LF right away is the blank line of a part with no fields; otherwise the head ends at
    // the first empty line.
    if (m_pending.compare(0, 2, "\r\n") == 0)
        end = 2;
    else if (const size_t blank = Find(m_pending, "\r\n\r\n"); blank != std::string::npos)
        end = blank + 4;
    if (end == std::string::npos) {
        // The limit counts the delimiter line already held. A head with no end in sight therefore
        // fails as soon as it outgrows kMaxPartHeadBytes, instead of buffering without bound.
        if (m_current.head.size() + m_pending.size() > kMaxPartHeadBytes)
            Fail("a part head longer than " + std::to_string(kMaxPartHeadBytes) + " bytes");
        return false;
    }
    if (m_current.head.size() + end > kMaxPartHeadBytes) {
        Fail("a part head longer than " + std::to_string(kMaxPartHeadBytes) + " bytes");
        return false;
    }
    std::string head = m_current.head + m_pending.substr(0, end);
    m_pending.erase(0, end);
    StartPart(std::move(head));
    return true;
}

bool MultipartStream::InPartData()
{
    const size_t at = Find(m_pending, m_delimiter);
    if (at == std::string::npos) {
        // The end may hold the start of a delimiter that the next piece completes.
        const size_t keep = std::min(m_pending.size(), m_delimiter.size() - 1);
        // With boundary xyz the delimiter CR LF --xyz has 7 bytes, so the last 6 bytes wait for
        // the next piece.
        PartContents(m_pending.data(), m_pending.size() - keep);
        m_pending.erase(0, m_pending.size() - keep);
        return false;
    }
    PartContents(m_pending.data(), at);
    // The CR LF before the delimiter belongs to the delimiter, not to the contents.
    m_pending.erase(0, at + m_delimiter.size());
    EndPart();
    // Later delimiters carry their leading CR LF, which the tail then keeps.
    m_afterFirst = false;
    m_state = State::AfterDelimiter;
    return true;
}

void MultipartStream::StartPart(std::string head)
{
    m_current.head = std::move(head);
    ReadPartFields(m_current);
    // Every part reuses the one digest context, so it is reset here to keep hashes from running
    // across parts.
    EVP_DigestInit_ex(m_hash.get(), EVP_sha256(), nullptr);
    // Counts every part, whether it is recorded or not.
    ++m_partCount;
    m_state = State::PartData;
}

void MultipartStream::PartContents(const char* data, size_t size)
{
    m_current.bytes += size;
    EVP_DigestUpdate(m_hash.get(), data, size);
}

void MultipartStream::EndPart()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_hash.get(), digest, &size);
    m_current.sha256 = Hex(digest, size);
    // Parts past kMaxRecordedParts are still hashed and counted, but then discarded.
    if (m_parts.size() < kMaxRecordedParts)
        m_parts.push_back(std::move(m_current));
    m_current = MultipartPart{};
}

void MultipartStream::Fail(std::string why)
{
    // Only the first error is reported; later calls just keep the state failed.
    if (m_error.empty())
        m_error = std::move(why);
    m_state = State::Failed;
    m_pending.clear();
}
