#pragma once
// Base64 with the standard alphabet and "=" padding: HTTP Basic credentials and the ONVIF
// password digest.

#include <cstddef>
#include <cstdint>
#include <memory>

// Returns 0 on success, 1 (nothing written) when outSize < (n + 2) / 3 * 4 + 1.
int Base64Encode(const uint8_t* bytes, size_t n, char* out, size_t outSize);

// Output buffer size Base64Decode needs, and the longest text it takes.
constexpr size_t kBase64DecodeOutSize = 127;
constexpr size_t kBase64DecodeMaxText = 169;
// Decodes text (1 to 169 characters) into out (kBase64DecodeOutSize bytes, zero-filled
// first, NUL-terminated). Returns the number of bytes, 0 for any character outside the
// alphabet or a text of the wrong length.
size_t Base64Decode(const char* text, uint8_t* out);

// Encodes a NUL-terminated text into out, starting from an emptied out. When out is too
// small, only the groups of four that fit with the terminator are written.
void Base64EncodeText(const char* text, char* out, size_t outSize);

// Owns both sides of a conversion in growable arrays.
class CBase64Coder {
public:
    CBase64Coder() = default;
    CBase64Coder(const CBase64Coder&) = delete;
    CBase64Coder& operator=(const CBase64Coder&) = delete;
    virtual ~CBase64Coder();

    virtual void EncodeText(const char* text);
    virtual void Encode(const uint8_t* bytes, uint32_t n);
    virtual void DecodeText(const char* text);
    // Line breaks and spaces are skipped; decoding ends at "=" or any other character
    // outside the alphabet.
    virtual void Decode(const char* text, uint32_t n);
    // Before the first conversion both give an empty, NUL-terminated array.
    virtual const uint8_t* GetDecoded() const;
    virtual const char* GetEncoded() const;
    virtual uint32_t GetDecodedLength() const;
    virtual uint32_t GetEncodedLength() const;

protected:
    virtual void AllocEncoded(uint32_t size);
    virtual void AllocDecoded(uint32_t size);
    virtual void SetEncodedFiltered(const char* text, uint32_t n);
    virtual void SetDecoded(const uint8_t* bytes, uint32_t n);
    // group: three bytes followed by the count of bytes that are real (1 to 3).
    virtual void EncodeGroup(const uint8_t* group, char* out) const;
    virtual void DecodeGroup(const uint8_t* sextets, uint8_t* out) const;
    virtual void Split3To4(const uint8_t* in3, uint8_t* out4) const;
    virtual void Join4To3(const uint8_t* in4, uint8_t* out3) const;
    virtual bool IsSkippable(char c) const;

private:
    std::unique_ptr<uint8_t[]> m_decoded;
    std::unique_ptr<char[]> m_encoded;
    uint32_t m_decodedCapacity = 0;
    uint32_t m_encodedCapacity = 0;
    uint32_t m_decodedLength = 0;
    uint32_t m_encodedLength = 0;
};
