// One sound being played: decoded into PCM blocks a little ahead, and
// written to the output just fast enough to stay a fixed lead ahead of its
// own clock, which starts with the first write. The device's play position
// is never read: the movie paces itself from the same start moment.
#pragma once
#include <cstdint>

#include "audio/decoder.h"
#include "platform/pcm_format.h"

class VqAudio;
class VqAudioClock;
class VqAudioWaveOut;

class VqAudioPlayer {
public:
    // Written audio kept ahead of the clock.
    static constexpr int64_t kLeadMs = 2000;

    explicit VqAudioPlayer(VqAudioClock& clock) : clock_(clock) {}
    virtual ~VqAudioPlayer();
    VqAudioPlayer(const VqAudioPlayer&) = delete;
    VqAudioPlayer& operator=(const VqAudioPlayer&) = delete;

    // 0, or why the sound cannot play (decoder.h's codes).
    int32_t Open(VqAudio* sound, int32_t offsetMs);
    // Decodes and writes what is due: 1 the lead is written, 2 the sound
    // has ended, 3 its data is used up for now.
    int32_t Service(VqAudioWaveOut& output);
    // How long until Service has something to do; a second once the data
    // is used up.
    uint32_t MsUntilDue() const;
    // Moves the clock on by a pause's length, so the pause is not made up.
    void ShiftClock(uint32_t ms) { clockStart_ += ms; }
    const VqPcmFormat* PcmFormat() const { return driver_ ? &driver_->pcmFormat : nullptr; }

    int64_t BufferedBytes() const { return buffered_; }
    int64_t MaxBufferedBytes() const { return maxBuffered_; }
    int64_t WrittenMs() const;
    bool ClockStarted() const { return clockStarted_; }

private:
    int64_t AheadMs() const;
    bool DecodeOne();
    void Adjust(VqAudioBlock& block) const;

    VqAudioClock& clock_;
    VqAudioDecoderDriver* driver_ = nullptr;
    VqAudioDecoder* decoder_ = nullptr;
    VqAudio* sound_ = nullptr;
    int32_t startOffsetMs_ = 0;
    VqAudioBlock* first_ = nullptr;
    VqAudioBlock* last_ = nullptr;
    int64_t buffered_ = 0;
    // Bytes written since the clock started: milliseconds are worked out
    // from the total, so that no rounding builds up block by block.
    int64_t writtenBytes_ = 0;
    bool clockStarted_ = false;
    uint32_t clockStart_ = 0;
    bool exhausted_ = false, endOfData_ = false;
    int64_t maxBuffered_ = 0;
    int64_t bytesPerSecond_ = 0;
};
