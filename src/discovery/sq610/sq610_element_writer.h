#pragma once
// Appends elements to a zero-filled 512-byte command. The commands we build are far below
// the size; an element that would not fit is left out rather than written past the end.

#include <cstring>

#include "discovery/sq610/sq610_codec.h"

class Sq610ElementWriter {
public:
    explicit Sq610ElementWriter(Sq610Command& command) : m_command(command)
    {
        m_command.fill(0);
        std::memcpy(m_command.data(), kSq610Magic, kSq610MagicSize);
    }

    // Writes the element with the first `length` bytes of value; value may be shorter
    // (valueSize), the rest stays zero.
    void Add(Sq610Tag tag, uint8_t length, const void* value = nullptr, size_t valueSize = 0)
    {
        // Keep one zero byte after the element as the End marker.
        if (m_used + 2 + length >= m_command.size())
            return;
        m_command[m_used] = static_cast<uint8_t>(tag);
        m_command[m_used + 1] = length;
        if (value != nullptr)
            std::memcpy(m_command.data() + m_used + 2, value, valueSize < length ? valueSize : length);
        m_used += 2 + length;
    }

    size_t Used() const { return m_used; }

private:
    Sq610Command& m_command;
    size_t m_used = kSq610MagicSize;
};
