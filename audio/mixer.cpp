#include "audio/mixer.h"

#include <algorithm>
#include <new>

#include "audio/audio_clock.h"
#include "audio/decoder.h"
#include "audio/wave_out.h"
#include "swf/audio.h"

// One sound being mixed: its own read position in the sound's chunks, the
// one decoded block it is reading (so what a voice holds decoded is one
// chunk's worth), and a linear resampler to the output rate. Positions are
// output frames: the voice's `pos44` counts them from the sound's start,
// which is what in and out points and envelopes are given in.
class VqMixVoice {
public:
    VqMixVoice(VqAudio* sound, bool stream, uint64_t order) : sound(sound), stream(stream), order(order) {}
    ~VqMixVoice() {
        if (block_) VqAudioBlock::Free(block_);
        delete decoder_;
        if (driver_) driver_->Release();
    }
    VqMixVoice(const VqMixVoice&) = delete;
    VqMixVoice& operator=(const VqMixVoice&) = delete;

    // Finds the decoder; 0 or why not.
    int32_t Prepare() {
        int32_t code = kAudioOk;
        driver_ = VqLookupDriver(*sound, &code);
        if (!driver_) return code == kAudioOk ? kAudioNoDecoder : code;
        channels_ = driver_->channels;
        const uint32_t rate = driver_->pcmFormat.samplesPerSec;
        // 5512 Hz stands for an eighth of 44100: stepped as that, it keeps
        // time with the other rates.
        step_ = rate == 5512 ? (1ull << 32) / 8 : (uint64_t(rate) << 32) / VqAudioMixer::kRate;
        return Reopen() ? kAudioOk : kAudioCallFailed;
    }
    // Source frames read and dropped before the first one heard.
    void SkipSource(int64_t frames) { skip_ = frames > 0 ? frames : 0; }
    void SetInfo(const VqSoundInfo* info) {
        if (!info) return;
        inPoint_ = info->hasIn ? info->inPoint : 0;
        outPoint_ = info->hasOut ? int64_t(info->outPoint) : -1;
        loopsLeft_ = info->loops > 1 ? info->loops - 1 : 0;
        points_ = info->points;
        pointCount_ = info->pointCount;
    }
    // Adds frames [from, from + n) of the output to acc; false once the
    // voice has ended.
    bool Mix(int32_t* acc, int64_t from, uint32_t n);

    VqAudio* const sound;
    const bool stream;
    const uint64_t order;
    int64_t start = 0;         // output frame of its first sample
    int64_t end = INT64_MAX;   // output frame at which it stops

private:
    bool Reopen() {
        delete decoder_;
        decoder_ = new (std::nothrow) VqAudioDecoder(driver_);
        if (!decoder_ || decoder_->Open() != kAudioOk) return false;
        if (block_) VqAudioBlock::Free(block_);
        block_ = nullptr;
        at_ = count_ = 0;
        return true;
    }
    bool Source(int32_t* frame);
    bool Restart();
    bool Prime();
    void Advance();
    void Gain(int32_t& left, int32_t& right);

    VqAudioDecoderDriver* driver_ = nullptr;
    VqAudioDecoder* decoder_ = nullptr;
    VqAudioBlock* block_ = nullptr;
    uint32_t at_ = 0, count_ = 0;  // samples read and held in the block
    int64_t skip_ = 0;
    int32_t channels_ = 1;
    bool primed_ = false, sourceEnded_ = false, ended_ = false;
    bool gaveAny_ = false;  // this pass of the sound gave a sample
    uint64_t step_ = 1ull << 32;  // source frames per output frame, 32.32
    uint64_t frac_ = 0;
    int32_t prev_[2] = {}, cur_[2] = {};
    int64_t pos44_ = 0;
    int64_t passFrames_ = 0;  // heard in this pass of a loop
    uint32_t inPoint_ = 0;
    int64_t outPoint_ = -1;
    uint32_t loopsLeft_ = 0;
    const VqSoundEnvelopePoint* points_ = nullptr;  // the frame record's
    uint8_t pointCount_ = 0;
    uint8_t point_ = 0;  // the envelope segment the position is in

public:
    VqAudioCursor cursor;
};

