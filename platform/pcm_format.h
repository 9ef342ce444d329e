// The PCM format that decoded sound is written in: the fields of the wave
// format record in their stored order, compared as a whole when a device
// is to be reused.
#pragma once
#include <cstdint>
#include <cstring>

struct VqPcmFormat {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    uint16_t padding = 0;  // keeps the comparison free of stray bytes

    // 16-bit signed samples, interleaved.
    static VqPcmFormat Pcm16(uint16_t channels, uint32_t rate) {
        VqPcmFormat f;
        f.channels = channels;
        f.samplesPerSec = rate;
        f.blockAlign = uint16_t(channels * 2);
        f.bitsPerSample = 16;
        f.avgBytesPerSec = rate * f.blockAlign;
        return f;
    }
    bool operator==(const VqPcmFormat& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
