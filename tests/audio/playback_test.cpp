// Sound played by a player on a stepped clock into the WAV device: when it
// starts, where it resumes after a seek, how a loop restarts it, and what
// the movie does when the sound cannot play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "audio/mixer.h"
#include "tests/audio/sound_harness.h"

namespace {

const LameSound& Sound22k() {
    static const LameSound sound = LameEncode(22050, 1, 6.0, 48);
    return sound;
}

// The whole stream as the decoder gives it from its first frame.
std::vector<int16_t> Decoded22k() {
    static const std::vector<int16_t> pcm = [] {
        SoundHarness h("decoded22k");
        EXPECT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12)));
        VqAudio* sound = h.player.rootClip->movie->streams[0];
        return DecodeAll(*sound);
    }();
    return pcm;
}

}  // namespace

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("lame")) GTEST_SKIP() << "lame is not installed";
        ASSERT_GT(Sound22k().frameStarts.size(), 100u);
    }
};

TEST_F(Playback, StreamHeardAtTheLatencyAfterItsStartRecordSampleForSample) {
    // The stream's first block is in frame 4 (index 3).
    SoundHarness h("first");
    ASSERT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12, 3)));
    h.Tick(3);
    EXPECT_EQ(h.wav->Writes().size(), 0u) << "silent before the start record";
    h.Tick(1);
    const auto writes = h.wav->Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_LE(writes[0].tick - h.TickOfFrame(3), uint32_t(h.Period()));
    // Heard from that moment: 44100 frames a second after the file's start.
    EXPECT_NEAR(double(writes[0].heardFrame), double(writes[0].tick - h.origin) * 44.1, 1.0);
    // The lead: a block or so past the clock, not more.
    uint64_t written = 0;
    for (const auto& w : writes) written += w.bytes;
    const double aheadMs = double(written) / 4 / 44.1 - double(h.clock.TickCount() - writes[0].tick);
    EXPECT_GE(aheadMs, double(VqAudioMixer::kLeadMs));
    EXPECT_LE(aheadMs, double(VqAudioMixer::kLeadMs) + 10.0 + 1.0);
    h.Tick(30);
    const uint64_t start = h.HeardFrameOf(writes[0].tick, writes);
    const std::vector<int16_t> heard = h.Finish();
    // Silence until the latency has passed, then the decoded stream itself.
    for (uint64_t f = 0; f < start && 2 * f < heard.size(); ++f) ASSERT_EQ(heard[2 * f], 0) << "frame " << f;
    const std::vector<int16_t> ours = LeftEvery(heard, start, 2);
    const std::vector<int16_t>& whole = Decoded22k();
    ASSERT_GT(ours.size(), 22050u);
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 22050, whole.begin()));
}

TEST_F(Playback, SeekResumesAtTheMpegFrameOfThatTime) {
    const std::vector<int16_t>& whole = Decoded22k();
    ASSERT_GT(whole.size(), 22050u * 5);
    struct Case {
        int playFrames, seekTo;
    } cases[] = {{10, 36}, {40, 24}, {5, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seek to frame " + std::to_string(c.seekTo));
        SoundHarness h("seek");
        ASSERT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12)));
        h.Tick(c.playFrames);
        const uint32_t seekTick = h.clock.TickCount();
        h.player.rootClip->Seek(uint32_t(c.seekTo));
        h.Tick(24);
        const std::vector<int16_t> heard = h.Finish();
        // The new stream is heard at the latency after the seek; past its
        // first MPEG frame (decoded without the frames before it), it is
        // matched against the whole sound.
        const std::vector<int16_t> resumed = LeftEvery(heard, h.HeardFrameOf(seekTick, h.writes), 2);
        const long frameTime = long(double(c.seekTo) / 12.0 * 22050.0 + 0.5);
        long lag = 0;
        double best = -2;
        for (long l = frameTime - 3000; l <= frameTime + 3000; ++l) {
            const double v = Correlation(resumed, whole, l, 3000, 2048);
            if (v > best) {
                best = v;
                lag = l;
            }
        }
        // The sample of the whole sound that the resumed stream starts with:
        // the MPEG frame (576 samples here) in which the frame's time falls,
        // or the one after it, as the walk stops at a frame start at or
        // after the time.
        EXPECT_GE(lag, frameTime - 576);
        EXPECT_LE(lag, frameTime + 576);
        EXPECT_EQ((lag % 576 + 576) % 576, 0) << "on a frame boundary";
        EXPECT_GT(Correlation(resumed, whole, lag, 3000, 4096), 0.97) << "resumed at " << lag << " for " << frameTime;
        // Decoded from frames before it, the stream is whole from its
        // first sample on: the same samples as decoded from the start, but
        // for the rounding of a few in thousands that the decoder's warmed
        // filters differ in.
        ASSERT_GT(resumed.size(), 22050u);
        ASSERT_GT(whole.size(), size_t(lag) + 22050);
        int worst = 0, differ = 0;
        for (size_t i = 0; i < 22050; ++i) {
            const int d = std::abs(int(resumed[i]) - int(whole[i + size_t(lag)]));
            worst = std::max(worst, d);
            differ += d != 0;
        }
        EXPECT_LE(worst, 1);
        EXPECT_LE(differ, 22);
    }
}

