// MP3 to PCM conversion: a search for a converter that can take MP3 of a
// given rate and channel count, and conversion streams that take the MP3
// bytes chunk by chunk and give back 16-bit PCM of that rate and channel
// count. Backed by libmpg123's feed interface, whose output does not
// depend on how the input is cut.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pcm_format.h"

struct VqMp3Handle;

enum VqMp3Search : int32_t {
    kMp3Found = 0,
    kMp3SearchFailed = 1,  // the converter library cannot be started
    kMp3NoConverter = 2,   // nothing converts this rate and channel count
};

// Whether MP3 of `rate` Hz and `channels` channels can be converted, and
// into which PCM format. Rates that MPEG audio cannot express (5500 Hz)
// find no converter.
int32_t VqFindMp3Converter(int32_t channels, int32_t rate, VqPcmFormat* pcm);

class VqMp3Stream {
public:
    VqMp3Stream() = default;
    ~VqMp3Stream() { Close(); }
    VqMp3Stream(const VqMp3Stream&) = delete;
    VqMp3Stream& operator=(const VqMp3Stream&) = delete;

    bool Open(int32_t channels, int32_t rate);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // Hands the converter the next MP3 bytes.
    bool Feed(const uint8_t* bytes, size_t size);
    // Takes up to `capacity` bytes of PCM made from what was fed. `more` is
    // set when PCM is left after a full buffer. -1 on a decoding failure.
    int64_t Read(uint8_t* out, size_t capacity, bool* more);

private:
    VqMp3Handle* handle_ = nullptr;
};
