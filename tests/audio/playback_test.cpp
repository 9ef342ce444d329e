// Sound played by a player on a stepped clock into the WAV device: when it
// starts, where it resumes after a seek, how a loop restarts it, and what
// the movie does when the sound cannot play.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/audio/sound_harness.h"

namespace {

const LameSound& Sound22k() {
    static const LameSound sound = LameEncode(22050, 1, 6.0, 48);
    return sound;
}

std::vector<int16_t> Decoded22k() {
    static const std::vector<int16_t> pcm = [] {
        // The whole sound as the player decodes it from its first frame.
        SoundHarness h("decoded22k");
        EXPECT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12, 0, 0, 40)));
        h.Tick(int(h.player.FrameCount()) - 1);
        return h.Finish();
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

TEST_F(Playback, FirstSampleWithinOneFrameOfTheStartRecord) {
    // The stream's first block is in frame 4 (index 3).
    SoundHarness h("first");
    ASSERT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12, 3)));
    h.Tick(3);
    EXPECT_EQ(h.wav->Writes().size(), 0u) << "silent before the start record";
    h.Tick(1);
    const auto writes = h.wav->Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_LE(writes[0].tick - h.TickOfFrame(3), uint32_t(h.Period()));
    // Heard from that moment: 22050 samples a second after the file's start.
    EXPECT_NEAR(double(writes[0].heardFrame), double(writes[0].tick - h.origin) * 22.05, 1.0);
    // The lead: about two seconds are written ahead, not more.
    uint64_t written = 0;
    for (const auto& w : writes) written += w.bytes;
    EXPECT_GE(written / 2, 2u * 22050u);
    EXPECT_LE(written / 2, 2u * 22050u + 22050u / 2);
}

TEST_F(Playback, SeekResumesAtTheMpegFrameOfThatTime) {
    const std::vector<int16_t> whole = Decoded22k();
    ASSERT_GT(whole.size(), 22050u * 5);
    struct Case {
        int playFrames, seekTo;
    } cases[] = {{10, 36}, {40, 24}, {5, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seek to frame " + std::to_string(c.seekTo));
        SoundHarness h("seek");
        ASSERT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12)));
        h.Tick(c.playFrames);
        const size_t before = h.wav->Writes().size();
        h.player.rootClip->Seek(uint32_t(c.seekTo));
        h.Tick(24);
        const std::vector<int16_t> heard = h.Finish();
        ASSERT_GT(h.writes.size(), before);
        // The first block after the seek, found in the whole decode: past
        // its first MPEG frame (decoded without the frames before it), a
        // window of what was heard is matched against the whole sound.
        const long resumed = long(h.writes[before].heardFrame);
        const long frameTime = long(double(c.seekTo) / 12.0 * 22050.0 + 0.5);
        const size_t at = size_t(resumed) + 3000;
        long lag = 0;
        double best = -2;
        for (long l = frameTime - resumed - 3000; l <= frameTime - resumed + 3000; ++l) {
            const double v = Correlation(heard, whole, l, at, 2048);
            if (v > best) {
                best = v;
                lag = l;
            }
        }
        // The sample of the whole sound that the resumed block starts with:
        // the MPEG frame (576 samples here) in which the frame's time falls,
        // or the one after it, as the walk stops at a frame start at or
        // after the time.
        const long resumedAt = resumed + lag;
        EXPECT_GE(resumedAt, frameTime - 576);
        EXPECT_LE(resumedAt, frameTime + 576);
        EXPECT_EQ((resumedAt % 576 + 576) % 576, 0) << "on a frame boundary";
        EXPECT_GT(Correlation(heard, whole, lag, at, 4096), 0.97) << "resumed at " << resumedAt << " for " << frameTime;
    }
}

TEST_F(Playback, LoopingMovieRestartsItsSoundWithoutAGap) {
    SoundHarness h("loop");
    ASSERT_TRUE(h.Load(LameStreamMovie(Sound22k(), 22050, 1, 12)));
    const int frames = h.player.FrameCount();
    h.Tick(2 * frames + 12);  // two wraps
    const std::vector<int16_t> heard = h.Finish();
    // A block heard the moment it was written starts the sound afresh.
    std::vector<uint64_t> starts;
    for (size_t i = 1; i < h.writes.size(); ++i)
        if (h.writes[i].heardFrame == uint64_t(h.writes[i].tick - h.origin) * 22050 / 1000)
            starts.push_back(h.writes[i].heardFrame);
    ASSERT_EQ(starts.size(), 2u) << "the sound starts again at each wrap";
    EXPECT_EQ(starts[0], uint64_t(h.TickOfFrame(frames) - h.origin) * 22050 / 1000);
    // The sound ends inside the last frame; what is left of that frame is
    // all the silence there is, less than an MP3 frame at each wrap.
    EXPECT_LE(h.gapFrames, 2u * 576u);
    // The second pass sounds like the first.
    const size_t second = size_t(starts[0]);
    EXPECT_GT(Correlation(heard, heard, long(second), 4000, 8192), 0.99);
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
    // After the pause the player writes on from where it was, about half a
    // second more than its two-second lead.
    uint64_t bytes = 0;
    for (const auto& w : h.wav->Writes()) bytes += w.bytes;
    const uint64_t sinceRestart = bytes - [&] {
        uint64_t b = 0;
        for (size_t i = 0; i < writesBefore; ++i) b += writes[i].bytes;
        return b;
    }();
    EXPECT_NEAR(double(sinceRestart) / 2 / 22050, 2.5, 0.3);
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
