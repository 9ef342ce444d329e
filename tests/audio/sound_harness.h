// A loaded movie in a player whose sound goes to a WAV device on a stepped
// clock, ticked at its frame times as the player window paces a movie that
// keeps up with its sound. The WAV holds the mixer's 44100 Hz stereo.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_clock.h"
#include "audio/audio_manager.h"
#include "audio/decoder.h"
#include "platform/wave_device_wav.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/audio.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/sound_movie.h"

// Decodes every chunk of a sound as the audio thread does, from its start.
inline std::vector<int16_t> DecodeAll(VqAudio& sound) {
    std::vector<int16_t> pcm;
    int32_t code = -1;
    VqAudioDecoderDriver* driver = VqLookupDriver(sound, &code);
    EXPECT_EQ(code, kAudioOk);
    if (!driver) return pcm;
    VqAudioDecoder decoder(driver);
    driver->Release();
    EXPECT_EQ(decoder.Open(), kAudioOk);
    sound.SeekMs(0);
    VqAudioBlock* block = nullptr;
    bool end = false;
    while (decoder.DecodeNext(sound, &block, &end)) {
        if (!block) continue;
        const auto* s = reinterpret_cast<const int16_t*>(block->Data());
        pcm.insert(pcm.end(), s, s + block->wave.length / 2);
        VqAudioBlock::Free(block);
    }
    return pcm;
}

// The left channel of 44100 Hz stereo at every `step`-th frame from `from`:
// with step 2, a 22050 Hz sound that starts at `from` comes back sample for
// sample, as the mixer's resampling keeps the source samples.
inline std::vector<int16_t> LeftEvery(const std::vector<int16_t>& stereo, uint64_t from, uint64_t step) {
    std::vector<int16_t> out;
    for (uint64_t f = from; 2 * f < stereo.size(); f += step) out.push_back(stereo[2 * f]);
    return out;
}

struct SoundHarness {
    explicit SoundHarness(const std::string& name) : wavPath(TempPath(name + ".wav")) {}
    ~SoundHarness() { std::remove(wavPath.c_str()); }

    // device null: a WAV file device at wavPath.
    bool Load(const Bytes& swf, VqWaveDevice* device = nullptr) {
        player.loop = true;
        if (!player.Init()) return false;
        MemoryStream stream(swf);
        VqSwfReader reader;
        if (!reader.LoadMovie(stream, player)) return false;
        if (!device) device = wav = VqNewWavFileDevice(wavPath.c_str(), clock);
        origin = clock.TickCount();
        return player.InitAudio(nullptr, device, &clock);
    }
    double Period() const { return 1000.0 / double(player.frameRate); }
    // Ticks `n` frames, each at its time.
    void Tick(int n) {
        for (int i = 0; i < n; ++i) {
            const uint32_t due = origin + uint32_t(double(ticks) * Period() + 0.5);
            if (int32_t(due - clock.TickCount()) > 0) clock.Advance(due - clock.TickCount());
            player.Tick(nullptr, -1, -1, false, false);
            clock.Settle();
            ++ticks;
        }
    }
    // Ends playback (the file then holds what was heard) and reads the file.
    std::vector<int16_t> Finish() {
        const uint32_t due = origin + uint32_t(double(ticks) * Period() + 0.5);
        if (int32_t(due - clock.TickCount()) > 0) clock.Advance(due - clock.TickCount());
        if (wav) writes = wav->Writes();
        if (wav) gapFrames = wav->GapFrames();
        delete player.audioManager;  // closes the device
        player.audioManager = nullptr;
        wav = nullptr;
        const Bytes file = ReadFileBytes(wavPath);
        std::vector<int16_t> samples(file.size() > 44 ? (file.size() - 44) / 2 : 0);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(file[44 + 2 * i] | file[45 + 2 * i] << 8);
        return samples;
    }
    uint32_t TickOfFrame(int frame) const { return origin + uint32_t(double(frame) * Period() + 0.5); }
    // The WAV frame at which a sound asked for at `tick` is heard, while the
    // output that the first write started still runs.
    uint64_t HeardFrameOf(uint32_t tick, const std::vector<VqWavFileDevice::WriteRecord>& w) const {
        const int64_t ms = int64_t(int32_t(tick - w[0].tick)) + VqAudioManager::LatencyMs();
        return w[0].heardFrame + uint64_t(ms * 44100 / 1000);
    }

    std::string wavPath;
    VqSteppedAudioClock clock;
    VqPlayer player{&clock};
    VqWavFileDevice* wav = nullptr;  // owned by the manager
    uint32_t origin = 0;
    int ticks = 0;
    std::vector<VqWavFileDevice::WriteRecord> writes;
    uint64_t gapFrames = 0;
};