// The next source frame, decoding the next chunk when the block is read;
// frames to skip are dropped first.
bool VqMixVoice::Source(int32_t* frame) {
    for (;;) {
        while (at_ >= count_) {
            if (block_) VqAudioBlock::Free(block_);
            block_ = nullptr;
            at_ = count_ = 0;
            bool last = false;
            VqAudioBlock* b = nullptr;
            if (!decoder_ || !decoder_->DecodeNext(*sound, cursor, &b, &last)) return false;
            if (b) {
                block_ = b;
                count_ = b->wave.length / 2 / uint32_t(channels_) * uint32_t(channels_);
            }
        }
        if (skip_ == 0) break;
        const int64_t n = std::min<int64_t>(skip_, (count_ - at_) / uint32_t(channels_));
        skip_ -= n;
        at_ += uint32_t(n) * uint32_t(channels_);
    }
    const auto* s = reinterpret_cast<const int16_t*>(block_->Data());
    frame[0] = s[at_];
    frame[1] = channels_ == 2 ? s[at_ + 1] : frame[0];
    at_ += uint32_t(channels_);
    gaveAny_ = true;
    return true;
}

// The next loop, from the in point again; none when the loops are used up,
// when the last pass gave nothing (a sound of no samples looped 65535 times
// must not decode its data 65535 times over), or when it played far less
// than its in point passed over: each pass decodes up to the in point
// again, and that work stays within a bound of what is heard.
bool VqMixVoice::Restart() {
    if (loopsLeft_ == 0 || !gaveAny_ || int64_t(inPoint_) > 16 * passFrames_ || !Reopen()) return false;
    --loopsLeft_;
    gaveAny_ = false;
    passFrames_ = 0;
    cursor = sound->Start();
    primed_ = sourceEnded_ = false;
    frac_ = 0;
    point_ = 0;
    return true;
}

// On to the in point, the source frames before it dropped whole, then the
// two source frames around it. An in point past the sound's end leaves
// nothing to play.
bool VqMixVoice::Prime() {
    primed_ = true;
    const uint64_t into = uint64_t(inPoint_) * step_;
    skip_ += int64_t(into >> 32);
    frac_ = into & 0xFFFFFFFFull;
    if (!Source(prev_)) return false;
    if (!Source(cur_)) {
        sourceEnded_ = true;
        cur_[0] = cur_[1] = 0;
    }
    pos44_ = inPoint_;
    return true;
}

void VqMixVoice::Advance() {
    frac_ += step_;
    while (frac_ >= (1ull << 32)) {
        frac_ -= 1ull << 32;
        if (sourceEnded_) {
            if (!Restart()) ended_ = true;
            return;
        }
        prev_[0] = cur_[0];
        prev_[1] = cur_[1];
        if (!Source(cur_)) {
            sourceEnded_ = true;
            cur_[0] = cur_[1] = 0;
        }
    }
}

// The envelope's levels at the position, straight between its points and
// held before the first and after the last.
void VqMixVoice::Gain(int32_t& left, int32_t& right) {
    while (point_ + 1 < pointCount_ && points_[point_ + 1].pos44 <= pos44_) ++point_;
    const VqSoundEnvelopePoint& a = points_[point_];
    if (point_ + 1 >= pointCount_ || pos44_ <= int64_t(a.pos44)) {
        left = left * int32_t(a.left) >> 15;
        right = right * int32_t(a.right) >> 15;
        return;
    }
    const VqSoundEnvelopePoint& b = points_[point_ + 1];
    const int64_t span = int64_t(b.pos44) - a.pos44, into = pos44_ - a.pos44;
    const int64_t l = a.left + (int64_t(b.left) - a.left) * into / span;
    const int64_t r = a.right + (int64_t(b.right) - a.right) * into / span;
    left = int32_t(left * l >> 15);
    right = int32_t(right * r >> 15);
}

bool VqMixVoice::Mix(int32_t* acc, int64_t from, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        if (ended_) return false;
        const int64_t frame = from + k;
        if (frame < start) continue;
        if (frame >= end) return false;
        if (!primed_ && !Prime()) return false;
        // The out point ends a pass: the next starts at the in point.
        if (outPoint_ >= 0 && pos44_ > outPoint_ && (!Restart() || !Prime())) return false;
        const int64_t f = int64_t(frac_ >> 16);  // 16 bits of fraction
        int32_t left = int32_t(prev_[0] + ((cur_[0] - prev_[0]) * f >> 16));
        int32_t right = int32_t(prev_[1] + ((cur_[1] - prev_[1]) * f >> 16));
        if (pointCount_) Gain(left, right);
        acc[2 * k] += left;
        acc[2 * k + 1] += right;
        ++pos44_;
        ++passFrames_;
        Advance();
    }
    return !ended_;
}

