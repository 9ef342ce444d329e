// MP3 decoding against decoders and encoders no one here wrote: the PCM
// of ffmpeg's and lame's MP3 must match what ffmpeg decodes from the same
// data, the search must refuse what MP3 cannot be, and the cursor must
// walk frame headers to a time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/audio/sound_harness.h"

namespace {

// Decoded PCM that is the same sound as ffmpeg's decode: at the lag where
// they line up best the correlation is this high. Two decoders of one MP3
// differ by rounding only.
constexpr double kSameSound = 0.99;

struct Loaded {
    VqPlayer player;
    bool Load(const Bytes& swf) {
        MemoryStream stream(swf);
        VqSwfReader reader;
        return player.Init() && reader.LoadMovie(stream, player);
    }
    VqAudio* Stream() const {
        VqMovie* m = player.rootClip ? player.rootClip->movie : nullptr;
        return m && m->streams.Count() ? m->streams[0] : nullptr;
    }
};

}  // namespace

TEST(Decoding, FfmpegMoviesAtEveryRateAndLayout) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        int rate, channels;
    } cases[] = {{11025, 1}, {11025, 2}, {22050, 1}, {22050, 2}, {44100, 1}, {44100, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const std::string path = FfmpegSoundMovie(c.rate, c.channels, 2.0);
        ASSERT_FALSE(path.empty());
        Loaded movie;
        ASSERT_TRUE(movie.Load(ReadFileBytes(path)));
        EXPECT_EQ(movie.player.FrameCount(), 24);  // the frame count written in
        VqAudio* sound = movie.Stream();
        ASSERT_NE(sound, nullptr);
        const std::vector<int16_t> ours = DecodeAll(*sound);
        const std::vector<int16_t> theirs = FfmpegDecode(path, c.channels);
        std::remove(path.c_str());
        ASSERT_FALSE(theirs.empty());
        const long frameSamples = (c.rate >= 32000 ? 1152 : 576) * c.channels;
        EXPECT_LE(std::labs(long(ours.size()) - long(theirs.size())), frameSamples);
        const size_t from = ours.size() / 4, span = 8192;
        const long lag = BestLag(ours, theirs, from, span, 2 * frameSamples, c.channels);
        EXPECT_EQ(lag, 0);
        EXPECT_GT(Correlation(ours, theirs, lag, 0, ours.size()), kSameSound);
    }
}

TEST(Decoding, LameFramesInStreamBlocksOfTheSwfWriter) {
    if (!HaveTool("lame") || !HaveTool("ffmpeg")) GTEST_SKIP() << "lame or ffmpeg is not installed";
    const LameSound mp3 = LameEncode(22050, 2, 3.0, 64);
    ASSERT_GT(mp3.frameStarts.size(), 100u);
    Loaded movie;
    ASSERT_TRUE(movie.Load(LameStreamMovie(mp3, 22050, 2, 12)));
    VqAudio* sound = movie.Stream();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->TotalSize(), int32_t(mp3.mp3.size()));
    const std::vector<int16_t> ours = DecodeAll(*sound);
    const std::vector<int16_t> theirs = FfmpegDecode(mp3.path, 2);
    ASSERT_FALSE(theirs.empty());
    // ffmpeg drops the decoder's delay for a bare MP3 file; the sound is
    // the same once lined up, and no more than a frame apart in length.
    const long lag = BestLag(ours, theirs, ours.size() / 3, 8192, 2 * 1152, 2);
    EXPECT_LE(std::labs(lag), 2 * 1152);
    EXPECT_GT(Correlation(ours, theirs, lag, 4096, ours.size() - 8192), kSameSound);
    EXPECT_LE(std::labs(long(ours.size()) - long(theirs.size()) + lag), 2 * 1152);
}

