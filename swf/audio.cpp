#include "swf/audio.h"

#include <cstring>

#include "core/intrusive_list.h"
#include "core/memory.h"
#include "swf/reader.h"

// Codes above 2 all give 44100, so the result is never zero and can be a divisor.
int32_t VqSoundRate(uint8_t rateCode) {
    switch (rateCode) {
        case 0: return 5500;
        case 1: return 11025;
        case 2: return 22050;
        default: return 44100;
    }
}

VqAudio::VqAudio(uint16_t id, int32_t maxChunkSize)
    : VqChar(kCharSound, id), maxChunk(maxChunkSize > 0 ? maxChunkSize : 2040) {}

VqAudio::~VqAudio() {
    for (VqAudioChunk* c = firstChunk; c;) {
        VqAudioChunk* next = c->next;
        VqFree(c);
        c = next;
    }
}

bool VqAudio::AppendData(const uint8_t* bytes, int32_t size) {
    if (size <= 0) return false;
    std::lock_guard<std::mutex> guard(lock);
    int32_t piece = maxChunk > 0 && size > maxChunk ? maxChunk : size;
    for (int32_t done = 0; done < size; done += piece) {
        int32_t n = size - done < piece ? size - done : piece;
        auto* c = static_cast<VqAudioChunk*>(VqMalloc(sizeof(VqAudioChunk) + size_t(n)));
        if (!c) return false;
        c->size = n;
        c->startsBlock = done == 0;
        std::memcpy(c->Data(), bytes + done, size_t(n));
        if (!lastChunk) currentChunk = c;
        VqLinkLast(firstChunk, lastChunk, c);
        ++chunkCount;
        totalSize += n;
    }
    return true;
}

bool VqAudio::AppendTagData(VqSwfReader& reader, int32_t n) {
    if (format == kSoundMp3) {
        if (n < 2) return true;
        int16_t seekSamples = int16_t(reader.ReadU16());
        if (chunkCount == 0) {
            // 1152 samples at rate code 2 give 1152000 / 22050 = 52 ms; a negative count gives 0.
            int32_t ms = int32_t(seekSamples) * 1000 / VqSoundRate(streamRate);
            mp3StartOffsetMs = ms < 0 ? 0 : ms;
        }
        n -= 2;
    }
    if (n <= 0) return true;
    // The bytes are appended straight from the body: the tag is inside it.
    uint32_t available = reader.Size() - reader.Position();
    if (uint32_t(n) > available) n = int32_t(available);
    // An empty tag is a success, whereas AppendData would report false for it.
    if (n <= 0) return true;
    bool ok = AppendData(reader.Body() + reader.Position(), n);
    reader.Skip(uint32_t(n));
    return ok;
}

VqAudioChunk* VqAudio::NextChunk(int32_t* skip, bool* atStart, bool* end) {
    std::lock_guard<std::mutex> guard(lock);
    *atStart = playFlag != 0;
    playFlag = 0;
    VqAudioChunk* c = currentChunk;
    if (!c) {
        *skip = 0;
        *end = playFlag2 != 0;
        return nullptr;
    }
    *skip = currentOffset < c->size ? currentOffset : c->size;
    currentChunk = c->next;
    currentOffset = 0;
    *end = playFlag2 != 0 && !c->next;
    if (repositionLock) {
        // Handed over: the caller frees it once converted.
        VqUnlink(firstChunk, lastChunk, c);
        --chunkCount;
        totalSize -= c->size;
    }
    return c;
}

VqAudioChunk* VqAudio::NextChunk(VqAudioCursor& cursor, int32_t* skip, bool* atStart, bool* end) {
    std::lock_guard<std::mutex> guard(lock);
    *atStart = cursor.atStart;
    cursor.atStart = false;
    VqAudioChunk* c = cursor.chunk;
    *skip = c && cursor.offset < c->size ? cursor.offset : c ? c->size : 0;
    *end = !c || !c->next;
    if (c) {
        cursor.chunk = c->next;
        cursor.offset = 0;
    }
    return c;
}

VqAudioCursor VqAudio::Here() {
    std::lock_guard<std::mutex> guard(lock);
    return VqAudioCursor{currentChunk, currentOffset, true};
}

