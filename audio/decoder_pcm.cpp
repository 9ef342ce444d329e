// Uncompressed sound, formats 0 and 3. Format 0 is in the byte order of
// the machine that wrote it, which for every producer of SWF files was
// little-endian, so both read alike: 16-bit signed little-endian or 8-bit
// unsigned samples, interleaved. A sample frame cut by a chunk boundary is
// carried over; one left unfinished at the end of a tag is dropped.
#include <new>

#include "audio/sound_decoder.h"

namespace {

class PcmDecoder : public VqSoundDecoder {
public:
    PcmDecoder(int32_t channels, bool sixteenBit)
        : frameBytes_(uint32_t(channels) * (sixteenBit ? 2 : 1)), sixteenBit_(sixteenBit) {}

    bool Decode(const uint8_t* bytes, uint32_t size, bool blockStart, VqPcmSink& out) override {
        if (blockStart) carried_ = 0;
        while (carried_ > 0 && carried_ < frameBytes_ && size > 0) {
            carry_[carried_ & 3] = *bytes++;
            ++carried_;
            --size;
            if (carried_ == frameBytes_) {
                if (!Convert(carry_, frameBytes_, out)) return true;
                carried_ = 0;
            }
        }
        const uint32_t whole = size / frameBytes_ * frameBytes_;
        if (whole > 0 && !Convert(bytes, whole, out)) return true;
        // Fewer bytes than a frame are left, and nothing is carried now.
        for (uint32_t i = whole; i < size; ++i) carry_[carried_++ & 3] = bytes[i];
        return true;
    }

private:
    bool Convert(const uint8_t* in, uint32_t n, VqPcmSink& out) {
        const uint32_t count = sixteenBit_ ? n / 2 : n;
        int16_t* s = out.Samples(count);
        if (!s) return false;
        if (sixteenBit_) {
            for (uint32_t i = 0; i < count; ++i) s[i] = int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8));
        } else {
            for (uint32_t i = 0; i < count; ++i) s[i] = int16_t((int32_t(in[i]) - 128) * 256);
        }
        out.Wrote(count * 2);
        return true;
    }

    const uint32_t frameBytes_;
    const bool sixteenBit_;
    uint8_t carry_[4] = {};
    uint32_t carried_ = 0;
};

}  // namespace

VqSoundDecoder* VqNewPcmDecoder(int32_t channels, bool sixteenBit) {
    if (channels != 1 && channels != 2) return nullptr;
    return new (std::nothrow) PcmDecoder(channels, sixteenBit);
}
