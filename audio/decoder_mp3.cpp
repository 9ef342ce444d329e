// MP3 (format 2) through the platform's MP3 stream: the bytes are fed as
// they come, since MPEG frames run across tags and chunks alike, and all
// the PCM the stream has made so far is taken after each piece.
#include <new>

#include "audio/sound_decoder.h"
#include "platform/mp3_converter.h"

namespace {

// The most one MPEG frame gives: 1152 stereo samples.
constexpr uint32_t kFrameBytes = 1152 * 2 * 2;

class Mp3Decoder : public VqSoundDecoder {
public:
    bool Open(int32_t channels, int32_t rate) { return stream_.Open(channels, rate); }

    bool Decode(const uint8_t* bytes, uint32_t size, bool, VqPcmSink& out) override {
        if (!stream_.Feed(bytes, size)) return false;
        for (;;) {
            // What is free, or room for a frame when little is.
            const uint32_t want = out.Spare() >= kFrameBytes ? out.Spare() : kFrameBytes + out.Length() / 2;
            uint8_t* room = out.Room(want);
            if (!room) return true;  // keeps what fitted
            bool more = false;
            const int64_t n = stream_.Read(room, want, &more);
            if (n < 0) return false;
            out.Wrote(uint32_t(n));
            if (!more) return true;
        }
    }

private:
    VqMp3Stream stream_;
};

}  // namespace

VqSoundDecoder* VqNewMp3Decoder(int32_t channels, int32_t rate) {
    auto* d = new (std::nothrow) Mp3Decoder;
    if (d && !d->Open(channels, rate)) {
        delete d;
        return nullptr;
    }
    return d;
}
