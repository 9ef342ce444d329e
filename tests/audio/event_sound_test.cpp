// Event sounds through the mixer into the WAV device: where StartSound and
// button transitions put them in time, what their sound info does, and how
// many voices play at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "audio/mixer.h"
#include "audio/wave_out.h"
#include "player/button_clip.h"
#include "swf/button.h"
#include "tests/audio/sound_harness.h"
#include "tests/support/button_writer.h"

namespace {

constexpr int kFps = 12;

// 16-bit little-endian mono PCM (format 3) at a rate code: a click of
// `loud` samples at `level`, then `quiet` samples of silence.
Bytes Click(int loud, int quiet, int16_t level = 20000) {
    Bytes b;
    for (int i = 0; i < loud + quiet; ++i) {
        const int16_t v = i < loud ? level : 0;
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return b;
}

Bytes DefineSound(uint16_t id, uint8_t rateCode, const Bytes& pcm, uint8_t format = 3, bool stereo = false) {
    SwfBits b;
    b.U16(id);
    b.UB(format, 4);
    b.UB(rateCode, 2);
    b.UB(1, 1);
    b.UB(stereo ? 1 : 0, 1);
    b.U32(uint32_t(pcm.size() / (stereo ? 4 : 2)));
    b.Append(pcm);
    return b.Data();
}

struct Envelope {
    uint32_t pos44;
    uint16_t left, right;
};

struct Info {
    bool stop = false, noMultiple = false;
    int64_t in = -1, out = -1;
    int loops = -1;
    std::vector<Envelope> envelope;
    bool hasEnvelope = false;

    Info& Stop() { return stop = true, *this; }
    Info& NoMultiple() { return noMultiple = true, *this; }
    Info& In(int64_t v) { return in = v, *this; }
    Info& Out(int64_t v) { return out = v, *this; }
    Info& Loops(int n) { return loops = n, *this; }
    Info& Points(std::vector<Envelope> points) {
        hasEnvelope = true;
        envelope = std::move(points);
        return *this;
    }
};

Bytes SoundInfo(const Info& i) {
    SwfBits b;
    b.UB(0, 2);
    b.UB(i.stop, 1);
    b.UB(i.noMultiple, 1);
    b.UB(i.hasEnvelope, 1);
    b.UB(i.loops >= 0, 1);
    b.UB(i.out >= 0, 1);
    b.UB(i.in >= 0, 1);
    if (i.in >= 0) b.U32(uint32_t(i.in));
    if (i.out >= 0) b.U32(uint32_t(i.out));
    if (i.loops >= 0) b.U16(uint16_t(i.loops));
    if (i.hasEnvelope) {
        b.U8(uint8_t(i.envelope.size()));
        for (const Envelope& e : i.envelope) {
            b.U32(e.pos44);
            b.U16(e.left);
            b.U16(e.right);
        }
    }
    return b.Data();
}

Bytes StartSound(uint16_t id, const Info& info = {}) {
    SwfBits b;
    b.U16(id);
    b.Append(SoundInfo(info));
    return b.Data();
}

Bytes Movie(SwfTags& t, int frames) {
    t.End();
    return BuildSwf(SwfHeader{6, 0, 2000, 0, 2000, uint16_t(kFps << 8), uint16_t(frames)}, t);
}

// Frames, each with its own tags before its ShowFrame.
Bytes Timeline(const std::vector<SwfTags>& frames, SwfTags definitions = {}) {
    SwfTags t = definitions;
    for (const SwfTags& f : frames) t.Raw(f.Data()).ShowFrame();
    return Movie(t, int(frames.size()));
}

// The first frame from `from` on whose left or right sample is louder than
// `level`; the size when none is.
uint64_t Onset(const std::vector<int16_t>& stereo, uint64_t from, int channel = 0, int level = 1000) {
    for (uint64_t f = from; 2 * f + 1 < stereo.size(); ++f)
        if (std::abs(int(stereo[2 * f + uint64_t(channel)])) > level) return f;
    return stereo.size() / 2;
}

// The loud runs of a channel: where each starts.
std::vector<uint64_t> Onsets(const std::vector<int16_t>& stereo, int level = 1000) {
    std::vector<uint64_t> out;
    bool loud = false;
    for (uint64_t f = 0; 2 * f < stereo.size(); ++f) {
        const bool now = std::abs(int(stereo[2 * f])) > level;
        if (now && !loud) out.push_back(f);
        loud = now;
    }
    return out;
}

std::vector<int16_t> Play(SoundHarness& h, const Bytes& swf, int frames) {
    EXPECT_TRUE(h.Load(swf));
    h.player.loop = false;
    h.Tick(frames);
    return h.Finish();
}

// The WAV frame of a tick on the mixer's clock: the first write started it.
uint64_t FrameOfTick(const SoundHarness& h, uint32_t tick) { return h.HeardFrameOf(tick, h.writes); }

}  // namespace

// Two sounds started a known time apart, at two rates, are heard that far
// apart to the millisecond, the first at the latency after its frame.
TEST(EventSounds, HeardAtTheDistanceTheyWereStarted) {
    struct Case {
        int secondFrame;
        uint8_t rateA, rateB;
    } cases[] = {{1, 3, 1}, {6, 2, 0}, {7, 1, 3}, {30, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("second sound in frame " + std::to_string(c.secondFrame));
        std::vector<SwfTags> frames(size_t(c.secondFrame + 6));
        frames[0].Tag(15, StartSound(1));
        frames[size_t(c.secondFrame)].Tag(15, StartSound(2));
        SwfTags defs;
        defs.Tag(14, DefineSound(1, c.rateA, Click(40, 200)), true);
        defs.Tag(14, DefineSound(2, c.rateB, Click(40, 200, -20000)), true);
        SoundHarness h("events");
        const std::vector<int16_t> heard = Play(h, Timeline(frames, defs), int(frames.size()));
        ASSERT_FALSE(h.writes.empty());
        const uint64_t first = Onset(heard, 0);
        EXPECT_EQ(first, FrameOfTick(h, h.TickOfFrame(0)));
        uint64_t second = first + 1;
        while (2 * second < heard.size() && heard[2 * second] > -1000) ++second;
        const double apart = double(second - first) / 44.1;
        EXPECT_NEAR(apart, double(h.TickOfFrame(c.secondFrame) - h.TickOfFrame(0)), 1.0);
    }
}

TEST(EventSounds, SoundInfoShapesWhatIsHeard) {
    // 11025 Hz: a click of 20 samples (80 frames at 44100 Hz) every 1000.
    const Bytes click = Click(20, 980);
    struct Case {
        const char* what;
        Info info;
        std::vector<uint64_t> onsets;  // at 44100 Hz from the first
        int16_t left, right;           // the first click's level on each side
    } cases[] = {
        {"once", Info(), {0}, 20000, 20000},
        {"three loops", Info().Loops(3), {0, 4000, 8000}, 20000, 20000},
        {"an in point past the click plays the silence", Info().In(400), {}, 0, 0},
        {"an out point cuts the loops short", Info().Out(200).Loops(3), {0, 201, 402}, 20000, 20000},
        {"an envelope of the left side only", Info().Points({{0, 32768, 0}}), {0}, 20000, 0},
        {"an envelope at half level, given out of order",
         Info().Points({{9000, 0, 0}, {0, 16384, 16384}, {4000, 16384, 16384}}), {0}, 10000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SwfTags> frames(24);
        frames[0].Tag(15, StartSound(1, c.info));
        SwfTags defs;
        defs.Tag(14, DefineSound(1, 1, click), true);
        SoundHarness h("info");
        const std::vector<int16_t> heard = Play(h, Timeline(frames, defs), 24);
        const uint64_t start = FrameOfTick(h, h.TickOfFrame(0));
        std::vector<uint64_t> onsets;
        for (uint64_t f : Onsets(heard, 500)) onsets.push_back(f - start);
        EXPECT_EQ(onsets, c.onsets);
        if (c.onsets.empty()) continue;
        EXPECT_NEAR(heard[2 * (start + 20)], c.left, 2);
        EXPECT_NEAR(heard[2 * (start + 20) + 1], c.right, 2);
    }
}

TEST(EventSounds, NoMultipleAndStop) {
    // A second of a steady 22050 Hz level, started in frames 0 and 3.
    const Bytes tone = Click(22050, 0, 8000);
    struct Case {
        const char* what;
        Info second;
        int16_t peakAfter;  // the loudest sample after the second start has been heard
    } cases[] = {
        {"two voices add up", Info(), 16000},
        {"no-multiple starts nothing while it plays", Info().NoMultiple(), 8000},
        {"the stop flag ends it", Info().Stop(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SwfTags> frames(24);
        frames[0].Tag(15, StartSound(1));
        frames[3].Tag(15, StartSound(1, c.second));
        SwfTags defs;
        defs.Tag(14, DefineSound(1, 2, tone), true);
        SoundHarness h("multiple");
        const std::vector<int16_t> heard = Play(h, Timeline(frames, defs), 24);
        const uint64_t from = FrameOfTick(h, h.TickOfFrame(3)), to = FrameOfTick(h, h.TickOfFrame(0)) + 44100;
        int peak = 0;
        for (uint64_t f = from; f < to; ++f) peak = std::max(peak, std::abs(int(heard[2 * f])));
        EXPECT_NEAR(peak, c.peakAfter, c.peakAfter / 20 + 1);
        EXPECT_GT(std::abs(int(heard[2 * (from - 1)])) + std::abs(int(heard[2 * (from - 2)])), 0);
    }
}

// DefineButtonSound: each of the four transitions plays its own sound.
TEST(EventSounds, ButtonTransitionsPlayTheirSounds) {
    SwfTags defs;
    SwfBits square;
    square.U16(1);
    square.Rect(0, 2000, 0, 2000);
    square.Append({0, 0, 0, 0});  // no styles, no records: only a character
    defs.Tag(2, square.Data());
    defs.Tag(34, DefineButton2Body(10, false, {{0x0F, 1, 1}}, {}));
    const int16_t levels[4] = {4000, 8000, 12000, 16000};
    for (uint16_t i = 0; i < 4; ++i) defs.Tag(14, DefineSound(uint16_t(20 + i), 3, Click(40, 1000, levels[i])), true);
    SwfBits sounds;
    sounds.U16(10);
    for (uint16_t i = 0; i < 4; ++i) {
        sounds.U16(uint16_t(20 + i));
        sounds.Append(SoundInfo({}));
    }
    defs.Tag(17, sounds.Data());
    defs.PlaceObject2(1, 10, 0, 0);
    std::vector<SwfTags> frames(1);
    SoundHarness h("button");
    ASSERT_TRUE(h.Load(Timeline(frames, defs)));
    h.Tick(1);
    VqDListObject* o = h.player.rootClip->displayList.At(1);
    ASSERT_TRUE(o && o->clip && o->clip->isButton);
    auto* button = static_cast<VqButtonClip*>(o->clip);
    // Over-up to idle, idle to over-up, over-up to over-down, over-down to
    // over-up: levels 1 to 4; the transitions, a quarter second apart.
    const uint16_t order[4] = {kButtonIdleToOverUp, kButtonOverUpToOverDown, kButtonOverDownToOverUp,
                               kButtonOverUpToIdle};
    const int16_t expected[4] = {8000, 12000, 16000, 4000};
    std::vector<uint32_t> ticks;
    for (uint16_t e : order) {
        h.clock.Advance(250);
        ticks.push_back(h.clock.TickCount());
        button->FireEvent(e, h.player.actionVM);
        h.clock.Settle();
    }
    h.clock.Advance(500);
    const std::vector<int16_t> heard = h.Finish();
    ASSERT_FALSE(h.writes.empty());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const uint64_t at = FrameOfTick(h, ticks[size_t(i)]);
        EXPECT_EQ(Onset(heard, at - 10), at);
        EXPECT_EQ(heard[2 * (at + 5)], expected[i]);
    }
}

// More sounds than voices: a 33rd ends the oldest, and ten thousand
// started in one frame take bounded time and leave the movie playing.
TEST(EventSounds, VoicesAreBounded) {
    struct Case {
        int count;
    } cases[] = {{33}, {10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " sounds in one frame");
        SwfTags defs;
        // A long quiet tone, so that every voice still plays at the end.
        defs.Tag(14, DefineSound(1, 3, Click(44100 * 3, 0, 100)), true);
        std::vector<SwfTags> frames(12);
        for (int i = 0; i < c.count; ++i) frames[1].Tag(15, StartSound(1));
        SoundHarness h("voices");
        ASSERT_TRUE(h.Load(Timeline(frames, defs)));
        h.player.loop = false;
        const auto began = std::chrono::steady_clock::now();
        h.Tick(12);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(h.player.CurrentFrame(), 12) << "the movie played on";
        EXPECT_EQ(h.player.audioManager->VoiceCount(), VqAudioMixer::kMaxVoices);
        const std::vector<int16_t> heard = h.Finish();
        // 32 voices of 100 add to 3200, never more.
        const uint64_t at = FrameOfTick(h, h.TickOfFrame(5));
        ASSERT_LT(2 * at, heard.size());
        EXPECT_EQ(heard[2 * at], 3200);
    }
}

namespace {

// Counts the blocks written to it and hands each back at once.
class CountingDevice : public VqWaveDevice {
public:
    int32_t Open(const VqPcmFormat&) override { return kWaveOk; }
    bool IsOpen() const override { return true; }
    int32_t Write(VqWaveBuffer* b) override {
        ++writes;
        Done(b);
        return kWaveOk;
    }
    int32_t Reset() override { return kWaveOk; }
    int32_t Pause() override { return kWaveOk; }
    int32_t Restart() override { return kWaveOk; }
    int32_t Close() override { return kWaveOk; }
    int writes = 0;
};

}  // namespace

// A mixer whose thread could not run for a second writes on from now, its
// lead's worth, rather than the whole second at once.
TEST(EventSounds, AnOutputLeftBehindGoesOnFromNow) {
    SwfTags defs;
    defs.Tag(14, DefineSound(1, 3, Click(44100 * 5, 0, 100)), true);
    std::vector<SwfTags> frames(1);
    SoundHarness h("behind");
    ASSERT_TRUE(h.Load(Timeline(frames, defs)));
    VqSteppedAudioClock clock;
    VqAudioManager owner(nullptr, nullptr, &clock);
    auto* device = new CountingDevice;
    VqAudioWaveOut output(owner, device);
    ASSERT_EQ(output.Open(VqAudioMixer::Format()), kWaveOk);
    VqAudioMixer mixer(clock);
    mixer.StartEvent(static_cast<VqAudio*>(h.player.dictionary.GetChar(1)), nullptr, clock.TickCount());
    EXPECT_EQ(mixer.Service(output), 1);
    const int first = device->writes;
    EXPECT_GE(first * int(VqAudioMixer::kBlockFrames), int(VqAudioMixer::kLeadMs * 441 / 10));
    clock.Advance(1000);  // no thread waits on this clock: time jumps
    EXPECT_EQ(mixer.Service(output), 1);
    EXPECT_LE(device->writes - first, first + 1) << "a lead's worth, not a second's";
    EXPECT_EQ(mixer.VoiceCount(), 1);
}

namespace {

// A card that plays by a crystal of its own, `speed` times the clock's:
// what it has yet to play runs down at that rate while it has any.
class DriftingDevice : public VqWaveDevice {
public:
    DriftingDevice(const VqClock& clock, double speed) : clock_(clock), speed_(speed) {}
    int32_t Open(const VqPcmFormat&) override {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        last_ = clock_.TickCount();
        return kWaveOk;
    }
    bool IsOpen() const override { return open_; }
    int32_t Write(VqWaveBuffer* b) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            Play();
            if (writes_++ > 200) lowest_ = std::min(lowest_, queued_);  // once settled
            highest_ = std::max(highest_, queued_);
            queued_ += b->length;
        }
        Done(b);
        return kWaveOk;
    }
    int64_t QueuedBytes() const override {
        std::lock_guard<std::mutex> guard(lock_);
        const_cast<DriftingDevice*>(this)->Play();
        return queued_;
    }
    int32_t Reset() override { return kWaveOk; }
    int32_t Pause() override { return kWaveOk; }
    int32_t Restart() override { return kWaveOk; }
    int32_t Close() override { return kWaveOk; }

    double LowestMs() const { return lowest_ / 4 / 44.1; }
    double HighestMs() const { return highest_ / 4 / 44.1; }

private:
    void Play() {
        const uint32_t now = clock_.TickCount();
        played_ += double(uint32_t(now - last_)) * 44.1 * 4 * speed_;
        last_ = now;
        const auto whole = int64_t(played_);
        played_ -= double(whole);
        queued_ = std::max<int64_t>(0, queued_ - whole);
    }
    const VqClock& clock_;
    const double speed_;
    mutable std::mutex lock_;
    bool open_ = false;
    uint32_t last_ = 0;
    double played_ = 0;
    int64_t queued_ = 0, writes_ = 0;
    int64_t lowest_ = INT64_MAX, highest_ = 0;
};

}  // namespace

// Over a minute on a card half a percent fast or slow, the mixer keeps to
// the card: what the card holds stays near the lead, never running out.
TEST(EventSounds, TheClockKeepsToACardsOwnPace) {
    for (double speed : {1.005, 0.995}) {
        SCOPED_TRACE(speed);
        SwfTags defs;
        defs.Tag(14, DefineSound(1, 1, Click(11025, 0, 100)), true);  // a second, looped
        std::vector<SwfTags> frames(1);
        frames[0].Tag(15, StartSound(1, Info().Loops(100)));
        SoundHarness h("drift");
        auto* device = new DriftingDevice(h.clock, speed);
        ASSERT_TRUE(h.Load(Timeline(frames, defs), device));
        h.player.loop = false;
        h.Tick(1);
        h.clock.Advance(60000);
        EXPECT_GT(device->LowestMs(), 10.0) << "the card ran dry";
        EXPECT_LT(device->HighestMs(), double(VqAudioMixer::kLeadMs) + 40.0) << "the card fell behind";
        h.Finish();
    }
}
