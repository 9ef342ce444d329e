// Nellymoser (formats 4, 5 and 6) and Speex (11) through the platform's
// codec library. Nellymoser data is a run of 64-byte blocks of 256 samples
// each, cut anywhere by the chunking, so whole blocks are handed over and
// the rest carried to the next piece. A Speex tag holds its frames whole
// and each piece goes over as one packet.
#include <cstring>
#include <new>

#include "audio/sound_decoder.h"
#include "platform/sound_codec.h"

namespace {

constexpr uint32_t kNellyBlock = 64;
// Blocks handed over at once: one packet the library decodes in a call.
constexpr uint32_t kNellyBatch = 32;

class CodecDecoder : public VqSoundDecoder {
public:
    explicit CodecDecoder(VqSoundCodec codec) : codec_(codec) {}
    bool Open(int32_t channels, int32_t rate) { return stream_.Open(codec_, channels, rate); }

    bool Decode(const uint8_t* bytes, uint32_t size, bool blockStart, VqPcmSink& out) override {
        if (codec_ == kCodecSpeex) return Packet(bytes, size, out);
        if (blockStart) carried_ = 0;
        while (carried_ > 0 && size > 0) {
            carry_[carried_++] = *bytes++;
            --size;
            if (carried_ == kNellyBlock) {
                carried_ = 0;
                if (!Packet(carry_, kNellyBlock, out)) return false;
            }
        }
        while (size >= kNellyBlock) {
            const uint32_t blocks = size / kNellyBlock < kNellyBatch ? size / kNellyBlock : kNellyBatch;
            if (!Packet(bytes, blocks * kNellyBlock, out)) return false;
            bytes += blocks * kNellyBlock;
            size -= blocks * kNellyBlock;
        }
        std::memcpy(carry_, bytes, size);
        carried_ = size;
        return true;
    }

private:
    bool Packet(const uint8_t* bytes, uint32_t size, VqPcmSink& out) {
        size_t count = 0;
        const int16_t* pcm = stream_.Decode(bytes, size, &count);
        if (!pcm) return true;  // nothing came of it: silence, not a failure
        int16_t* to = out.Samples(uint32_t(count));
        if (!to) return false;
        std::memcpy(to, pcm, count * 2);
        out.Wrote(uint32_t(count * 2));
        return true;
    }

    const VqSoundCodec codec_;
    VqSoundCodecStream stream_;
    uint8_t carry_[kNellyBlock] = {};
    uint32_t carried_ = 0;
};

}  // namespace

VqSoundDecoder* VqNewCodecDecoder(uint8_t format, int32_t channels, int32_t rate) {
    auto* d = new (std::nothrow) CodecDecoder(format == 11 ? kCodecSpeex : kCodecNellymoser);
    if (d && !d->Open(channels, rate)) {
        delete d;
        return nullptr;
    }
    return d;
}