// ---- the mixer ----

VqAudioMixer::VqAudioMixer(VqAudioClock& clock) : clock_(clock) {}

VqAudioMixer::~VqAudioMixer() {
    for (VqMixVoice*& v : voices_) {
        delete v;
        v = nullptr;
    }
}

int64_t VqAudioMixer::AheadMs() const {
    return written_ * 1000 / kRate - int64_t(uint32_t(clock_.TickCount() - clockStart_));
}

// The output frame at which a sound asked for at `tick` is heard. An
// output that ran dry starts its clock again now.
int64_t VqAudioMixer::FrameAt(uint32_t tick) {
    if (!clockStarted_ || (voiceCount_ == 0 && AheadMs() <= 0)) {
        clockStarted_ = true;
        clockStart_ = clock_.TickCount();
        written_ = 0;
        gapCount_ = 0;
    }
    const int64_t since = int32_t(tick - clockStart_);
    const int64_t frame = (since + kLatencyMs) * kRate / 1000;
    return frame < written_ ? written_ : frame;
}

bool VqAudioMixer::Add(VqMixVoice* voice) {
    if (voiceCount_ == kMaxVoices) {
        // A voice over by the time this one starts makes way first, then
        // the oldest event sound; a stream still to be heard never does.
        int32_t oldest = -1;
        for (int32_t i = 0; i < voiceCount_ && oldest < 0; ++i)
            if (voices_[i]->end <= voice->start) oldest = i;
        if (oldest < 0) {
            for (int32_t i = 0; i < voiceCount_; ++i)
                if (!voices_[i]->stream && (oldest < 0 || voices_[i]->order < voices_[oldest]->order)) oldest = i;
        }
        if (oldest < 0) {
            delete voice;
            return false;
        }
        delete voices_[oldest];
        voices_[oldest] = voices_[--voiceCount_];
    }
    voices_[voiceCount_++] = voice;
    return true;
}

void VqAudioMixer::EndVoices(const VqAudio* sound, bool streams, int64_t frame) {
    for (int32_t i = 0; i < voiceCount_; ++i) {
        VqMixVoice* v = voices_[i];
        if ((streams && v->stream) || (!streams && !v->stream && (!sound || v->sound == sound)))
            if (v->end > frame) v->end = frame;
    }
}

int32_t VqAudioMixer::PlayStream(VqAudio* sound, int32_t offsetMs, uint32_t tick) {
    if (!sound) return kAudioUnsupported;
    auto* voice = new (std::nothrow) VqMixVoice(sound, true, nextOrder_++);
    if (!voice) return kAudioOutOfMemory;
    const int32_t code = voice->Prepare();
    if (code != kAudioOk) {
        delete voice;
        return code;
    }
    // A failed seek leaves nothing to read: the sound stays silent. MPEG
    // frames lean on the ones before them (the bit reservoir, the overlap
    // of their transforms), so an MP3 stream entered mid-way is decoded
    // from a few frames earlier and those frames' samples are dropped.
    int64_t landed = 0, warm = 0;
    if (sound->SeekMs(offsetMs, &landed) && sound->format == kSoundMp3 && offsetMs > 0) {
        const int32_t back = offsetMs > kWarmUpMs ? offsetMs - kWarmUpMs : 0;
        if (sound->SeekMs(back, &warm))
            voice->SkipSource(landed - warm);
        else
            sound->SeekMs(offsetMs);
    }
    voice->cursor = sound->Here();
    const int64_t frame = FrameAt(tick);
    EndVoices(nullptr, true, frame);
    voice->start = frame;
    return Add(voice) ? kAudioOk : kAudioOutOfMemory;
}

void VqAudioMixer::StopStream(uint32_t tick) {
    if (voiceCount_) EndVoices(nullptr, true, FrameAt(tick));
}

