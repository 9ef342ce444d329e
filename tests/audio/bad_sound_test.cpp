// Hostile sound data: counts that lie, packets cut short, blocks of odd
// length, loops of nothing and envelopes out of order. Each plays in
// bounded time and memory, what can be heard is heard, and the movie plays
// on.
#include <gtest/gtest.h>

#include <chrono>

#include "audio/mixer.h"
#include "tests/audio/sound_harness.h"

namespace {

constexpr int kFrames = 24;

Bytes Header(uint8_t format, uint8_t rate, bool sixteen, bool stereo) {
    SwfBits b;
    b.UB(format, 4);
    b.UB(rate, 2);
    b.UB(sixteen, 1);
    b.UB(stereo, 1);
    return b.Data();
}

// DefineSound 1 with `count` claimed samples, started in frame 0 with
// `info` (a SOUNDINFO record).
Bytes EventMovie(uint8_t format, uint8_t rate, bool stereo, uint32_t count, const Bytes& data,
                 const Bytes& info = {0}) {
    SwfBits d;
    d.U16(1);
    d.Append(Header(format, rate, true, stereo));
    d.U32(count);
    d.Append(data);
    SwfTags t;
    t.Tag(14, d.Data(), true);
    SwfBits start;
    start.U16(1);
    start.Append(info);
    t.Tag(15, start.Data());
    for (int i = 0; i < kFrames; ++i) t.ShowFrame();
    t.End();
    return BuildSwf(SwfHeader{6, 0, 2000, 0, 2000, 12 << 8, kFrames}, t);
}

// A stream of one block per frame.
Bytes StreamMovie(uint8_t format, uint8_t rate, bool stereo, const std::vector<Bytes>& blocks) {
    SwfTags t;
    SwfBits head;
    head.Append(Header(0, rate, true, stereo));
    head.Append(Header(format, rate, true, stereo));
    head.U16(0xFFFF);  // a sample count per block that no block holds
    t.Tag(18, head.Data());
    for (int i = 0; i < kFrames; ++i) {
        if (size_t(i) < blocks.size()) t.Tag(19, blocks[size_t(i)], true);
        t.ShowFrame();
    }
    t.End();
    return BuildSwf(SwfHeader{6, 0, 2000, 0, 2000, 12 << 8, kFrames}, t);
}

Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& v : b) {
        seed = seed * 1103515245u + 12345u;
        v = uint8_t(seed >> 23);
    }
    return b;
}

// One ADPCM packet of 4-bit codes, mono: code size, header, 4095 codes.
Bytes AdpcmPacket() {
    SwfBits b;
    b.UB(2, 2);
    b.SB(1000, 16);
    b.UB(20, 6);
    for (int i = 0; i < 4095; ++i) b.UB(i % 16, 4);
    return b.Data();
}

size_t Loud(const std::vector<int16_t>& stereo) {
    size_t n = 0;
    for (int16_t v : stereo) n += v > 64 || v < -64;
    return n;
}

}  // namespace

