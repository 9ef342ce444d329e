// The backend batches vertices as 32-bit words: floats and packed colours
// share one buffer, copied bit for bit.
#pragma once
#include <cstdint>
#include <cstring>

#include "swf/types.h"

inline uint32_t VqWordOf(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

inline uint32_t VqWordOf(VqColor c) {
    const uint8_t bytes[4] = {c.red, c.green, c.blue, c.alpha};
    uint32_t w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

inline float VqFloatOf(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}
