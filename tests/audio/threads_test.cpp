// The audio thread against the window's thread on the real clock: many
// plays, seeks, pauses and stops with finished blocks handed back through a
// window, and the sound card's path through SDL's disk driver. Built again
// with ThreadSanitizer, which must find nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "tests/audio/sound_harness.h"

namespace {

// Finished blocks posted from the device's thread and handed back on the
// test's thread, as the player window does with its event queue.
class PostingWindow : public VqAudioWindow {
public:
    void PostAudioBufferDone(VqAudioBlock* block, uint64_t serial) override {
        std::lock_guard<std::mutex> guard(lock_);
        posted_.push_back({block, serial});
    }
    void Deliver(VqPlayer& player) {
        std::vector<Posted> batch;
        {
            std::lock_guard<std::mutex> guard(lock_);
            batch.swap(posted_);
        }
        for (const Posted& p : batch) player.ReleaseAudioBuffer(p.block, p.serial);
    }

private:
    struct Posted {
        VqAudioBlock* block;
        uint64_t serial;
    };
    std::mutex lock_;
    std::vector<Posted> posted_;
};

}  // namespace

TEST(Threads, ThousandCyclesOfPlaySeekPauseAndStop) {
    if (!HaveTool("lame")) GTEST_SKIP() << "lame is not installed";
    const LameSound sound = LameEncode(22050, 2, 4.0, 64);
    const Bytes swf = LameStreamMovie(sound, 22050, 2, 12);
    const std::string wavPath = TempPath("cycles.wav");
    PostingWindow window;
    {
        VqPlayer player;
        player.loop = true;
        ASSERT_TRUE(player.Init());
        MemoryStream stream(swf);
        VqSwfReader reader;
        ASSERT_TRUE(reader.LoadMovie(stream, player));
        ASSERT_TRUE(player.InitAudio(&window, VqNewWavFileDevice(wavPath.c_str(), VqSystemAudioClock())));
        VqMovieClip& root = *player.rootClip;
        const uint32_t frames = player.FrameCount();
        uint32_t x = 1;
        for (int cycle = 0; cycle < 1000; ++cycle) {
            x = x * 1664525u + 1013904223u;
            switch (x >> 29) {
                case 0: root.SetPlaying(false); root.SetPlaying(true); break;  // play from here
                case 1: root.Seek((x >> 8) % frames); break;
                case 2: player.audioManager->Pause(); break;
                case 3: player.audioManager->Resume(); break;
                case 4: root.SetPlaying(false); root.Rewind(); break;          // stop
                default: player.Tick(nullptr, -1, -1, false, false); break;
            }
            window.Deliver(player);
        }
        EXPECT_TRUE(player.audioManager->Running());
    }  // the player ends its audio thread, which hands back every block
    std::remove(wavPath.c_str());
}

TEST(Threads, SoundCardPathThroughSdlsDiskDriver) {
    if (!HaveTool("lame")) GTEST_SKIP() << "lame is not installed";
    const std::string out = TempPath("sdl_disk.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    // At the driver's own pace, one buffer's time per buffer: played at
    // once, the device would run dry between the mixer's short refills.
    unsetenv("SDL_DISKAUDIODELAY");
    const LameSound sound = LameEncode(22050, 1, 2.0, 48);
    std::vector<int16_t> decoded;
    {
        SoundHarness h("sdl_ref");
        ASSERT_TRUE(h.Load(LameStreamMovie(sound, 22050, 1, 12)));
        h.Tick(24);
        decoded = h.Finish();
    }
    PostingWindow window;
    {
        VqPlayer player;
        player.loop = true;
        ASSERT_TRUE(player.Init());
        const Bytes swf = LameStreamMovie(sound, 22050, 1, 12);
        MemoryStream stream(swf);
        VqSwfReader reader;
        ASSERT_TRUE(reader.LoadMovie(stream, player));
        ASSERT_TRUE(player.InitAudio(&window, VqNewSdlWaveDevice()));
        player.Tick(nullptr, -1, -1, false, false);  // the start record: the mixer writes its lead
        EXPECT_EQ(player.audioManager->LastPlayResult(), kAudioOk);
        for (int i = 0; i < 100; ++i) {
            usleep(5000);
            window.Deliver(player);
        }
    }
    const Bytes raw = ReadFileBytes(out);
    std::remove(out.c_str());
    std::vector<int16_t> played(raw.size() / 2);
    for (size_t i = 0; i < played.size(); ++i) played[i] = int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    ASSERT_GT(played.size(), 22050u);
    // The device runs from its own start, so the sound is found by its
    // place in the file: the same samples the WAV device heard.
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    ASSERT_LT(first + 8192, played.size());
    size_t start = 0;
    while (start < decoded.size() && decoded[start] == 0) ++start;
    EXPECT_GT(Correlation(played, decoded, long(start) - long(first), first + 2000, 8192), 0.99)
        << first << " " << start << " " << played.size() << " " << decoded.size();
}