void VqAudioMixer::StopAll(uint32_t tick) {
    if (!voiceCount_) return;
    const int64_t frame = FrameAt(tick);
    EndVoices(nullptr, true, frame);
    EndVoices(nullptr, false, frame);
}

void VqAudioMixer::StartEvent(VqAudio* sound, const VqSoundInfo* info, uint32_t tick) {
    if (!sound) return;
    if (info && info->stop) {
        if (voiceCount_) EndVoices(sound, false, FrameAt(tick));
        return;
    }
    if (info && info->noMultiple) {
        const int64_t frame = FrameAt(tick);
        for (int32_t i = 0; i < voiceCount_; ++i)
            if (!voices_[i]->stream && voices_[i]->sound == sound && voices_[i]->end > frame) return;
    }
    auto* voice = new (std::nothrow) VqMixVoice(sound, false, nextOrder_++);
    if (!voice) return;
    if (voice->Prepare() != kAudioOk) {
        delete voice;  // said once on stderr where no decoder exists
        return;
    }
    voice->SetInfo(info);
    voice->cursor = sound->Start();
    voice->start = FrameAt(tick);
    Add(voice);
}

void VqAudioMixer::MixBlock(int32_t* acc) {
    for (uint32_t i = 0; i < 2 * kBlockFrames; ++i) acc[i] = 0;
    for (int32_t i = 0; i < voiceCount_;) {
        if (voices_[i]->Mix(acc, written_, kBlockFrames)) {
            ++i;
            continue;
        }
        delete voices_[i];
        voices_[i] = voices_[--voiceCount_];
        voices_[voiceCount_] = nullptr;
    }
}

// A sound card plays by its own crystal, which runs a little faster or
// slower than the system's clock (tens of parts per million): over a long
// movie the difference would outgrow the lead, and the card would run dry
// or fall behind. Once the gap between what the clock and the card say is
// ahead has settled, each millisecond it moves by moves the clock by one,
// a step too small to hear in the timing of sounds.
void VqAudioMixer::Discipline(const VqAudioWaveOut& output) {
    constexpr int32_t kSettle = 128;  // services, about a second and a half
    constexpr double kSlackMs = 4;
    const int64_t queued = output.QueuedBytes();
    if (queued < 0 || !clockStarted_) return;
    const double gap = double(AheadMs()) - double(queued) * 1000.0 / (kRate * 4.0);
    gapAverage_ = gapCount_ == 0 ? gap : gapAverage_ + (gap - gapAverage_) / 64;
    if (++gapCount_ == kSettle) gapBaseline_ = gapAverage_;
    if (gapCount_ <= kSettle) return;
    gapCount_ = kSettle + 1;
    if (gapAverage_ > gapBaseline_ + kSlackMs) {
        --clockStart_;  // the card is fast: the clock is a millisecond further on
        gapAverage_ -= 1;
    } else if (gapAverage_ < gapBaseline_ - kSlackMs) {
        ++clockStart_;
        gapAverage_ += 1;
    }
}

int32_t VqAudioMixer::Service(VqAudioWaveOut& output) {
    int32_t acc[2 * kBlockFrames];
    if (voiceCount_ > 0) Discipline(output);
    // An output left behind by more than its lead (a thread that could not
    // run) goes on from now: what it missed is not made up in a burst.
    if (voiceCount_ > 0 && AheadMs() < -kLeadMs)
        written_ = int64_t(uint32_t(clock_.TickCount() - clockStart_)) * kRate / 1000;
    while (voiceCount_ > 0) {
        if (AheadMs() >= kLeadMs) return 1;
        MixBlock(acc);
        VqAudioBlock* b = VqAudioBlock::New(kBlockFrames * 4);
        if (b) {
            auto* out = reinterpret_cast<int16_t*>(b->Data());
            for (uint32_t i = 0; i < 2 * kBlockFrames; ++i)
                out[i] = int16_t(acc[i] < -32768 ? -32768 : acc[i] > 32767 ? 32767 : acc[i]);
            b->wave.length = kBlockFrames * 4;
            output.Write(b);
        }
        // A block that could not be had is lost, but time goes on.
        written_ += kBlockFrames;
    }
    return 2;
}

uint32_t VqAudioMixer::MsUntilDue() const {
    const int64_t due = AheadMs() - kLeadMs;
    return due < 1 ? 1 : uint32_t(due);
}
