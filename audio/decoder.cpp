#include "audio/decoder.h"

#include <atomic>
#include <mutex>
#include <new>

#include "core/memory.h"
#include "core/thread.h"
#include "swf/audio.h"

namespace {

constexpr int32_t kCacheRates[4] = {5500, 11025, 22050, 44100};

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

int32_t CacheSlot(int32_t channels, int32_t rate) {
    for (int32_t i = 0; i < 4; ++i)
        if (kCacheRates[i] == rate && (channels == 1 || channels == 2)) return i * 2 + channels - 1;
    return -1;
}

void FillLocked(DecoderCache& cache) {
    if (cache.filled) return;
    for (int32_t i = 0; i < 8; ++i) {
        CacheEntry& e = cache.entries[i];
        e.driver = VqFindMp3Driver(kSoundMp3, i % 2 + 1, kCacheRates[i / 2], &e.code);
    }
    cache.filled = true;
}

std::atomic<uint64_t> nextSerial{1};

// Room for PCM of a chunk whose ratio is not known yet: the most a 2040
// byte chunk of 8 kbit/s MP3 gives as 44.1 kHz stereo is far more, so the
// block grows when needed; this covers the common rates in one go.
constexpr uint32_t kFirstEstimate = 22050;

}  // namespace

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

void VqInstallSoundDecoders() { SetSoundDecoderHooks(VqFillDecoderCache, VqReleaseDecoderCache); }

void VqFillDecoderCache() {
    DecoderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    FillLocked(cache);
}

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
    if (sound.format != kSoundMp3) return VqFindMp3Driver(sound.format, 1, 44100, code);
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
    if (e.driver) e.driver->AddRef();
    return e.driver;
}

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
    b->wave.data = b->Data();
    b->capacity = capacity;
    return b;
}

void VqAudioBlock::Free(VqAudioBlock* block) { VqFree(block); }

VqAudioDecoder::VqAudioDecoder(VqAudioDecoderDriver* driver) : driver_(driver) {
    if (driver_) driver_->AddRef();
}

VqAudioDecoder::~VqAudioDecoder() {
    stream_.Close();
    if (driver_) driver_->Release();
}

int32_t VqAudioDecoder::Open() {
    if (!driver_ || !stream_.Open(driver_->channels, driver_->rate)) return kAudioCallFailed;
    return kAudioOk;
}

bool VqAudioDecoder::DecodeNext(VqAudio& sound, VqAudioBlock** block, bool* end) {
    *block = nullptr;
    int32_t skip = 0;
    bool atStart = false;
    VqAudioChunk* chunk = sound.NextChunk(&skip, &atStart, end);
    if (!chunk) return false;
    const bool consumed = sound.repositionLock != 0;
    const uint32_t source = uint32_t(chunk->size - skip);
    bool fed = stream_.IsOpen() && stream_.Feed(chunk->Data() + skip, source);
    if (consumed) VqFree(chunk);
    if (!fed) return true;  // dropped: no stream, or the converter refused it

    uint32_t estimate = ratio > 0 ? uint32_t(ratio * float(source)) + 128 : kFirstEstimate;
    if (estimate < 1024) estimate = 1024;
    VqAudioBlock* b = VqAudioBlock::New(estimate);
    if (!b) return true;
    uint32_t produced = 0;
    bool grown = false;
    for (;;) {
        bool more = false;
        const int64_t n = stream_.Read(b->Data() + produced, b->capacity - produced, &more);
        if (n < 0) {
            VqAudioBlock::Free(b);
            return true;  // this chunk is lost; the next one goes on
        }
        produced += uint32_t(n);
        if (!more) break;
        // More PCM than estimated: first to what this chunk's ratio so far
        // says, then by half again.
        const uint64_t bigger = grown ? uint64_t(b->capacity) * 3 / 2 : uint64_t(produced) + estimate / 10;
        if (bigger > 64u << 20) break;  // no chunk decodes to that much
        VqAudioBlock* g = VqAudioBlock::Grow(b, uint32_t(bigger));
        if (!g) break;
        b = g;
        grown = true;
    }
    if (produced == 0) {
        VqAudioBlock::Free(b);
        return true;
    }
    ratio = float(produced) / float(source ? source : 1);
    b->wave.length = produced;
    *block = b;
    return true;
}
