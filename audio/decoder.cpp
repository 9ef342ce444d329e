/*
 * Finds a decoder for a sound's format and turns its chunks into PCM blocks. VqLookupDriver takes
 * MP3 drivers from a cache of eight, shared under one lock, and makes a new driver for other
 * formats; either way the caller gets a reference to release. A VqAudioDecoder made from that
 * driver must be opened before its DecodeNext calls can give PCM. Each call fetches one chunk, and
 * Convert runs it through the codec into a VqPcmSink, whose block then passes to the caller.
 */
#include "audio/decoder.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

#include "audio/sound_decoder.h"
#include "core/memory.h"
#include "core/thread.h"
#include "platform/sound_codec.h"
#include "swf/audio.h"

namespace {

constexpr int32_t kCacheRates[4] = {5500, 11025, 22050, 44100};

// One search's outcome. A failure is kept too, its code saying why driver is null, and is not
// tried again until the cache is released.
struct CacheEntry {
    VqAudioDecoderDriver* driver = nullptr;
    int32_t code = kAudioCallFailed;
};

struct DecoderCache {
    std::mutex lock;
    bool filled = false;
    CacheEntry entries[8];
};

DecoderCache& Cache() {
    static DecoderCache cache;
    return cache;
}

// Mono and stereo sit side by side for each rate: 22050 Hz stereo is 2 * 2 + 2 - 1 = slot 5. A
// rate must match the table exactly; otherwise the result is -1.
int32_t CacheSlot(int32_t channels, int32_t rate) {
    for (int32_t i = 0; i < 4; ++i)
        if (kCacheRates[i] == rate && (channels == 1 || channels == 2)) return i * 2 + channels - 1;
    return -1;
}

// The caller holds cache.lock.
void FillLocked(DecoderCache& cache) {
    if (cache.filled) return;
    // The reverse of CacheSlot: slot 5 gives 5 % 2 + 1 = 2 channels and kCacheRates[2], 22050 Hz.
    for (int32_t i = 0; i < 8; ++i) {
        CacheEntry& e = cache.entries[i];
        e.driver = VqFindMp3Driver(kSoundMp3, i % 2 + 1, kCacheRates[i / 2], &e.code);
    }
    cache.filled = true;
}

// Tells apart two blocks that get the same address one after the other, which is why ReleaseBuffer
// compares both. Only uniqueness matters, so relaxed order is enough.
std::atomic<uint64_t> nextSerial{1};

// Room for PCM of a chunk whose ratio is not known yet: the most a 2040
// byte chunk of 8 kbit/s MP3 gives as 44.1 kHz stereo is far more, so the
// block grows when needed; this covers the common rates in one go.
constexpr uint32_t kFirstEstimate = 22050;

}  // namespace

// Sets *code on every path; a driver that is returned carries one reference for the caller.
VqAudioDecoderDriver* VqFindMp3Driver(uint8_t format, int32_t channels, int32_t rate, int32_t* code) {
    if (format != kSoundMp3) {
        *code = kAudioUnsupported;
        return nullptr;
    }
    VqPcmFormat pcm;
    const int32_t found = VqFindMp3Converter(channels, rate, &pcm);
    if (found != kMp3Found) {
        *code = found == kMp3SearchFailed ? kAudioCallFailed : kAudioNoDecoder;
        return nullptr;
    }
    auto* driver = new (std::nothrow) VqAudioDecoderDriver(channels, rate, pcm);
    if (!driver) {
        *code = kAudioOutOfMemory;
        return nullptr;
    }
    driver->AddRef();
    *code = kAudioOk;
    return driver;
}

// Used for the formats other than MP3; MP3 lookups call VqSoundRate directly, for rate code 0 as
// well.
int32_t VqPlaybackRate(uint8_t rateCode) { return rateCode == 0 ? 5512 : VqSoundRate(rateCode); }

namespace {

// Says once per process which format plays as silence.
void NameUndecodable(uint8_t format, const char* why) {
    static std::mutex lock;
    static bool said[16] = {};
    std::lock_guard<std::mutex> guard(lock);
    // The mask keeps the index inside the 16 entries, so format 18 would share the entry of format
    // 2.
    if (said[format & 15]) return;
    said[format & 15] = true;
    static const char* const kNames[16] = {"uncompressed", "ADPCM", "MP3", "uncompressed little-endian",
                                           "Nellymoser 16 kHz", "Nellymoser 8 kHz", "Nellymoser", "format 7",
                                           "format 8", "format 9", "format 10", "Speex", "format 12",
                                           "format 13", "format 14", "format 15"};
    std::fprintf(stderr, "pellix: %s sound cannot be decoded (%s); it plays as silence\n", kNames[format & 15], why);
}

}  // namespace

