// Sound decoding: the search for an MP3 converter per rate and channel
// count, the process-wide cache of what the search found, and the decoder
// that turns a sound's chunks into PCM blocks.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/mp3_converter.h"
#include "platform/pcm_format.h"
#include "platform/wave_device.h"

class VqAudio;

// Result codes shared by the audio layer.
enum VqAudioResult : int32_t {
    kAudioOk = 0,
    kAudioCallFailed = 1,
    kAudioNoDecoder = 2,
    kAudioUnsupported = 3,
    kAudioOutOfMemory = 4,
    kAudioDeviceFailed = 5,
};

// A converter found for one rate and channel count. Shared by the cache
// and the players that use it; the count is atomic because players on
// different audio threads take and drop it.
class VqAudioDecoderDriver {
public:
    VqAudioDecoderDriver(int32_t channels, int32_t rate, const VqPcmFormat& pcm)
        : channels(channels), rate(rate), pcmFormat(pcm) {}
    virtual ~VqAudioDecoderDriver() = default;
    void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
    }

    const int32_t channels;
    const int32_t rate;
    const VqPcmFormat pcmFormat;  // what the converter gives

private:
    std::atomic<int32_t> refCount_{0};
};

// The search itself: a driver with one reference for the caller, or null
// and the reason (1 the converter library cannot start, 2 nothing converts
// this rate, 3 the sound is not MP3, 4 out of memory).
VqAudioDecoderDriver* VqFindMp3Driver(uint8_t format, int32_t channels, int32_t rate, int32_t* code);

// The cache: one entry per SWF rate (5500, 11025, 22050, 44100 Hz) and
// channel count, searched once. Filled at engine start-up when the audio
// layer's hooks are installed, or on first use; released at the end.
void VqInstallSoundDecoders();
void VqFillDecoderCache();
void VqReleaseDecoderCache();
// The driver for a sound, with one reference for the caller: the cached
// one for MP3, a search (which answers 3) for anything else.
VqAudioDecoderDriver* VqLookupDriver(const VqAudio& sound, int32_t* code);

// A PCM block: the device's view of it, the links of the player's queue
// and the manager's pending list, and the bytes after it.
struct VqAudioBlock {
    VqWaveBuffer wave;
    VqAudioBlock* next;
    VqAudioBlock* prev;
    uint32_t capacity;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }

    static VqAudioBlock* New(uint32_t capacity);
    // Grows the block to hold `capacity` bytes; null (the block untouched)
    // when memory runs out.
    static VqAudioBlock* Grow(VqAudioBlock* block, uint32_t capacity);
    static void Free(VqAudioBlock* block);
};

class VqAudioDecoder {
public:
    explicit VqAudioDecoder(VqAudioDecoderDriver* driver);
    virtual ~VqAudioDecoder();
    VqAudioDecoder(const VqAudioDecoder&) = delete;
    VqAudioDecoder& operator=(const VqAudioDecoder&) = delete;

    // 0, or 1 when the conversion stream cannot be opened.
    int32_t Open();
    // Converts the sound's next chunk. False when the data is used up;
    // otherwise true with a block or, when nothing came of the chunk, none.
    bool DecodeNext(VqAudio& sound, VqAudioBlock** block, bool* end);

    float ratio = 0;  // PCM bytes per MP3 byte, learned from the last chunk

private:
    VqAudioDecoderDriver* driver_;
    VqMp3Stream stream_;
};
