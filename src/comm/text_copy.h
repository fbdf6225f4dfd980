#pragma once
// Texts in fixed character arrays: copying in, cut to fit and always terminated, and reading
// out, where a full array need not be terminated.

#include <cstddef>
#include <cstring>
#include <string>

inline void CopyTextCut(char* out, size_t outSize, const char* text)
{
    if (outSize == 0)
        return;
    const size_t n = text != nullptr ? strnlen(text, outSize - 1) : 0;
    std::memcpy(out, text != nullptr ? text : "", n);
    out[n] = '\0';
}

template <size_t N> void CopyTextCut(char (&out)[N], const char* text)
{
    CopyTextCut(out, N, text);
}

template <size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