VqAudioDecoderDriver* VqFindSoundDriver(uint8_t format, int32_t channels, int32_t rateCode, bool sixteenBit,
                                        int32_t* code) {
    if (format == kSoundMp3) return VqFindMp3Driver(format, channels, VqSoundRate(uint8_t(rateCode)), code);
    int32_t rate = VqPlaybackRate(uint8_t(rateCode));
    switch (format) {
        case kSoundRaw:
        case kSoundRawLittleEndian:
        case kSoundAdpcm: break;
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
        case kSoundNellymoser:
        case kSoundSpeex: {
            const VqSoundCodec codec = format == kSoundSpeex ? kCodecSpeex : kCodecNellymoser;
            if (!VqSoundCodecAvailable(codec)) {
                NameUndecodable(format, "the codec library has no decoder for it");
                *code = kAudioNoDecoder;
                return nullptr;
            }
            // Both codecs are mono; the 16 and 8 kHz Nellymoser formats and
            // Speex say their rate by format, whatever the rate code says.
            channels = 1;
            if (format == kSoundNellymoser16k || format == kSoundSpeex) rate = 16000;
            if (format == kSoundNellymoser8k) rate = 8000;
            break;
        }
        default:
            NameUndecodable(format, "no such format");
            *code = kAudioUnsupported;
            return nullptr;
    }
    // The output is 16-bit whatever the source holds; sixteenBit describes the source and is read
    // when Open makes the PCM decoder.
    const VqPcmFormat pcm = VqPcmFormat::Pcm16(uint16_t(channels), uint32_t(rate));
    auto* driver = new (std::nothrow) VqAudioDecoderDriver(channels, rate, pcm, format, sixteenBit);
    if (!driver) {
        *code = kAudioOutOfMemory;
        return nullptr;
    }
    driver->AddRef();
    *code = kAudioOk;
    return driver;
}

void VqInstallSoundDecoders() { SetSoundDecoderHooks(VqFillDecoderCache, VqReleaseDecoderCache); }

void VqFillDecoderCache() {
    DecoderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    FillLocked(cache);
}

// Drops only the cache's own references, so a driver that a player still holds lives on. The next
// lookup fills the cache again.
void VqReleaseDecoderCache() {
    DecoderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    for (CacheEntry& e : cache.entries) {
        if (e.driver) e.driver->Release();
        e = CacheEntry{};
    }
    cache.filled = false;
}

VqAudioDecoderDriver* VqLookupDriver(const VqAudio& sound, int32_t* code) {
    if (sound.format != kSoundMp3)
        return VqFindSoundDriver(sound.format, sound.streamStereo ? 2 : 1, sound.streamRate, sound.stream16Bit != 0,
                                 code);
    const int32_t slot = CacheSlot(sound.streamStereo ? 2 : 1, VqSoundRate(sound.streamRate));
    DecoderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    FillLocked(cache);
    if (slot < 0) {
        *code = kAudioCallFailed;
        return nullptr;
    }
    const CacheEntry& e = cache.entries[slot];
    *code = e.code;
    // Taken while the lock is held, so a release of the cache on another thread cannot drop the
    // last reference first.
    if (e.driver) e.driver->AddRef();
    return e.driver;
}

// Header and PCM share one allocation, so a single Free returns both. No constructor runs on this
// memory, so the fields are set by hand.
VqAudioBlock* VqAudioBlock::New(uint32_t capacity) {
    auto* b = static_cast<VqAudioBlock*>(VqMalloc(sizeof(VqAudioBlock) + capacity));
    if (!b) return nullptr;
    b->wave = VqWaveBuffer{};
    b->wave.data = b->Data();
    b->wave.serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    b->next = b->prev = nullptr;
    b->capacity = capacity;
    return b;
}

VqAudioBlock* VqAudioBlock::Grow(VqAudioBlock* block, uint32_t capacity) {
    auto* b = static_cast<VqAudioBlock*>(VqRealloc(block, sizeof(VqAudioBlock) + capacity));
    if (!b) return nullptr;
    // The block may have moved, so the pointer into it is set anew. The serial stays the same.
    b->wave.data = b->Data();
    b->capacity = capacity;
    return b;
}

void VqAudioBlock::Free(VqAudioBlock* block) { VqFree(block); }

VqAudioDecoder::VqAudioDecoder(VqAudioDecoderDriver* driver) : driver_(driver) {
    if (driver_) driver_->AddRef();
}

VqAudioDecoder::~VqAudioDecoder() {
    delete codec_;
    if (driver_) driver_->Release();
}

// May be called again: the old codec goes and a fresh one starts without its state. Nellymoser and
// Speex take the default branch.
int32_t VqAudioDecoder::Open() {
    if (!driver_) return kAudioCallFailed;
    delete codec_;
    const VqAudioDecoderDriver& d = *driver_;
    switch (d.format) {
        case kSoundMp3: codec_ = VqNewMp3Decoder(d.channels, d.rate); break;
        case kSoundAdpcm: codec_ = VqNewAdpcmDecoder(d.channels); break;
        case kSoundRaw:
        case kSoundRawLittleEndian: codec_ = VqNewPcmDecoder(d.channels, d.sixteenBit); break;
        default: codec_ = VqNewCodecDecoder(d.format, d.channels, d.rate); break;
    }
    return codec_ ? kAudioOk : kAudioCallFailed;
}

