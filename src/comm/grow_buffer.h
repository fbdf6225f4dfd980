#pragma once
// A byte array that grows in 1024-byte steps up to a hard maximum: every reply read from a
// device is collected in one, so no reply can grow without bound.

#include <cstdint>
#include <memory>

constexpr int32_t kGrowBufferDefaultMaximum = 0x300000;
constexpr int32_t kGrowBufferLargestMaximum = 0x3FFFFFFF;
constexpr int32_t kGrowBufferStep = 1024;

class GrowBuffer {
public:
    // An initial size below 2, a maximum below it or above kGrowBufferLargestMaximum falls
    // back to 1024 bytes with a 3 MB maximum.
    bool Init(int32_t initial, int32_t maximum);
    // Makes room for size bytes and the NUL after them. Fails when size reaches the maximum;
    // contents are kept.
    bool Reserve(int32_t size);
    // Nothing is copied when the data would reach the maximum.
    bool Append(const void* bytes, int32_t n);
    bool AssignText(const char* text);
    bool AppendText(const char* text);
    // The contents, NUL-terminated where the capacity allows; null before Init.
    char* Text();
    // Forgets the bytes from newLength on (a shorter length only).
    void Truncate(int32_t newLength);

    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Maximum() const { return m_maximum; }

private:
    void Terminate();

    std::unique_ptr<char[]> m_data;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    int32_t m_maximum = 0;
};