VqSoundInfo::~VqSoundInfo() { VqFree(points); }

bool VqReadSoundInfo(VqSwfReader& r, uint32_t end, VqSoundInfo& info) {
    if (r.Position() + 1 > end) return false;
    const uint8_t flags = r.ReadU8();
    info.stop = flags & 0x20;
    info.noMultiple = flags & 0x10;
    const bool hasEnvelope = flags & 0x08, hasLoops = flags & 0x04;
    info.hasOut = flags & 0x02;
    info.hasIn = flags & 0x01;
    const uint32_t fixed = (info.hasIn ? 4u : 0u) + (info.hasOut ? 4u : 0u) + (hasLoops ? 2u : 0u) +
                           (hasEnvelope ? 1u : 0u);
    if (r.Position() + fixed > end) return false;
    if (info.hasIn) info.inPoint = r.ReadU32();
    if (info.hasOut) info.outPoint = r.ReadU32();
    if (hasLoops) info.loops = r.ReadU16();
    if (!hasEnvelope) return true;
    const uint8_t count = r.ReadU8();
    if (r.Position() + 8u * count > end) return false;
    if (count == 0) return true;
    info.points = static_cast<VqSoundEnvelopePoint*>(VqMalloc(sizeof(VqSoundEnvelopePoint) * count));
    if (!info.points) return false;
    for (uint8_t i = 0; i < count; ++i) {
        VqSoundEnvelopePoint p;
        p.pos44 = r.ReadU32();
        p.left = r.ReadU16();
        p.right = r.ReadU16();
        // Insertion in order: at most 255 points.
        uint8_t at = i;
        for (; at > 0 && info.points[at - 1].pos44 > p.pos44; --at) info.points[at] = info.points[at - 1];
        info.points[at] = p;
    }
    info.pointCount = count;
    return true;
}

VqAudioCursor VqAudio::Start() {
    std::lock_guard<std::mutex> guard(lock);
    return VqAudioCursor{firstChunk, 0, true};
}

namespace {

// A position in a sound's chunk list.
struct ByteCursor {
    VqAudioChunk* chunk;
    int32_t offset;

    bool AtEnd() {
        while (chunk && offset >= chunk->size) {
            chunk = chunk->next;
            offset = 0;
        }
        return !chunk;
    }
    // The byte here, moving past it; false at the end.
    bool Take(uint8_t& b) {
        if (AtEnd()) return false;
        b = chunk->Data()[offset++];
        return true;
    }
    bool FindFF() {
        uint8_t b;
        for (ByteCursor at = *this; at.Take(b);) {
            if (b == 0xFF) return true;
            *this = at;
        }
        return false;
    }
    bool Skip(int32_t n) {
        while (n > 0) {
            if (AtEnd()) return false;
            const int32_t step = n < chunk->size - offset ? n : chunk->size - offset;
            offset += step;
            n -= step;
        }
        return true;
    }
};

// Bit rates in kbit/s by table and index: MPEG 1 layers I, II, III, then
// MPEG 2 and 2.5 layer I, and their layers II and III.
constexpr int32_t kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// Sample rates by version field (0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1) and index.
constexpr int32_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

// The length of the frame whose header is 0xFF then b1 b2 b3, or 0 when
// those bytes are no frame header; its duration in ms.
int32_t FrameLength(uint8_t b1, uint8_t b2, double& ms, int32_t& samples) {
    if ((b1 & 0xE0) != 0xE0) return 0;
    const int version = (b1 >> 3) & 3;
    const int layer = (b1 >> 1) & 3;  // 1 III, 2 II, 3 I
    if (version == 1 || layer == 0) return 0;
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int32_t bitrate = kBitrates[table][b2 >> 4];
    const int32_t rate = kSampleRates[version][(b2 >> 2) & 3];
    if (bitrate == 0 || rate == 0) return 0;
    const int32_t coefficient = mpeg1 ? (layer == 3 ? 48000 : 144000) : (layer == 3 ? 24000 : 72000);
    const int32_t length = coefficient * bitrate / rate + ((b2 >> 1) & 1);
    ms = double(length) * 8.0 / double(bitrate);
    samples = layer == 3 ? 384 : (layer == 1 && !mpeg1) ? 576 : 1152;
    return length;
}

// Samples per channel in one tag's worth of data (`size` bytes, the first
// of them `first`), for the formats whose length follows from their size;
// -1 for the rest.
int64_t BlockSamples(const VqAudio& s, uint8_t first, int64_t size) {
    const int64_t channels = s.streamStereo ? 2 : 1;
    switch (s.format) {
        case kSoundRaw:
        case kSoundRawLittleEndian: return size / (channels * (s.stream16Bit ? 2 : 1));
        case kSoundAdpcm: {
            // A code size, then packets of a header per channel and up to
            // 4095 codes per channel, the first sample in the header.
            const int64_t codeBits = (first >> 6) + 2;
            const int64_t packet = 22 * channels + 4095 * channels * codeBits;
            const int64_t bits = size * 8 - 2;
            if (bits <= 0) return 0;
            int64_t n = bits / packet * 4096;
            const int64_t rest = bits % packet;
            if (rest >= 22 * channels) {
                const int64_t codes = (rest - 22 * channels) / (channels * codeBits);
                n += 1 + (codes < 4095 ? codes : 4095);
            }
            return n;
        }
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
        case kSoundNellymoser: return size / 64 * 256;
        default: return -1;
    }
}

int32_t BlockRate(const VqAudio& s) {
    if (s.format == kSoundNellymoser16k) return 16000;
    if (s.format == kSoundNellymoser8k) return 8000;
    return VqSoundRate(s.streamRate);
}

}  // namespace