// False means there was no chunk, and *end is the sound's word on whether more can come. True with
// a null *block means the chunk was used up but gave no PCM.
bool VqAudioDecoder::DecodeNext(VqAudio& sound, VqAudioBlock** block, bool* end) {
    *block = nullptr;
    int32_t skip = 0;
    bool atStart = false;
    VqAudioChunk* chunk = sound.NextChunk(&skip, &atStart, end);
    if (!chunk) return false;
    // Read before converting, since it decides who frees the chunk: this method when
    // repositionLock is set, otherwise the sound keeps it.
    const bool consumed = sound.repositionLock != 0;
    // A chunk entered part way, with skip above 0, does not begin at a block start even if the
    // chunk itself does.
    Convert(chunk->Data() + skip, uint32_t(chunk->size - skip), chunk->startsBlock && skip == 0, block);
    if (consumed) VqFree(chunk);
    return true;
}

// The position is the caller's cursor, and the chunk is never freed here.
bool VqAudioDecoder::DecodeNext(VqAudio& sound, VqAudioCursor& cursor, VqAudioBlock** block, bool* end) {
    *block = nullptr;
    int32_t skip = 0;
    bool atStart = false;
    VqAudioChunk* chunk = sound.NextChunk(cursor, &skip, &atStart, end);
    if (!chunk) return false;
    Convert(chunk->Data() + skip, uint32_t(chunk->size - skip), chunk->startsBlock && skip == 0, block);
    return true;
}

// One chunk's PCM, into a block sized by what the chunks before gave per
// byte: a chunk whose conversion fails is lost, and the next one goes on.
bool VqAudioDecoder::Convert(const uint8_t* bytes, uint32_t size, bool blockStart, VqAudioBlock** block) {
    if (!codec_) return false;  // dropped: nothing decodes it
    // With a ratio of 11 and 400 bytes, this is 4400 + 128 = 4528. A low guess costs only a
    // regrowth in Room.
    uint32_t estimate = ratio > 0 ? uint32_t(ratio * float(size)) + 128 : kFirstEstimate;
    if (estimate < 1024) estimate = 1024;
    VqPcmSink sink(estimate);
    if (!codec_->Decode(bytes, size, blockStart, sink) || sink.Length() == 0) return false;
    // Updated only after a chunk that gave PCM, so a failed one does not spoil the next estimate.
    ratio = float(sink.Length()) / float(size ? size : 1);
    *block = sink.Take();
    return *block != nullptr;
}

VqPcmSink::VqPcmSink(uint32_t firstCapacity) : first_(firstCapacity ? firstCapacity : 1024) {}

VqPcmSink::~VqPcmSink() {
    if (block_) VqAudioBlock::Free(block_);
}

// Before the first Room call there is no block yet, and this reports the size planned for it.
uint32_t VqPcmSink::Spare() const { return block_ ? block_->capacity - length_ : first_; }

// Gives space for that many bytes after what is already held, or null past kLimit or without
// memory. The pointer holds only until the next call, which may move the block. length_ is not
// advanced here.
uint8_t* VqPcmSink::Room(uint32_t bytes) {
    const uint64_t need = uint64_t(length_) + bytes;
    if (need > kLimit) return nullptr;
    if (!block_) {
        block_ = VqAudioBlock::New(need > first_ ? uint32_t(need) : first_);
        if (!block_) return nullptr;
    } else if (need > block_->capacity) {
        // By half again, so that a long run of small writes copies little.
        uint64_t grown = uint64_t(block_->capacity) * 3 / 2;
        // From a capacity of 4000, a need of 4100 grows to 6000, and a need of 7000 to 7000.
        // Capping at kLimit still leaves enough, as need was checked against it above.
        if (grown < need) grown = need;
        if (grown > kLimit) grown = kLimit;
        VqAudioBlock* g = VqAudioBlock::Grow(block_, uint32_t(grown));
        if (!g) return nullptr;
        // Replaced only on success; after a failure block_ is unchanged and the destructor frees
        // it.
        block_ = g;
    }
    return block_->Data() + length_;
}

// Ownership passes to the caller, and the emptied sink has nothing left to free. With no PCM held,
// the result is null and any block stays with the sink.
VqAudioBlock* VqPcmSink::Take() {
    if (!block_ || length_ == 0) return nullptr;
    VqAudioBlock* b = block_;
    b->wave.length = length_;
    block_ = nullptr;
    length_ = 0;
    return b;
}