TEST_F(Playback, LoopingMovieRestartsItsSoundWithoutAGap) {
    SoundHarness h("loop");
    ASSERT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12)));
    const int frames = h.player.FrameCount();
    h.Tick(2 * frames + 12);  // two wraps
    const std::vector<int16_t> heard = h.Finish();
    ASSERT_FALSE(h.writes.empty());
    const std::vector<int16_t>& whole = Decoded22k();
    // Each pass is heard at the latency after the frame that wraps, the
    // stream again sample for sample.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const uint64_t start = h.HeardFrameOf(h.TickOfFrame(pass * frames), h.writes);
        const std::vector<int16_t> ours = LeftEvery(heard, start, 2);
        ASSERT_GT(ours.size(), 18000u);  // the last pass is heard for a second
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 18000, whole.begin()));
    }
    // The sound ends inside the last frame; what is left of that frame is
    // all the silence there is, less than an MP3 frame (576 samples at
    // 22050 Hz) beyond the quiet the encoder put at either end.
    size_t quiet = 0, longest = 0;
    const uint64_t from = h.HeardFrameOf(h.TickOfFrame(0), h.writes) + 44100;
    const uint64_t to = h.HeardFrameOf(h.TickOfFrame(2 * frames), h.writes) + 44100;
    for (uint64_t f = from; f < to && 2 * f < heard.size(); ++f) {
        quiet = heard[2 * f] > -8 && heard[2 * f] < 8 ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    size_t edges = 0;  // the decoded sound's own quiet at its end and start
    for (size_t i = whole.size(); i > 0 && whole[i - 1] > -8 && whole[i - 1] < 8; --i) ++edges;
    for (size_t i = 0; i < whole.size() && whole[i] > -8 && whole[i] < 8; ++i) ++edges;
    EXPECT_LE(longest, 2 * (edges + 576));
}

namespace {

class RefusingDevice : public VqWaveDevice {
public:
    int32_t Open(const VqPcmFormat&) override { return kWaveOpenFailed; }
    bool IsOpen() const override { return false; }
    int32_t Write(VqWaveBuffer*) override { return kWaveCallFailed; }
    int32_t Reset() override { return kWaveOk; }
    int32_t Pause() override { return kWaveOk; }
    int32_t Restart() override { return kWaveOk; }
    int32_t Close() override { return kWaveOk; }
};

LameSound Truncated(const LameSound& s) {
    LameSound t = s;
    const size_t cut = t.frameStarts.size() / 2;
    t.mp3.resize(t.frameStarts[cut] + 37);  // ends inside a frame
    t.frameStarts.resize(cut + 1);
    return t;
}

LameSound Garbage(const LameSound& s) {
    LameSound g = s;
    uint32_t x = 99;
    for (uint8_t& b : g.mp3) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 23);
    }
    return g;
}

}  // namespace