TEST(Decoding, DriverSearchAnswersByFormatAndRate) {
    struct Case {
        const char* what;
        uint8_t format, rateCode, stereo;
        int32_t code;
        int rate = 0, channels = 0;
    } cases[] = {
        {"MP3 22050 Hz stereo", kSoundMp3, 2, 1, kAudioOk, 22050, 2},
        {"MP3 11025 Hz mono", kSoundMp3, 1, 0, kAudioOk, 11025, 1},
        {"MP3 at 5500 Hz, which MPEG audio cannot express", kSoundMp3, 0, 0, kAudioNoDecoder},
        {"ADPCM 22050 Hz mono", kSoundAdpcm, 2, 0, kAudioOk, 22050, 1},
        {"ADPCM at rate code 0", kSoundAdpcm, 0, 1, kAudioOk, 5512, 2},
        {"uncompressed 44100 Hz stereo", kSoundRaw, 3, 1, kAudioOk, 44100, 2},
        {"uncompressed little-endian", kSoundRawLittleEndian, 1, 0, kAudioOk, 11025, 1},
        {"Nellymoser at 8 kHz whatever the rate code", kSoundNellymoser8k, 3, 0, kAudioOk, 8000, 1},
        {"Nellymoser, mono whatever the header says", kSoundNellymoser, 2, 1, kAudioOk, 22050, 1},
        {"format 9, which no version defines", 9, 2, 0, kAudioUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VqAudio sound(0);
        sound.format = c.format;
        sound.streamRate = c.rateCode;
        sound.streamStereo = c.stereo;
        int32_t code = -1;
        VqAudioDecoderDriver* driver = VqLookupDriver(sound, &code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(driver != nullptr, c.code == kAudioOk);
        if (!driver) continue;
        EXPECT_EQ(driver->pcmFormat.samplesPerSec, uint32_t(c.rate));
        EXPECT_EQ(driver->pcmFormat.channels, c.channels);
        VqAudioDecoder decoder(driver);
        EXPECT_EQ(decoder.Open(), kAudioOk);
        // The cache hands out the same MP3 driver each time.
        VqAudioDecoderDriver* again = VqLookupDriver(sound, &code);
        if (c.format == kSoundMp3) {
            EXPECT_EQ(again, driver);
        }
        again->Release();
        driver->Release();
    }
}

TEST(Seek, WalksFrameHeadersToTheTime) {
    // MPEG-1 layer III, 128 kbit/s, 44100 Hz: 417-byte frames (418 with
    // padding) of 26.1 ms, with stray bytes and a false sync in front.
    Bytes data = {0x00, 0xFF, 0x00, 0x12};
    std::vector<size_t> starts;
    for (int i = 0; i < 40; ++i) {
        const bool pad = i % 3 == 1;
        starts.push_back(data.size());
        Bytes frame(pad ? 418 : 417, 0x11);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = uint8_t(0x90 | (pad ? 0x02 : 0));
        frame[3] = 0x44;
        data.insert(data.end(), frame.begin(), frame.end());
    }
    struct Case {
        int32_t ms;
        bool ok;
        int frame;  // the frame the cursor lands on; -1 the first byte
    } cases[] = {{0, true, -1}, {100, true, 4}, {26, true, 1}, {27, true, 2}, {1000, true, 39}, {5000, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        VqAudio sound(0);
        sound.format = kSoundMp3;
        sound.streamRate = 3;
        ASSERT_TRUE(sound.AppendData(data.data(), int32_t(data.size())));  // chunks of 2040
        EXPECT_EQ(sound.SeekMs(c.ms), c.ok);
        int32_t skip = 0;
        bool atStart = false, end = false;
        VqAudioChunk* chunk = sound.NextChunk(&skip, &atStart, &end);
        if (!c.ok) {
            EXPECT_EQ(chunk, nullptr) << "a failed seek leaves nothing to play";
            continue;
        }
        ASSERT_NE(chunk, nullptr);
        size_t at = size_t(skip);
        for (VqAudioChunk* p = sound.firstChunk; p != chunk; p = p->next) at += size_t(p->size);
        EXPECT_EQ(at, c.frame < 0 ? 0 : starts[size_t(c.frame)]);
    }
    // Only MP3 can be entered at a time; any sound at 0 ms.
    VqAudio raw(0);
    raw.format = kSoundRaw;
    ASSERT_TRUE(raw.AppendData(data.data(), 100));
    EXPECT_FALSE(raw.SeekMs(10));
    EXPECT_TRUE(raw.SeekMs(0));
    VqAudio empty(0);
    EXPECT_FALSE(empty.SeekMs(0));
}

namespace {

// The dictionary's sound 1.
VqAudio* DefinedSound(Loaded& movie) { return static_cast<VqAudio*>(movie.player.dictionary.GetChar(1)); }

}  // namespace

// Every format ffmpeg writes into FLV audio tags, which hold the same data
// as SWF sound tags: as stream blocks (one packet each, the way a SWF
// stream restarts ADPCM and the codecs per block) and, joined into one
// DefineSound, as an event sound's data cut into chunks wherever 2040 bytes
// fall. Both decode to what ffmpeg decodes from the FLV.
TEST(Decoding, FfmpegFlvSoundOfEveryFormat) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* codec;
        int rate, channels;
        uint8_t format;
        long packetSamples;  // per channel: the sample counts agree within one
    } cases[] = {
        {"adpcm_swf", 22050, 2, kSoundAdpcm, 4096}, {"adpcm_swf", 11025, 1, kSoundAdpcm, 4096},
        {"adpcm_swf", 44100, 1, kSoundAdpcm, 4096}, {"adpcm_swf", 44100, 2, kSoundAdpcm, 4096},
        {"pcm_s16le", 5512, 1, kSoundRawLittleEndian, 1}, {"pcm_s16le", 44100, 2, kSoundRawLittleEndian, 1},
        {"pcm_u8", 22050, 2, kSoundRaw, 1}, {"pcm_u8", 11025, 1, kSoundRaw, 1},
        {"nellymoser", 22050, 1, kSoundNellymoser, 256}, {"nellymoser", 8000, 1, kSoundNellymoser8k, 256},
        {"libspeex", 16000, 1, kSoundSpeex, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                     " channels");
        const FlvSound flv = FfmpegFlvSound(c.codec, c.rate, c.channels, 3.0);
        const std::vector<int16_t> theirs = FfmpegDecode(flv.path, c.channels);
        std::remove(flv.path.c_str());
        if (std::string(c.codec) == "libspeex" && flv.packets.empty()) continue;  // an ffmpeg without it
        ASSERT_FALSE(flv.packets.empty());
        ASSERT_EQ(flv.format, c.format);
        ASSERT_FALSE(theirs.empty());
        Bytes joined;
        if (c.format == kSoundAdpcm) {
            joined = JoinAdpcmPackets(flv.packets, c.channels);
        } else if (c.format != kSoundSpeex) {
            for (const Bytes& p : flv.packets) joined.insert(joined.end(), p.begin(), p.end());
        }
        for (int defined = 0; defined < (joined.empty() ? 1 : 2); ++defined) {
            SCOPED_TRACE(defined ? "DefineSound" : "stream blocks");
            Loaded movie;
            ASSERT_TRUE(movie.Load(defined ? DefineSoundMovie(flv, joined, uint32_t(theirs.size() / c.channels))
                                           : FlvStreamMovie(flv, 12)));
            VqAudio* sound = defined ? DefinedSound(movie) : movie.Stream();
            ASSERT_NE(sound, nullptr);
            const std::vector<int16_t> ours = DecodeAll(*sound);
            EXPECT_LE(std::labs(long(ours.size()) - long(theirs.size())), c.packetSamples * c.channels);
            EXPECT_GE(Correlation(ours, theirs, 0, 0, ours.size()), 0.999);
        }
    }
}

// ADPCM and uncompressed streams seek to the first block at or after the
// time, and decode from there as they do from the start.
TEST(Seek, BlockFramedFormatsLandOnABlock) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* codec;
        int channels;
        int32_t ms;
    } cases[] = {{"adpcm_swf", 2, 1000}, {"pcm_s16le", 1, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const FlvSound flv = FfmpegFlvSound(c.codec, 22050, c.channels, 3.0);
        std::remove(flv.path.c_str());
        ASSERT_GT(flv.packets.size(), 4u);
        Loaded movie;
        ASSERT_TRUE(movie.Load(FlvStreamMovie(flv, 12)));
        VqAudio* sound = movie.Stream();
        ASSERT_NE(sound, nullptr);
        const std::vector<int16_t> whole = DecodeAll(*sound);
        // The sample each block starts at, from the blocks before it.
        size_t at = 0, expected = 0;
        for (const Bytes& p : flv.packets) {
            if (at * 1000 / 22050 + (at * 1000 % 22050 ? 1 : 0) >= size_t(c.ms) && !expected) expected = at;
            at += c.codec[0] == 'a' ? 4096 : p.size() / 2 / size_t(c.channels);
        }
        ASSERT_GT(expected, 0u);
        ASSERT_TRUE(sound->SeekMs(c.ms));
        int32_t code = -1;
        VqAudioDecoderDriver* driver = VqLookupDriver(*sound, &code);
        ASSERT_NE(driver, nullptr);
        VqAudioDecoder decoder(driver);
        driver->Release();
        ASSERT_EQ(decoder.Open(), kAudioOk);
        std::vector<int16_t> rest;
        VqAudioBlock* block = nullptr;
        bool end = false;
        while (decoder.DecodeNext(*sound, &block, &end)) {
            if (!block) continue;
            const auto* s = reinterpret_cast<const int16_t*>(block->Data());
            rest.insert(rest.end(), s, s + block->wave.length / 2);
            VqAudioBlock::Free(block);
        }
        ASSERT_EQ(rest.size(), whole.size() - expected * size_t(c.channels));
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + long(expected) * c.channels));
        EXPECT_FALSE(sound->SeekMs(60000)) << "past the end";
    }
}
