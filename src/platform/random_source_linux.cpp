#include "platform/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

void FillRandomBytes(uint8_t* out, size_t size)
{
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    // getrandom only fails on kernels older than 3.17; random_device reads the same pool there.
    if (filled < size) {
        std::random_device device;
        for (; filled < size; ++filled) {
            out[filled] = static_cast<uint8_t>(device());
        }
    }
}
