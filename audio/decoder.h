// Sound decoding: the search for a decoder of a sound's format, rate and
// channel count (for MP3 a process-wide cache of what the search found),
// and the decoder that turns a sound's chunks into PCM blocks through the
// format's own decoder (sound_decoder.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/mp3_converter.h"
#include "platform/pcm_format.h"
#include "platform/wave_device.h"

class VqAudio;
class VqSoundDecoder;
struct VqAudioCursor;

// Result codes shared by the audio layer.
enum VqAudioResult : int32_t {
    kAudioOk = 0,
    kAudioCallFailed = 1,
    kAudioNoDecoder = 2,
    kAudioUnsupported = 3,
    kAudioOutOfMemory = 4,
    kAudioDeviceFailed = 5,
};

// A decoder found for one format, rate and channel count. Shared by the
// cache and the players that use it; the count is atomic because players
// on different audio threads take and drop it.
class VqAudioDecoderDriver {
public:
    VqAudioDecoderDriver(int32_t channels, int32_t rate, const VqPcmFormat& pcm, uint8_t format = 2,
                         bool sixteenBit = true)
        : channels(channels), rate(rate), pcmFormat(pcm), format(format), sixteenBit(sixteenBit) {}
    virtual ~VqAudioDecoderDriver() = default;
    void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
    }

    const int32_t channels;
    const int32_t rate;
    const VqPcmFormat pcmFormat;  // what the decoder gives
    const uint8_t format;         // the SWF sound format
    const bool sixteenBit;        // of the uncompressed formats' samples

private:
    std::atomic<int32_t> refCount_{0};
};

// The search itself: a driver with one reference for the caller, or null
// and the reason (1 the converter library cannot start, 2 nothing converts
// this rate, 3 the sound is not MP3, 4 out of memory).
VqAudioDecoderDriver* VqFindMp3Driver(uint8_t format, int32_t channels, int32_t rate, int32_t* code);
// The same for every format: ADPCM and uncompressed sound always decode;
// Nellymoser and Speex when the codec library has them; any other format
// answers 3. A format that cannot be decoded is named once per process on
// stderr, so that a silent movie says why.
VqAudioDecoderDriver* VqFindSoundDriver(uint8_t format, int32_t channels, int32_t rateCode, bool sixteenBit,
                                        int32_t* code);
// The sample rate that a rate code's samples play at: 5512 Hz for code 0
// (a quarter of 22050, rounded down), else the rate the code names.
int32_t VqPlaybackRate(uint8_t rateCode);

// The cache: one entry per SWF rate (5500, 11025, 22050, 44100 Hz) and
// channel count, searched once. Filled at engine start-up when the audio
// layer's hooks are installed, or on first use; released at the end.
void VqInstallSoundDecoders();
void VqFillDecoderCache();
void VqReleaseDecoderCache();
// The driver for a sound, with one reference for the caller: the cached
// one for MP3, a search for anything else.
VqAudioDecoderDriver* VqLookupDriver(const VqAudio& sound, int32_t* code);

// A PCM block: the device's view of it, the links of a decoder's output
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

    // 0, or 1 when the format's decoder cannot be made.
    int32_t Open();
    // Converts the sound's next chunk. False when the data is used up;
    // otherwise true with a block or, when nothing came of the chunk, none.
    bool DecodeNext(VqAudio& sound, VqAudioBlock** block, bool* end);
    // The same over a cursor of the caller's (its chunk, offset and whether
    // nothing was read yet), so that many voices can read one sound.
    bool DecodeNext(VqAudio& sound, VqAudioCursor& cursor, VqAudioBlock** block, bool* end);

    float ratio = 0;  // PCM bytes per source byte, learned from the last chunk

private:
    bool Convert(const uint8_t* bytes, uint32_t size, bool blockStart, VqAudioBlock** block);

    VqAudioDecoderDriver* driver_;
    VqSoundDecoder* codec_ = nullptr;
};
