// Sound codecs the system has no decoder of its own for (Nellymoser,
// Speex): a stream that takes one packet at a time and gives back 16-bit
// PCM, interleaved. Backed by libavcodec; a codec that this build of the
// library lacks cannot be opened.
#pragma once
#include <cstddef>
#include <cstdint>

enum VqSoundCodec : int32_t {
    kCodecNellymoser = 0,
    kCodecSpeex = 1,
};

// Whether the library can decode the codec at all.
bool VqSoundCodecAvailable(VqSoundCodec codec);
const char* VqSoundCodecName(VqSoundCodec codec);

struct VqCodecHandle;

class VqSoundCodecStream {
public:
    VqSoundCodecStream() = default;
    ~VqSoundCodecStream() { Close(); }
    VqSoundCodecStream(const VqSoundCodecStream&) = delete;
    VqSoundCodecStream& operator=(const VqSoundCodecStream&) = delete;

    bool Open(VqSoundCodec codec, int32_t channels, int32_t rate);
    void Close();
    // Decodes one packet. The samples stay valid until the next call;
    // null (count 0) when the packet gave nothing or could not be decoded.
    const int16_t* Decode(const uint8_t* packet, size_t size, size_t* count);

private:
    VqCodecHandle* handle_ = nullptr;
};
