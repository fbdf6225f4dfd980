/*
 * WireWriter appends fixed-width little-endian integers, raw bytes and length-prefixed texts to a
 * growing vector, which Take hands out. WireReader walks a span it borrows, using an offset and a
 * sticky ok flag, so a parser can read a whole record and check ok() or done() once at the end. A
 * failed read returns zero or empty and does not move the offset.
 */
#pragma once
// Little-endian writing and bounded reading of the control protocol's payloads.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace harlan {

class WireWriter {
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value)
    {
        for (int i = 0; i < 2; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void U64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Bytes(std::span<const uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    // A length byte and the text; false (nothing written) when it is longer than maxBytes.
    bool Text(const std::string& text, size_t maxBytes)
    {
        // The 255 limit applies because the length is stored in a single byte.
        if (text.size() > maxBytes || text.size() > 255)
            return false;
        U8(static_cast<uint8_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return true;
    }
    // Moving the vector out leaves the writer empty.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// Every read checks the bytes left; once one fails, the reader stays failed.
class WireReader {
public:
    // Only a span is kept, so the bytes must outlive the reader.
    explicit WireReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    uint8_t U8() { return static_cast<uint8_t>(Number(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
    uint64_t U64() { return Number(8); }
    template <size_t N> void Bytes(std::array<uint8_t, N>& out)
    {
        // When too few bytes remain, the reader fails and out is left untouched.
        if (!Have(N))
            return;
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset), N, out.begin());
        m_offset += N;
    }
    // Rest copies everything from the offset to the end and marks all of it as read.
    std::vector<uint8_t> Rest()
    {
        std::vector<uint8_t> rest(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset), m_bytes.end());
        m_offset = m_bytes.size();
        return rest;
    }
    std::string Text(size_t maxBytes)
    {
        const size_t length = U8();
        // With maxBytes 31 and a length byte of 40, the read fails even when 40 bytes remain.
        if (!m_ok || length > maxBytes || !Have(length))
            return Fail();
        std::string text(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset),
                         m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset + length));
        m_offset += length;
        return text;
    }
    bool ok() const { return m_ok; }
    // Everything read, nothing left over.
    bool done() const { return m_ok && m_offset == m_bytes.size(); }

private:
    bool Have(size_t n)
    {
        // The subtraction cannot wrap, because m_offset only ever moves up to m_bytes.size().
        if (m_ok && m_bytes.size() - m_offset >= n)
            return true;
        m_ok = false;
        return false;
    }
    uint64_t Number(size_t n)
    {
        if (!Have(n))
            return 0;
        uint64_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value |= static_cast<uint64_t>(m_bytes[m_offset + i]) << (8 * i);
        m_offset += n;
        return value;
    }
    std::string Fail()
    {
        m_ok = false;
        return {};
    }

    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
    bool m_ok = true;
};

}  // namespace harlan