// The formats framed per tag can only start at a tag's data: the walk
// adds up each block's duration from its size and stops at the first
// block that starts at or after the time.
bool VqAudio::SeekBlocks(int32_t ms, int64_t* landed) {
    const double rate = BlockRate(*this);
    double elapsed = 0;
    int64_t samplesBefore = 0;
    for (VqAudioChunk* c = firstChunk; c;) {
        if (!c->startsBlock) {
            c = c->next;
            continue;
        }
        if (int64_t(elapsed + 0.5) >= ms) {
            currentChunk = c;
            if (landed) *landed = samplesBefore;
            return true;
        }
        int64_t size = c->size;
        VqAudioChunk* next = c->next;
        for (; next && !next->startsBlock; next = next->next) size += next->size;
        const int64_t samples = BlockSamples(*this, c->size > 0 ? c->Data()[0] : 0, size);
        if (samples < 0) break;
        elapsed += double(samples) * 1000.0 / rate;
        samplesBefore += samples;
        c = next;
    }
    currentChunk = nullptr;
    return false;
}

bool VqAudio::SeekMs(int32_t ms, int64_t* landed) {
    std::lock_guard<std::mutex> guard(lock);
    if (landed) *landed = 0;
    if (repositionLock || !firstChunk) return false;
    currentChunk = firstChunk;
    currentOffset = 0;
    if (ms <= 0) {
        playFlag = 0;
        return true;
    }
    if (format != kSoundMp3) return SeekBlocks(ms, landed);
    ByteCursor at{firstChunk, 0};
    double elapsed = 0;
    int64_t samplesBefore = 0;
    for (;;) {
        if (!at.FindFF()) break;
        if (int64_t(elapsed + 0.5) >= ms) {
            at.AtEnd();
            currentChunk = at.chunk;
            currentOffset = at.offset;
            if (landed) *landed = samplesBefore;
            return true;
        }
        ByteCursor header = at;
        uint8_t ff, b1, b2, b3;
        header.Take(ff);
        const ByteCursor afterFF = header;
        if (!header.Take(b1) || !header.Take(b2) || !header.Take(b3)) break;
        double frameMs = 0;
        int32_t frameSamples = 0;
        const int32_t length = FrameLength(b1, b2, frameMs, frameSamples);
        if (length == 0) {
            at = afterFF;  // not a frame start
            continue;
        }
        elapsed += frameMs;
        samplesBefore += frameSamples;
        if (!at.Skip(length)) break;
    }
    currentChunk = nullptr;  // the data ended first: nothing will play
    currentOffset = 0;
    return false;
}
