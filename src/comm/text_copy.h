#pragma once
// Copies a NUL-terminated text into a fixed array, cut to fit and always terminated.

#include <cstddef>
#include <cstring>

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
