/*
 * Every element is written as one type byte, one length byte, then the value bytes, after the five
 * ASCII bytes SQ610 that open the record.
 */
#pragma once
// Builds SQ610 reply records element by element, as devices send them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "discovery/sq610/sq610_tag.h"

class ReplyBuilder {
public:
    // Starts each record with the five-byte SQ610 prefix, so a builder holds a decodable header
    // even before any Add.
    ReplyBuilder() : m_bytes{'S', 'Q', '6', '1', '0'} {}

    ReplyBuilder& Add(Sq610Tag tag, const std::vector<uint8_t>& value)
    {
        m_bytes.push_back(static_cast<uint8_t>(tag));
        // The length is a single byte, so a value's size is stored only modulo 256.
        m_bytes.push_back(static_cast<uint8_t>(value.size()));
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        return *this;
    }
    ReplyBuilder& Add(Sq610Tag tag, const std::string& value) { return Add(tag, Bytes(value)); }
    // Writes the Ipv4Address element with exactly the bytes given, so a test can also pass a wrong
    // count.
    ReplyBuilder& Ipv4(std::initializer_list<uint8_t> a) { return Add(Sq610Tag::Ipv4Address, std::vector<uint8_t>(a)); }
    // Appends bytes with no type or length, so tests can build end markers and cut-off elements
    // that Add cannot produce.
    ReplyBuilder& Raw(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

private:
    std::vector<uint8_t> m_bytes;
};
