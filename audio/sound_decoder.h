// One decoder per sound format behind one interface. A decoder is handed a
// sound's bytes piece by piece, in order, as its chunks come, and appends
// 16-bit signed PCM of the sound's rate and channel count (interleaved) to
// a sink. Pieces are cut wherever the chunking fell, so every decoder
// carries what it needs across them; `blockStart` marks the bytes that
// begin one tag's data (a stream block, or a DefineSound's whole data),
// where the formats that frame their data per tag start afresh.
#pragma once
#include <cstdint>

#include "platform/pcm_format.h"

struct VqAudioBlock;

// A PCM block that grows as a decoder writes into it, up to a limit.
class VqPcmSink {
public:
    // No chunk of a SWF sound decodes to more than this.
    static constexpr uint32_t kLimit = 64u << 20;

    explicit VqPcmSink(uint32_t firstCapacity);
    ~VqPcmSink();
    VqPcmSink(const VqPcmSink&) = delete;
    VqPcmSink& operator=(const VqPcmSink&) = delete;

    // Room for `bytes` more; null when memory or the limit runs out.
    uint8_t* Room(uint32_t bytes);
    int16_t* Samples(uint32_t count) { return reinterpret_cast<int16_t*>(Room(count * 2)); }
    void Wrote(uint32_t bytes) { length_ += bytes; }
    // Bytes free in the block without growing it.
    uint32_t Spare() const;
    uint32_t Length() const { return length_; }
    // Forgets what was written.
    void Drop() { length_ = 0; }
    // The block with what was written, or null when nothing was.
    VqAudioBlock* Take();

private:
    VqAudioBlock* block_ = nullptr;
    uint32_t first_;
    uint32_t length_ = 0;
};

class VqSoundDecoder {
public:
    virtual ~VqSoundDecoder() = default;
    // False when these bytes could not be decoded; what they gave is then
    // not to be played.
    virtual bool Decode(const uint8_t* bytes, uint32_t size, bool blockStart, VqPcmSink& out) = 0;
};

// Each made with the sound's channel count (1 or 2); null when memory or
// the library behind the format fails.
VqSoundDecoder* VqNewMp3Decoder(int32_t channels, int32_t rate);
VqSoundDecoder* VqNewAdpcmDecoder(int32_t channels);
// SWF formats 0 and 3: 8-bit unsigned or 16-bit little-endian samples.
VqSoundDecoder* VqNewPcmDecoder(int32_t channels, bool sixteenBit);
// Nellymoser (formats 4 to 6) and Speex (11), through the platform's codec
// library.
VqSoundDecoder* VqNewCodecDecoder(uint8_t format, int32_t channels, int32_t rate);
