// swfrender --audio on a movie that ffmpeg wrote: the WAV file holds the
// sound of the frames asked for, in time with them, and the same sound as
// ffmpeg decodes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/sound_movie.h"

namespace {

int RunSwfRender(const std::string& args, std::string& out) {
    const std::string cmd = std::string(PELLIX_BINARY_DIR) + "/tools/swfrender " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<int16_t> WavSamples(const std::string& path, uint32_t& rate, uint16_t& channels) {
    const Bytes f = ReadFileBytes(path);
    std::vector<int16_t> s;
    if (f.size() < 44) return s;
    channels = uint16_t(f[22] | f[23] << 8);
    rate = uint32_t(f[24] | f[25] << 8 | f[26] << 16 | uint32_t(f[27]) << 24);
    s.resize((f.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(f[44 + 2 * i] | f[45 + 2 * i] << 8);
    return s;
}

}  // namespace

TEST(SwfRenderAudio, WritesTheSoundOfTheFramesInTime) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string movie = FfmpegSoundMovie(22050, 2, 4.0);
    ASSERT_FALSE(movie.empty());
    const std::vector<int16_t> reference = FfmpegDecode(movie, 2);
    const std::string wav = TempPath("render.wav");
    struct Case {
        int first, last;
    } cases[] = {{1, 48}, {13, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        std::string out;
        ASSERT_EQ(RunSwfRender(movie + " --audio " + wav + " --frames " + std::to_string(c.first) + "-" + std::to_string(c.last),
                      out),
                  0)
            << out;
        EXPECT_NE(out.find("sound from frame " + std::to_string(c.first) + ", 0 ms after"), std::string::npos) << out;
        uint32_t rate = 0;
        uint16_t channels = 0;
        const std::vector<int16_t> mixed = WavSamples(wav, rate, channels);
        EXPECT_EQ(rate, 44100u);
        EXPECT_EQ(channels, 2);
        // The frames' time at 12 fps, to the sample.
        const double frames = c.last - c.first + 1;
        EXPECT_NEAR(double(mixed.size()) / 2, frames / 12.0 * 44100.0, 2.0);
        // Every other frame of the mixer's output is the 22050 Hz sound's.
        std::vector<int16_t> heard;
        for (size_t i = 0; i + 1 < mixed.size(); i += 4) heard.insert(heard.end(), {mixed[i], mixed[i + 1]});
        // From the first frame asked for: its time in the sound, to within
        // an MPEG frame (the walk enters at a frame start).
        const long expected = long(double(c.first - 1) / 12.0 * 22050.0) * 2;
        long lag = expected;
        double best = -2;
        for (long l = expected - 2 * 1152; l <= expected + 2 * 1152; l += 2) {
            const double v = Correlation(heard, reference, l, 8000, 4096);
            if (v > best) {
                best = v;
                lag = l;
            }
        }
        EXPECT_GT(best, 0.97);
        EXPECT_LE(std::labs(lag - expected) / 2, 1152);
    }
    std::remove(wav.c_str());
    std::remove(movie.c_str());
}

// A movie whose sound cannot play still gets a file as long as its frames,
// silent throughout.
TEST(SwfRenderAudio, SilentMovieGivesSilenceOfItsLength) {
    const Bytes swf = BuildSwf(SwfHeader{6, 0, 2000, 0, 2000, 12 << 8, 24}, [] {
        SwfTags t;
        for (int i = 0; i < 24; ++i) t.ShowFrame();
        return t.End();
    }());
    const std::string movie = TempPath("silent.swf"), wav = TempPath("silent.wav");
    ASSERT_TRUE(WriteFile(movie, swf));
    std::string out;
    ASSERT_EQ(RunSwfRender(movie + " --audio " + wav + " --frames 1-24", out), 0) << out;
    uint32_t rate = 0;
    uint16_t channels = 0;
    const std::vector<int16_t> heard = WavSamples(wav, rate, channels);
    EXPECT_NEAR(double(heard.size()) / 2, 2.0 * 44100.0, 2.0);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t v) { return v == 0; }));
    std::remove(wav.c_str());
    std::remove(movie.c_str());
}
