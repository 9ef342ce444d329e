// ADPCM (format 1) as the SWF format lays it out: each tag's data opens
// with a 2-bit code size (codes of 2 to 5 bits), then packets follow, each
// giving per channel a 16-bit initial sample and a 6-bit step index, then
// up to 4095 codes per channel, interleaved. The initial sample is the
// packet's first output sample. The bits run across chunk boundaries, so
// the reader is a small state machine fed byte by byte; what is left over
// at the end of a tag (fewer bits than the next item needs) is padding.
#include <new>

#include "audio/sound_decoder.h"

namespace {

constexpr int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index changes by code magnitude, per code size (2 to 5 bits).
constexpr int8_t kIndexShift[4][16] = {
    {-1, 2},
    {-1, -1, 2, 4},
    {-1, -1, -1, -1, 2, 4, 6, 8},
    {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16},
};

constexpr int32_t kCodesPerPacket = 4095;

// diff = (magnitude + 1/2) * step / 2^(bits-2), summed from the
// magnitude's bits as the format's shifts round it, and the step index
// that follows: per code size, step index and magnitude, worked out once.
struct Tables {
    int32_t diff[4][89][16];
    uint8_t next[4][89][16];
};

const Tables& AdpcmTables() {
    static const Tables tables = [] {
        Tables t{};
        for (int bits = 2; bits <= 5; ++bits) {
            const uint32_t sign = 1u << (bits - 1);
            for (int index = 0; index < 89; ++index) {
                for (uint32_t magnitude = 0; magnitude < sign; ++magnitude) {
                    int32_t step = kSteps[index], diff = 0;
                    for (uint32_t k = sign >> 1; k; k >>= 1) {
                        if (magnitude & k) diff += step;
                        step >>= 1;
                    }
                    t.diff[bits - 2][index][magnitude] = diff + step;
                    const int32_t next = index + kIndexShift[bits - 2][magnitude];
                    t.next[bits - 2][index][magnitude] = uint8_t(next < 0 ? 0 : next > 88 ? 88 : next);
                }
            }
        }
        return t;
    }();
    return tables;
}

class AdpcmDecoder : public VqSoundDecoder {
public:
    explicit AdpcmDecoder(int32_t channels) : channels_(channels), tables_(AdpcmTables()) {}

    bool Decode(const uint8_t* bytes, uint32_t size, bool blockStart, VqPcmSink& out) override {
        if (blockStart) Restart();
        // At most one sample per channel per 2 bits, plus the packet's
        // initial samples.
        const uint32_t most = (size * 4 + 2) * 2 + 4;
        out_ = out.Samples(most);
        if (!out_) return false;
        written_ = 0;
        for (uint32_t i = 0; i < size; ++i) {
            bits_ = (bits_ << 8 | bytes[i]) & 0xFFFFFFFFFFull;
            held_ += 8;
            while (held_ >= Need()) Step();
        }
        out.Wrote(written_ * 2);
        return true;
    }

private:
    enum Phase { kCodeSize, kHeader, kCodes };

    void Restart() {
        phase_ = kCodeSize;
        held_ = 0;
        bits_ = 0;
    }
    uint32_t Need() const {
        switch (phase_) {
            case kCodeSize: return 2;
            case kHeader: return 22;
            default: return uint32_t(codeBits_);
        }
    }
    uint32_t Take(uint32_t n) {
        held_ -= n;
        return uint32_t(bits_ >> held_) & ((1u << n) - 1);
    }
    void Step() {
        if (phase_ == kCodeSize) {
            codeBits_ = int32_t(Take(2)) + 2;
            phase_ = kHeader;
            channel_ = 0;
        } else if (phase_ == kHeader) {
            const uint32_t v = Take(22);
            predictor_[channel_] = int16_t(uint16_t(v >> 6));
            index_[channel_] = int32_t(v & 63) > 88 ? 88 : int32_t(v & 63);
            out_[written_++] = int16_t(predictor_[channel_]);
            if (++channel_ == channels_) {
                phase_ = kCodes;
                channel_ = 0;
                left_ = kCodesPerPacket;
            }
        } else {
            Code(Take(uint32_t(codeBits_)));
            if (++channel_ == channels_) {
                channel_ = 0;
                if (--left_ == 0) phase_ = kHeader;
            }
        }
    }
    void Code(uint32_t code) {
        const uint32_t sign = 1u << (codeBits_ - 1), magnitude = code & (sign - 1);
        const int32_t index = index_[channel_];
        const int32_t diff = tables_.diff[codeBits_ - 2][index][magnitude];
        const int32_t p = predictor_[channel_] + ((code & sign) ? -diff : diff);
        predictor_[channel_] = p < -32768 ? -32768 : p > 32767 ? 32767 : p;
        index_[channel_] = tables_.next[codeBits_ - 2][index][magnitude];
        out_[written_++] = int16_t(predictor_[channel_]);
    }

    const int32_t channels_;
    const Tables& tables_;
    Phase phase_ = kCodeSize;
    uint64_t bits_ = 0;  // the last bits read, the oldest `held_` of them unused
    uint32_t held_ = 0;
    int32_t codeBits_ = 4;
    int32_t channel_ = 0;
    int32_t left_ = 0;  // code frames left in the packet
    int32_t predictor_[2] = {};
    int32_t index_[2] = {};
    int16_t* out_ = nullptr;
    uint32_t written_ = 0;
};

}  // namespace

VqSoundDecoder* VqNewAdpcmDecoder(int32_t channels) {
    if (channels != 1 && channels != 2) return nullptr;
    return new (std::nothrow) AdpcmDecoder(channels);
}
