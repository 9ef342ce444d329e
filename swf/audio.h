// Sound data as loaded: DefineSound characters and the stream sounds of a
// timeline. The bytes are kept as read, split into chunks; decoding happens
// in the audio subsystem.
#pragma once
#include <cstdint>
#include <mutex>

#include "swf/character.h"

class VqSwfReader;

// The SWF rate codes as sample rates for time conversions.
int32_t VqSoundRate(uint8_t rateCode);

enum VqSoundFormat : uint8_t {
    kSoundRaw = 0,
    kSoundAdpcm = 1,
    kSoundMp3 = 2,
    kSoundRawLittleEndian = 3,
    kSoundNellymoser16k = 4,
    kSoundNellymoser8k = 5,
    kSoundNellymoser = 6,
    kSoundSpeex = 11,
};

struct VqAudioChunk {
    VqAudioChunk* prev;
    VqAudioChunk* next;
    int32_t size;
    // The chunk holds the start of one tag's sound data: a stream block, or
    // a DefineSound's whole data. ADPCM and the codecs restart there.
    bool startsBlock;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// How a StartSound or a button transition plays an event sound. Positions
// count samples at 44100 Hz whatever the sound's rate; levels run from 0
// to 32768 (full).
struct VqSoundEnvelopePoint {
    uint32_t pos44;
    uint16_t left, right;
};

struct VqSoundInfo {
    VqSoundInfo() = default;
    ~VqSoundInfo();
    VqSoundInfo(const VqSoundInfo&) = delete;
    VqSoundInfo& operator=(const VqSoundInfo&) = delete;

    bool stop = false;        // stops the sound's voices instead
    bool noMultiple = false;  // not started while the sound plays
    bool hasIn = false, hasOut = false;
    uint32_t inPoint = 0, outPoint = 0;
    uint16_t loops = 1;  // 0 and 1 both play once
    uint8_t pointCount = 0;
    VqSoundEnvelopePoint* points = nullptr;  // owned, in position order
};

// Reads a SOUNDINFO record that must end by `end`; false when it runs past
// it or memory runs out. Envelope points are sorted by position, as a
// file may list them in any order.
bool VqReadSoundInfo(VqSwfReader& reader, uint32_t end, VqSoundInfo& info);

// A read position of one's own in a sound's chunks, for readers that do
// not move the sound's own position (the mixer's voices).
struct VqAudioCursor {
    VqAudioChunk* chunk = nullptr;
    int32_t offset = 0;
    bool atStart = true;
};

class VqAudio : public VqChar {
public:
    explicit VqAudio(uint16_t id, int32_t maxChunk = 0);
    ~VqAudio() override;

    // Adds data as chunks of at most maxChunk bytes. Thread-safe.
    bool AppendData(const uint8_t* bytes, int32_t size);
    // Reads the rest of a sound tag (n bytes) into the sound, taking the
    // MP3 SeekSamples in front of the data.
    bool AppendTagData(VqSwfReader& reader, int32_t n);

    // The read position, used by the audio thread under the lock. The next
    // chunk with the bytes to skip at its start (after a seek), whether it
    // is the first since the sound was opened and whether it is known to be
    // the last; null when the data is used up. With the consume flag set
    // the chunk is unlinked and the caller frees it.
    VqAudioChunk* NextChunk(int32_t* skip, bool* atStart, bool* end);
    // The same over the caller's cursor; `end` is set with the last chunk.
    VqAudioChunk* NextChunk(VqAudioCursor& cursor, int32_t* skip, bool* atStart, bool* end);
    // A cursor at the first chunk, or at the sound's own read position.
    VqAudioCursor Start();
    VqAudioCursor Here();
    // Puts the read position on the MPEG audio frame at which `ms` of the
    // sound have passed, walking frame headers from the start; for ADPCM,
    // uncompressed and Nellymoser sound on the first tag's data that starts
    // at or after `ms`. False, with nothing left to read, when the data
    // ends first or cannot seek (Speex).
    // `landed`, when given, gets the samples (per channel) before the place
    // it stopped at.
    bool SeekMs(int32_t ms, int64_t* landed = nullptr);

    int32_t ChunkCount() const { return chunkCount; }
    int32_t TotalSize() const { return totalSize; }

    uint8_t format = 0;
    uint8_t playState = 2;
    uint8_t repositionLock = 0;  // while non-zero the sound cannot be repositioned
    int32_t maxChunk;
    int32_t volume = 100;
    int32_t envelopeIn = 0, envelopeOut = 0;
    void (*onComplete)(VqAudio*) = nullptr;

    VqAudioChunk* firstChunk = nullptr;
    VqAudioChunk* lastChunk = nullptr;
    int32_t chunkCount = 0;
    VqAudioChunk* currentChunk = nullptr;
    int32_t currentOffset = 0;
    int32_t totalSize = 0;

    uint8_t playFlag = 1;   // at start: nothing read since the sound was opened
    int32_t playValue = 0;  // loop count
    uint8_t playFlag2 = 0;  // all data present: the last chunk is the end

    std::mutex lock;  // guards the chunk list and read position

    uint8_t playbackRate = 0, playback16Bit = 0, playbackStereo = 0;
    uint8_t streamRate = 0, stream16Bit = 0, streamStereo = 0;
    int32_t mp3StartOffsetMs = 0;

private:
    bool SeekBlocks(int32_t ms, int64_t* landed);  // under the lock
};
