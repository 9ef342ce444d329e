/*
 * Turns one sound into a list of PCM blocks and passes them to the output in order. Open must
 * succeed before Service runs, because Service uses the decoder and sound without checking them.
 * Service alternates between DecodeOne, which appends blocks, and writing, which removes them;
 * buffered_ is the byte total of the blocks still listed. MsUntilDue tells the caller how long to
 * wait before the next Service.
 */
#include "audio/audio_player.h"

#include <new>

#include "audio/audio_clock.h"
#include "audio/wave_out.h"
#include "core/intrusive_list.h"
#include "swf/audio.h"

VqAudioPlayer::~VqAudioPlayer() {
    while (VqAudioBlock* b = first_) {
        first_ = b->next;
        VqAudioBlock::Free(b);
    }
    delete decoder_;
    if (driver_) driver_->Release();
}

// The members are set only once nothing more can fail, so a failed Open leaves the player as it
// was. The lookup's driver reference is kept in driver_; the decoder holds one of its own.
int32_t VqAudioPlayer::Open(VqAudio* sound, int32_t offsetMs) {
    if (!sound) return kAudioUnsupported;
    int32_t code = kAudioOk;
    VqAudioDecoderDriver* driver = VqLookupDriver(*sound, &code);
    if (!driver) return code == kAudioOk ? kAudioNoDecoder : code;
    auto* decoder = new (std::nothrow) VqAudioDecoder(driver);
    if (!decoder) {
        driver->Release();
        return kAudioOutOfMemory;
    }
    const int32_t opened = decoder->Open();
    if (opened != kAudioOk) {
        delete decoder;
        driver->Release();
        return opened;
    }
    driver_ = driver;
    decoder_ = decoder;
    sound_ = sound;
    bytesPerSecond_ = driver->pcmFormat.avgBytesPerSec;
    maxBuffered_ = 2 * bytesPerSecond_;
    clockStart_ = clock_.TickCount();
    clockStarted_ = false;
    buffered_ = writtenBytes_ = 0;
    exhausted_ = endOfData_ = false;
    startOffsetMs_ = offsetMs;
    // A failed seek leaves nothing to read: the sound stays silent.
    sound->SeekMs(offsetMs);
    return kAudioOk;
}

int64_t VqAudioPlayer::WrittenMs() const {
    return bytesPerSecond_ > 0 ? writtenBytes_ * 1000 / bytesPerSecond_ : 0;
}

// With 2500 ms written and 400 ms gone, this gives 2100. The unsigned subtraction stays right when
// the tick count wraps past zero.
int64_t VqAudioPlayer::AheadMs() const { return WrittenMs() - int64_t(uint32_t(clock_.TickCount() - clockStart_)); }

// True without a new block means a chunk gave no PCM, and the caller simply tries the next one.
bool VqAudioPlayer::DecodeOne() {
    VqAudioBlock* block = nullptr;
    bool end = false;
    if (!decoder_->DecodeNext(*sound_, &block, &end)) {
        exhausted_ = true;
        endOfData_ = end;
        return false;
    }
    exhausted_ = false;
    if (block) {
        VqLinkLast(first_, last_, block);
        buffered_ += block->wave.length;
    }
    return true;
}

int32_t VqAudioPlayer::Service(VqAudioWaveOut& output) {
    if (endOfData_ && buffered_ == 0) return 2;
    for (;;) {
        // Decode while there is room and the output needs feeding.
        while ((buffered_ <= 0 || AheadMs() >= kLeadMs) && buffered_ < maxBuffered_) {
            if (!DecodeOne()) break;
        }
        // Write until the lead is reached.
        for (;;) {
            // Before the first write clockStart_ is only the time of Open, so the lead is not
            // tested yet.
            if (clockStarted_ && AheadMs() >= kLeadMs) return 1;
            VqAudioBlock* b = first_;
            if (!b) {
                if (exhausted_) return endOfData_ ? 2 : 3;
                break;  // decode more
            }
            VqUnlink(first_, last_, b);
            buffered_ -= b->wave.length;
            // Restarting the clock here keeps the time spent decoding the first block out of the
            // lead.
            if (!clockStarted_) {
                clockStarted_ = true;
                clockStart_ = clock_.TickCount();
            }
            writtenBytes_ += b->wave.length;
            Adjust(*b);
            output.Write(b);
        }
    }
}

uint32_t VqAudioPlayer::MsUntilDue() const {
    // 2300 ms ahead gives a wait of 300.
    const int64_t due = AheadMs() - kLeadMs;
    if (due <= 0 && !first_ && exhausted_) return 1000;
    // At least a millisecond: the thread waits rather than spins when the
    // lead is met exactly.
    return due < 1 ? 1 : uint32_t(due);
}

// Movie sounds play at full volume without fades; a sound of another
// volume is scaled here.
void VqAudioPlayer::Adjust(VqAudioBlock& block) const {
    const int32_t volume = sound_->volume;
    if (volume == 100 || driver_->pcmFormat.bitsPerSample != 16) return;
    auto* samples = reinterpret_cast<int16_t*>(block.Data());
    const uint32_t count = block.wave.length / 2;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t v = int32_t(samples[i]) * volume / 256;
        samples[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
}
