#pragma once
// A multipart/form-data body read as it streams in, as a device's upload CGI must: the
// parts' heads are kept byte for byte, their contents only counted and hashed, so that a
// 64 MiB firmware file never sits in memory. No I/O: the caller feeds the bytes in the
// pieces they arrived in.

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxPartHeadBytes = 16 * 1024;
constexpr size_t kMaxRecordedParts = 8;
// The closing delimiter and what follows it are kept up to this many bytes.
constexpr size_t kMaxTailBytes = 1024;

struct MultipartPart {
    std::string head;  // from "--boundary" through the blank line, as sent
    std::string name;  // of Content-Disposition
    std::string fileName;
    std::string contentType;
    uint64_t bytes = 0;
    std::string sha256;  // hex, of the contents
};

class MultipartStream {
public:
    explicit MultipartStream(std::string boundary);
    ~MultipartStream();
    MultipartStream(const MultipartStream&) = delete;
    MultipartStream& operator=(const MultipartStream&) = delete;

    void Feed(std::string_view bytes);
    // The body has ended: contents still held back belong to the open part.
    void Finish();

    // At most kMaxRecordedParts; PartCount() counts them all.
    const std::vector<MultipartPart>& Parts() const { return m_parts; }
    size_t PartCount() const { return m_partCount; }
    // The first part that names a file, or nullptr.
    const MultipartPart* FilePart() const;
    bool Closed() const { return m_state == State::Epilogue; }
    // Empty while the body is well formed so far.
    const std::string& Error() const { return m_error; }
    uint64_t PreambleBytes() const { return m_preambleBytes; }
    // "\r\n--boundary--" and the epilogue, as sent (bounded).
    const std::string& Tail() const { return m_tail; }

private:
    enum class State { Preamble, AfterDelimiter, PartHead, PartData, Epilogue, Failed };

    bool Step();
    bool InPreamble();
    bool AfterDelimiter();
    bool InPartHead();
    bool InPartData();
    void StartPart(std::string head);
    void PartContents(const char* data, size_t size);
    void EndPart();
    void Fail(std::string why);

    std::string m_firstDelimiter;  // "--boundary"
    std::string m_delimiter;       // "\r\n--boundary"
    std::string m_pending;
    State m_state = State::Preamble;
    std::vector<MultipartPart> m_parts;
    size_t m_partCount = 0;
    MultipartPart m_current;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_hash;
    bool m_afterFirst = false;  // the delimiter just read was the first one
    std::string m_error;
    uint64_t m_preambleBytes = 0;
    std::string m_tail;
};
