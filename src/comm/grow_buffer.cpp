/*
 * A bounded byte buffer. Init sets the capacity and maximum, and Reserve reallocates in
 * kGrowBufferStep steps, never past the maximum. The append and assign methods copy data and keep
 * a NUL after the content. Every write is refused once the length plus what is added would reach
 * the maximum, so the length always stays below it.
 */
#include "comm/grow_buffer.h"

#include <algorithm>
#include <cstring>

bool GrowBuffer::Init(int32_t initial, int32_t maximum)
{
    // Bad arguments fall back to the defaults; Init returns true either way.
    if (initial < 2 || maximum < initial || maximum > kGrowBufferLargestMaximum) {
        m_maximum = kGrowBufferDefaultMaximum;
        m_capacity = kGrowBufferStep;
    } else {
        m_maximum = maximum;
        // Capacity is at least one step: Init(128, 1024) allocates 1024 bytes.
        m_capacity = std::max(initial, kGrowBufferStep);
    }
    m_data = std::make_unique<char[]>(static_cast<size_t>(m_capacity));
    m_length = 0;
    return true;
}

bool GrowBuffer::Reserve(int32_t size)
{
    // Room for the NUL after size bytes too: Text() must end in one.
    if (m_data && m_capacity > size)
        return true;
    // A size equal to the maximum is refused, as it would leave no room for the NUL.
    if (size >= m_maximum)
        return false;
    // Rounds up to the next whole step above size: 1024 becomes 2048, and 1500 becomes 2048. The
    // result is capped at the maximum, which still exceeds size.
    const int64_t stepped = (static_cast<int64_t>(size) / kGrowBufferStep + 1) * kGrowBufferStep;
    const auto capacity = static_cast<int32_t>(std::min<int64_t>(stepped, m_maximum));
    auto data = std::make_unique<char[]>(static_cast<size_t>(capacity));
    // Only the m_length bytes in use are carried over to the new block.
    if (m_data && m_length > 0)
        std::memcpy(data.get(), m_data.get(), static_cast<size_t>(m_length));
    m_data = std::move(data);
    m_capacity = capacity;
    return true;
}

bool GrowBuffer::Append(const void* bytes, int32_t n)
{
    // Summed in 64 bits so a large n cannot overflow before the check.
    if (n < 0 || static_cast<int64_t>(m_length) + n >= m_maximum)
        return false;
    if (!Reserve(m_length + n))
        return false;
    if (n > 0)
        std::memcpy(m_data.get() + m_length, bytes, static_cast<size_t>(n));
    m_length += n;
    if (m_length < m_capacity)
        m_data[static_cast<size_t>(m_length)] = '\0';
    return true;
}

bool GrowBuffer::AssignText(const char* text)
{
    const size_t needed = text != nullptr ? std::strlen(text) : 0;
    if (needed + 1 >= static_cast<size_t>(m_maximum) || !Reserve(static_cast<int32_t>(needed + 1)))
        return false;
    if (needed > 0)
        std::memcpy(m_data.get(), text, needed);
    m_length = static_cast<int32_t>(needed);
    m_data[needed] = '\0';
    return true;
}

bool GrowBuffer::AppendText(const char* text)
{
    const size_t needed = text != nullptr ? std::strlen(text) : 0;
    if (static_cast<int64_t>(m_length) + static_cast<int64_t>(needed) + 1 >= m_maximum)
        return false;
    if (!Reserve(m_length + static_cast<int32_t>(needed) + 1))
        return false;
    if (needed > 0)
        std::memcpy(m_data.get() + m_length, text, needed);
    m_length += static_cast<int32_t>(needed);
    m_data[static_cast<size_t>(m_length)] = '\0';
    return true;
}

void GrowBuffer::Terminate()
{
    if (!m_data)
        return;
    if (m_length < m_capacity)
        m_data[static_cast<size_t>(m_length)] = '\0';
    // Zeroes up to two bytes past the content, where the capacity allows.
    if (m_length + 1 < m_capacity)
        m_data[static_cast<size_t>(m_length) + 1] = '\0';
}

char* GrowBuffer::Text()
{
    Terminate();
    return m_data.get();
}

void GrowBuffer::Truncate(int32_t newLength)
{
    // Negative lengths and lengths not shorter than the current one are ignored.
    if (newLength >= 0 && newLength < m_length) {
        m_length = newLength;
        Terminate();
    }
}
