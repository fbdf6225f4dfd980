#pragma once
// Bytes from the operating system's random source, for values an outsider must not guess
// (WS-Security nonces). Every call asks the system afresh, so forked processes and programs
// started in the same second never share a sequence.

#include <cstddef>
#include <cstdint>

void FillRandomBytes(uint8_t* out, size_t size);