TEST_F(Playback, FaultsLeaveTheMoviePlayingSilentlyWhereItMust) {
    const LameSound& good = Sound22k();
    struct Case {
        const char* what;
        Bytes movie;
        int32_t result;  // of the play the start record asked for; -1 none
        bool heard;
        bool refuseOpen = false, disconnect = false;
    } cases[] = {
        {"a truncated MP3 block", LameStreamMovie(Truncated(good), 22050, 1, 12), kAudioOk, true},
        {"blocks of garbage", LameStreamMovie(Garbage(good), 22050, 1, 12), kAudioOk, false},
        {"a format no version defines", LameStreamMovie(good, 22050, 1, 12, 0, 0, 0, 9), kAudioUnsupported, false},
        {"a 5500 Hz stream", LameStreamMovie(good, 5500, 1, 12), kAudioNoDecoder, false},
        {"a stream head with no blocks", BuildSwf(SwfHeader{6, 0, 2000, 0, 2000, 12 << 8, 3},
                                                  SwfTags().Tag(18, {0x0A, 0x2A, 0x00, 0x10}).ShowFrame().ShowFrame().ShowFrame().End()),
         -1, false},
        {"a device that fails to open", LameStreamMovie(good, 22050, 1, 12), kAudioDeviceFailed, false, true},
        {"the device going away while playing", LameStreamMovie(good, 22050, 1, 12), kAudioOk, true, false, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundHarness h("fault");
        ASSERT_TRUE(h.Load(c.movie, c.refuseOpen ? new RefusingDevice : nullptr));
        const int frames = std::min<int>(h.player.FrameCount(), 36);
        h.Tick(frames / 2);
        if (c.disconnect) h.wav->Disconnect();
        h.Tick(frames - frames / 2);
        EXPECT_EQ(h.player.CurrentFrame(), frames) << "the movie played on";
        EXPECT_EQ(h.player.audioManager->LastPlayResult(), c.result);
        const std::vector<int16_t> heard = h.Finish();
        bool sound = false;
        for (int16_t v : heard) sound |= v > 2000 || v < -2000;
        if (c.result != kAudioOk) {
            EXPECT_FALSE(sound);
        }
        if (c.heard) {
            EXPECT_TRUE(sound);
        }
    }
}

TEST_F(Playback, StopAndPauseWriteNothingAndGoOnWhereTheyWere) {
    SoundHarness h("reuse");
    ASSERT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12)));
    h.Tick(6);
    VqMovieClip& root = *h.player.rootClip;
    root.SetPlaying(false);  // pause: the sound stops
    h.clock.Advance(3000);
    const size_t writesBefore = h.wav->Writes().size();
    h.clock.Advance(3000);
    EXPECT_EQ(h.wav->Writes().size(), writesBefore) << "nothing is written while stopped";
    root.SetPlaying(true);  // the same sound again, at the time of the frame
    h.clock.Settle();
    const auto writes = h.wav->Writes();
    ASSERT_GT(writes.size(), writesBefore);
    EXPECT_EQ(writes[writesBefore].tick, h.clock.TickCount());
    // The manager's own pause and resume shift the player's clock.
    VqAudioManager& audio = *h.player.audioManager;
    audio.Pause();
    h.clock.Settle();
    const size_t paused = h.wav->Writes().size();
    h.clock.Advance(3000);
    EXPECT_EQ(h.wav->Writes().size(), paused);
    audio.Resume();
    h.clock.Settle();
    h.clock.Advance(500);
    // After the pause the mixer writes on from where it was: the half
    // second since, and its lead, within a block.
    uint64_t bytes = 0;
    for (const auto& w : h.wav->Writes()) bytes += w.bytes;
    const uint64_t sinceRestart = bytes - [&] {
        uint64_t b = 0;
        for (size_t i = 0; i < writesBefore; ++i) b += writes[i].bytes;
        return b;
    }();
    EXPECT_NEAR(double(sinceRestart) / 4 / 44100, 0.5 + VqAudioMixer::kLeadMs / 1000.0, 0.011);
    // A new sound while the device is paused is heard all the same.
    audio.Pause();
    h.clock.Settle();
    root.SetPlaying(false);
    root.SetPlaying(true);
    h.clock.Advance(1000);
    const std::vector<int16_t> heard = h.Finish();
    ASSERT_GT(heard.size(), 22050u / 2);
    bool loud = false;
    for (size_t i = heard.size() - 22050 / 2; i < heard.size(); ++i) loud |= heard[i] > 2000 || heard[i] < -2000;
    EXPECT_TRUE(loud);
}

// Stream sound of every format goes through the mixer as it decodes: at a
// rate that divides 44100 Hz, every (44100 / rate)-th output frame is the
// stream's own left sample.
TEST(StreamFormats, HeardAsDecoded) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* codec;
        int rate, channels;
    } cases[] = {{"adpcm_swf", 22050, 1}, {"adpcm_swf", 11025, 2}, {"pcm_s16le", 44100, 2},
                 {"pcm_u8", 11025, 1},    {"nellymoser", 22050, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate));
        const FlvSound flv = FfmpegFlvSound(c.codec, c.rate, c.channels, 4.0);
        std::remove(flv.path.c_str());
        ASSERT_FALSE(flv.packets.empty());
        SoundHarness h("formats");
        ASSERT_TRUE(h.Load(FlvStreamMovie(flv, 12)));
        const std::vector<int16_t> decoded = DecodeAll(*h.player.rootClip->movie->streams[0]);
        // A block per frame may hold more than a frame's time: the movie
        // would loop back to its start record before its stream ends.
        const int frames = h.player.FrameCount();
        h.Tick(frames);
        ASSERT_FALSE(h.wav->Writes().empty());
        const std::vector<int16_t> heard = h.Finish();
        const std::vector<int16_t> ours = LeftEvery(heard, h.HeardFrameOf(h.TickOfFrame(0), h.writes),
                                                    uint64_t(44100 / c.rate));
        // What is heard before the file ends, the latency after the movie.
        const double seconds = double(frames - 1) / 12 - double(VqAudioManager::LatencyMs()) / 1000;
        const size_t n = std::min<size_t>(size_t(c.rate * seconds), decoded.size() / size_t(c.channels));
        EXPECT_GT(n, size_t(c.rate) / 4);
        ASSERT_GE(ours.size(), n);
        size_t same = 0;
        for (size_t i = 0; i < n; ++i) same += ours[i] == decoded[i * size_t(c.channels)];
        EXPECT_EQ(same, n);
    }
}