TEST(BadSound, BoundedAndThePlayGoesOn) {
    const Bytes packet = AdpcmPacket();
    Bytes cut(packet.begin(), packet.begin() + 700);
    Bytes odd(1001, 0x40);  // 16-bit samples and one byte over
    Bytes envelope = {0x08, 255};  // 255 points, positions descending
    for (int i = 0; i < 255; ++i) {
        const uint32_t pos = uint32_t(255 - i) * 1000;
        envelope.insert(envelope.end(), {uint8_t(pos), uint8_t(pos >> 8), uint8_t(pos >> 16), 0, 0, 0x40, 0, 0x40});
    }
    const Bytes loopForever = {0x04, 0xFF, 0xFF};  // 65535 loops
    // Loops, out and in points: in, out (little-endian), 65535 loops.
    auto points = [](uint32_t in, uint32_t out) {
        return Bytes{0x07, uint8_t(in), uint8_t(in >> 8), uint8_t(in >> 16), uint8_t(in >> 24), uint8_t(out),
                     uint8_t(out >> 8), uint8_t(out >> 16), uint8_t(out >> 24), 0xFF, 0xFF};
    };
    const Bytes second = Bytes(44100 * 2, 0x30);  // a second of 44100 Hz 16-bit mono
    struct Case {
        const char* what;
        Bytes movie;
        size_t loudAtMost;  // loud samples in the WAV, a bound on what was decoded
        bool heard;
    } cases[] = {
        {"ADPCM claiming 4 G samples", EventMovie(1, 3, false, 0xFFFFFFFF, packet), 2 * 4096, true},
        {"MP3 claiming 4 G samples", EventMovie(2, 2, false, 0xFFFFFFFF, Noise(4000, 1)), SIZE_MAX, false},
        {"an ADPCM packet cut short", EventMovie(1, 3, false, 4096, cut), 2 * 1400, true},
        {"ADPCM stream blocks cut short", StreamMovie(1, 3, false, {cut, cut, cut}), 3 * 2 * 1400, true},
        {"ADPCM blocks of noise", StreamMovie(1, 1, true, {Noise(900, 2), Noise(3, 3), Noise(5000, 4)}), SIZE_MAX,
         true},
        {"PCM blocks of odd length", StreamMovie(3, 3, false, {odd, odd, odd}), 3 * 2 * 500, true},
        {"stereo PCM of one byte", EventMovie(3, 3, true, 1, {0x7F}), 0, false},
        {"255 envelope points out of order", EventMovie(3, 3, false, 500, odd, envelope), 2 * 500, true},
        {"65535 loops of a sound that decodes to nothing", EventMovie(2, 2, false, 0, Noise(40, 5), loopForever), 0,
         false},
        {"65535 loops of one sample", EventMovie(3, 3, false, 1, {0x00, 0x40}, loopForever), SIZE_MAX, true},
        {"an in point past the end, looped", EventMovie(3, 3, false, 0, second, points(0xFFFFFFFF, 0xFFFFFFFF)), 0,
         false},
        {"an out point before the in point, looped", EventMovie(3, 3, false, 0, second, points(40000, 100)), 0, false},
        {"a pass of a frame after most of the sound, looped", EventMovie(3, 3, false, 0, second, points(44000, 44000)),
         SIZE_MAX, true},
        {"Speex noise", EventMovie(11, 3, false, 100, Noise(3000, 6)), SIZE_MAX, false},
        {"Nellymoser noise", EventMovie(6, 2, false, 100, Noise(3001, 7)), SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundHarness h("bad");
        ASSERT_TRUE(h.Load(c.movie));
        h.player.loop = false;
        const auto began = std::chrono::steady_clock::now();
        h.Tick(kFrames);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 5.0);
        EXPECT_EQ(h.player.CurrentFrame(), kFrames) << "the movie played on";
        const std::vector<int16_t> heard = h.Finish();
        const size_t loud = Loud(heard);
        if (c.loudAtMost != SIZE_MAX) {
            EXPECT_LE(loud, c.loudAtMost);
        }
        if (c.heard) {
            EXPECT_GT(loud, 0u);
        }
    }
}

// Envelope points given in any order are used in position order: at each
// point the level is that point's.
TEST(BadSound, EnvelopePointsAreSortedAtLoad) {
    VqSoundInfo info;
    SwfBits b;
    b.U8(0x08);
    b.U8(5);
    const uint32_t pos[5] = {400, 100, 300, 0, 200};
    for (uint32_t p : pos) {
        b.U32(p);
        b.U16(uint16_t(p * 10));
        b.U16(uint16_t(p * 20));
    }
    const Bytes bytes = b.Data();
    VqSwfReader reader;
    ASSERT_TRUE(reader.SetBody(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(VqReadSoundInfo(reader, uint32_t(bytes.size()), info));
    ASSERT_EQ(info.pointCount, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(info.points[i].pos44, uint32_t(i * 100));
        EXPECT_EQ(info.points[i].left, uint16_t(i * 1000));
        EXPECT_EQ(info.points[i].right, uint16_t(i * 2000));
    }
    // A record that claims more points than its tag holds is refused.
    VqSoundInfo cutShort;
    VqSwfReader again;
    ASSERT_TRUE(again.SetBody(bytes.data(), uint32_t(bytes.size())));
    EXPECT_FALSE(VqReadSoundInfo(again, uint32_t(bytes.size()) - 1, cutShort));
}
