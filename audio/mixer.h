// The mixer: every sound that plays (the movie's stream and up to 31 event
// sounds at once, 32 voices in all) mixed into one 44100 Hz stereo output,
// written to the device a short lead ahead of its own clock. The clock
// starts with the first write after the output ran dry; each sound starts
// at a fixed latency after the moment it was asked for, so that sounds
// asked for a known time apart are heard exactly that far apart, whether
// the output was running or not. The device's play position is never read.
#pragma once
#include <cstdint>

#include "platform/pcm_format.h"

class VqAudio;
class VqAudioClock;
class VqAudioWaveOut;
class VqMixVoice;
struct VqSoundInfo;

class VqAudioMixer {
public:
    static constexpr uint32_t kRate = 44100;
    static constexpr int32_t kMaxVoices = 32;
    // One written block, and the written audio kept ahead of the clock.
    static constexpr uint32_t kBlockFrames = 441;
    static constexpr int64_t kLeadMs = 60;
    // From the moment a sound is asked for to the moment it is heard: past
    // everything written by then, the lead and a block, with a block to
    // spare for a command that waited.
    static constexpr int64_t kLatencyMs = 90;
    // Decoded and dropped in front of an MP3 stream entered after a seek:
    // a cold decoder gives the stream's own samples (to their rounding)
    // from its fifth frame on, and 250 ms hold that many at every rate.
    static constexpr int32_t kWarmUpMs = 250;

    explicit VqAudioMixer(VqAudioClock& clock);
    ~VqAudioMixer();
    VqAudioMixer(const VqAudioMixer&) = delete;
    VqAudioMixer& operator=(const VqAudioMixer&) = delete;

    static VqPcmFormat Format() { return VqPcmFormat::Pcm16(2, kRate); }

    // The stream, heard from `tick` on (replacing the stream heard until
    // then): 0, or why it cannot play (decoder.h's codes).
    int32_t PlayStream(VqAudio* sound, int32_t offsetMs, uint32_t tick);
    // The stream ends at `tick`.
    void StopStream(uint32_t tick);
    // An event sound as `info` says (null: once, at full level): started,
    // refused (no-multiple while it plays) or, with the stop flag, its
    // voices ended. A 33rd voice ends the oldest event sound.
    void StartEvent(VqAudio* sound, const VqSoundInfo* info, uint32_t tick);
    // Every voice, at `tick`.
    void StopAll(uint32_t tick);

    // Mixes and writes what is due: 1 the lead is written, 2 nothing plays.
    int32_t Service(VqAudioWaveOut& output);
    uint32_t MsUntilDue() const;
    bool Playing() const { return voiceCount_ > 0; }
    int32_t VoiceCount() const { return voiceCount_; }
    // A pause's length: the clock moves on by it, so it is not made up.
    void ShiftClock(uint32_t ms) { clockStart_ += ms; }
    int64_t WrittenFrames() const { return written_; }

private:
    void Discipline(const VqAudioWaveOut& output);
    int64_t FrameAt(uint32_t tick);
    int64_t AheadMs() const;
    bool Add(VqMixVoice* voice);
    void EndVoices(const VqAudio* sound, bool streams, int64_t frame);
    void MixBlock(int32_t* acc);

    VqAudioClock& clock_;
    VqMixVoice* voices_[kMaxVoices] = {};
    int32_t voiceCount_ = 0;
    uint64_t nextOrder_ = 0;
    bool clockStarted_ = false;
    uint32_t clockStart_ = 0;
    int64_t written_ = 0;  // output frames written since the clock started
    // The clock kept to a device that plays by a clock of its own: what the
    // clock says is ahead less what the device has yet to play, averaged,
    // against the same once it settled.
    int32_t gapCount_ = 0;
    double gapAverage_ = 0, gapBaseline_ = 0;
};
