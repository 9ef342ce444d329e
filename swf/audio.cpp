/*
 * Stores sound bytes as a doubly linked list of chunks, each a header and its data in one
 * allocation. AppendTagData strips the MP3 prefix, limits the size to what the reader's body holds
 * and passes the bytes to AppendData, which copies them under the lock.
 */
#include "swf/audio.h"

#include <cstring>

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
    // 5000 bytes with maxChunk 2040 become chunks of 2040, 2040 and 920.
    int32_t piece = maxChunk > 0 && size > maxChunk ? maxChunk : size;
    for (int32_t done = 0; done < size; done += piece) {
        int32_t n = size - done < piece ? size - done : piece;
        auto* c = static_cast<VqAudioChunk*>(VqMalloc(sizeof(VqAudioChunk) + size_t(n)));
        // Chunks linked before the failure stay in the list and in the totals.
        if (!c) return false;
        c->prev = lastChunk;
        c->next = nullptr;
        c->size = n;
        std::memcpy(c->Data(), bytes + done, size_t(n));
        if (lastChunk)
            lastChunk->next = c;
        else
            firstChunk = currentChunk = c;
        lastChunk = c;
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
