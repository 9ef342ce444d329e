// Sound: decoding throughput of every format against ffmpeg's decode of
// the same data, the mixer's share of one core with 32 voices, and the
// audio thread's share of one core while a 44.1 kHz stereo stream plays in
// real time (through SDL's dummy driver when there is no sound card).
//   bench_audio [SECONDS]
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/audio_clock.h"
#include "audio/audio_manager.h"
#include "audio/decoder.h"
#include "audio/mixer.h"
#include "audio/wave_out.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "platform/wave_device.h"
#include "swf/audio.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/sound_movie.h"

namespace {

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the process's thread named `name`, from /proc.
double ThreadCpuSeconds(const char* name) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    double seconds = -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        char comm[64] = {};
        if (FILE* f = std::fopen((base + "/comm").c_str(), "r")) {
            if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
            std::fclose(f);
        }
        if (std::strncmp(comm, name, std::strlen(name)) != 0) continue;
        if (FILE* f = std::fopen((base + "/stat").c_str(), "r")) {
            char line[1024] = {};
            if (std::fgets(line, sizeof line, f)) {
                // Fields after the command's closing parenthesis: utime is the 12th.
                const char* p = std::strrchr(line, ')');
                unsigned long utime = 0, stime = 0;
                if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
                    seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
            }
            std::fclose(f);
        }
    }
    closedir(dir);
    return seconds;
}

// Seconds (of the steady clock: the process's CPU time is counted too
// coarsely for the fastest formats) to decode every chunk of a sound, and
// the PCM seconds made.
double DecodeSeconds(VqAudio& sound, double& pcmSeconds) {
    int32_t code = 0;
    VqAudioDecoderDriver* driver = VqLookupDriver(sound, &code);
    if (!driver) return -1;
    VqAudioDecoder decoder(driver);
    const double bytesPerSecond = driver->pcmFormat.avgBytesPerSec;
    driver->Release();
    if (decoder.Open() != kAudioOk) return -1;
    sound.SeekMs(0);
    uint64_t bytes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    VqAudioBlock* block = nullptr;
    bool end = false;
    while (decoder.DecodeNext(sound, &block, &end)) {
        if (block) bytes += block->wave.length;
        VqAudioBlock::Free(block);
    }
    pcmSeconds = double(bytes) / bytesPerSecond;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ffmpeg's CPU seconds to decode a file's audio `times` over in one run,
// its start included.
double FfmpegSeconds(const std::string& path, int times = 1) {
    const double t0 = CpuSeconds(RUSAGE_CHILDREN);
    const std::string loop = times > 1 ? "-stream_loop " + std::to_string(times - 1) + " " : "";
    if (std::system(("ffmpeg -v error -threads 1 " + loop + "-i " + path + " -vn -f null -").c_str()) != 0) return -1;
    return CpuSeconds(RUSAGE_CHILDREN) - t0;
}

struct Loaded {
    VqPlayer player;
    bool Load(const Bytes& swf) {
        MemoryStream stream(swf);
        VqSwfReader reader;
        return player.Init() && reader.LoadMovie(stream, player);
    }
};

// Each format as stream blocks of ffmpeg's FLV packets, decoded three times
// by us, and 50 times over in one run by ffmpeg from the FLV itself, less
// what a run of a tenth of a second of the same format takes (its start):
// too fast for the process's CPU time to tell otherwise.
void DecodeFormats(double seconds) {
    struct Format {
        const char* codec;
        int rate, channels;
    } formats[] = {{"libmp3lame", 44100, 2}, {"adpcm_swf", 44100, 2}, {"adpcm_swf", 22050, 1}, {"pcm_s16le", 44100, 2},
                   {"pcm_u8", 22050, 1},    {"nellymoser", 22050, 1}, {"libspeex", 16000, 1}};
    for (const Format& f : formats) {
        const FlvSound flv = FfmpegFlvSound(f.codec, f.rate, f.channels, seconds);
        Loaded movie;
        if (flv.packets.empty() || !movie.Load(FlvStreamMovie(flv, 12)) || !movie.player.rootClip->movie->streams.Count()) {
            std::printf("decoding %s: not available\n", f.codec);
            continue;
        }
        VqAudio* sound = movie.player.rootClip->movie->streams[0];
        const FlvSound brief = FfmpegFlvSound(f.codec, f.rate, f.channels, 0.1);
        double ours = 0, theirs = 0, start = 0, pcm = 0;
        constexpr int kTimes = 50;
        for (int pass = 0; pass < 3; ++pass) {
            ours += DecodeSeconds(*sound, pcm);
            theirs += FfmpegSeconds(flv.path, kTimes);
            start += FfmpegSeconds(brief.path);
        }
        const double oursRate = pcm * 3 / ours, theirsRate = pcm * 3 * kTimes / (theirs - start);
        std::printf("decoding %.0f s of %s %d Hz %s: %.0f sound s per s (ffmpeg: %.0f, less its start of %.0f ms); "
                    "ratio %.2f\n",
                    pcm, f.codec, f.rate, f.channels == 2 ? "stereo" : "mono", oursRate, theirsRate,
                    start / 3 * 1000, oursRate / theirsRate);
        std::remove(flv.path.c_str());
        std::remove(brief.path.c_str());
    }
}

// 32 event voices mixed for `seconds` of output on a stepped clock into an
// output with no device: the mixer's work (decoding, resampling, envelopes,
// mixing) as a share of one core in real time.
void MixVoices(const char* what, const Bytes& define, double seconds) {
    SwfTags t;
    t.Tag(14, define, true);
    t.ShowFrame().End();
    Loaded movie;
    if (!movie.Load(BuildSwf(SwfHeader{}, t))) return;
    auto* sound = static_cast<VqAudio*>(movie.player.dictionary.GetChar(1));
    if (!sound) return;
    VqSteppedAudioClock clock;
    VqAudioManager owner(nullptr, nullptr, &clock);
    VqAudioWaveOut output(owner, nullptr);
    VqAudioMixer mixer(clock);
    VqSoundInfo info;
    info.loops = 65535;
    info.pointCount = 2;
    VqSoundEnvelopePoint points[2] = {{0, 32768, 0}, {44100, 0, 32768}};
    info.points = points;
    for (int i = 0; i < VqAudioMixer::kMaxVoices; ++i) {
        mixer.StartEvent(sound, &info, clock.TickCount());
        clock.Advance(3);
    }
    const double t0 = CpuSeconds(RUSAGE_SELF);
    const uint32_t steps = uint32_t(seconds * 100);
    for (uint32_t i = 0; i < steps; ++i) {
        clock.Advance(10);
        mixer.Service(output);
    }
    const double cpu = CpuSeconds(RUSAGE_SELF) - t0;
    info.points = nullptr;  // the array above is not the info's to free
    std::printf("mixer, %d voices of %s with an envelope: %.2f %% of one core (%d voices at the end)\n",
                VqAudioMixer::kMaxVoices, what, 100.0 * cpu / seconds, mixer.VoiceCount());
}

Bytes DefineSoundOf(uint8_t format, uint8_t rate, bool stereo, const Bytes& data) {
    SwfBits b;
    b.U16(1);
    b.UB(format, 4);
    b.UB(rate, 2);
    b.UB(1, 1);
    b.UB(stereo, 1);
    b.U32(0);
    b.Append(data);
    return b.Data();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (!HaveTool("ffmpeg")) {
        std::fprintf(stderr, "bench_audio: needs ffmpeg\n");
        return 1;
    }
    const std::string path = FfmpegSoundMovie(44100, 2, seconds);
    if (path.empty()) return 1;
    const Bytes swf = ReadFileBytes(path);

    VqPlayer player;
    MemoryStream stream(swf);
    VqSwfReader reader;
    if (!player.Init() || !reader.LoadMovie(stream, player)) return 1;
    VqAudio* sound = player.rootClip->movie->streams[0];

    // Decoding: every chunk, three times, on this thread.
    int32_t code = 0;
    VqAudioDecoderDriver* driver = VqLookupDriver(*sound, &code);
    if (!driver) return 1;
    double ours = 0;
    uint64_t bytes = 0;
    for (int pass = 0; pass < 3; ++pass) {
        VqAudioDecoder decoder(driver);
        if (decoder.Open() != kAudioOk) return 1;
        sound->SeekMs(0);
        const double t0 = CpuSeconds(RUSAGE_SELF);
        VqAudioBlock* block = nullptr;
        bool end = false;
        while (decoder.DecodeNext(*sound, &block, &end)) {
            if (block) bytes += block->wave.length;
            VqAudioBlock::Free(block);
        }
        ours += CpuSeconds(RUSAGE_SELF) - t0;
    }
    driver->Release();
    const double decodedSeconds = double(bytes) / 3 / (44100.0 * 4);
    const double t0 = CpuSeconds(RUSAGE_CHILDREN);
    for (int pass = 0; pass < 3; ++pass)
        if (std::system(("ffmpeg -v error -threads 1 -i " + path + " -vn -f null -").c_str()) != 0) return 1;
    const double theirs = CpuSeconds(RUSAGE_CHILDREN) - t0;
    std::printf("decoding %.1f s of 44.1 kHz stereo MP3: %.0f MP3 s per CPU s (ffmpeg -vn: %.0f, whole process); ratio %.2f\n",
                decodedSeconds, decodedSeconds * 3 / ours, decodedSeconds * 3 / theirs, theirs / ours);
    DecodeFormats(seconds);

    // Five seconds of each sound, looped by the voices.
    const FlvSound adpcm = FfmpegFlvSound("adpcm_swf", 22050, 1, 5.0);
    std::remove(adpcm.path.c_str());
    MixVoices("22050 Hz ADPCM", DefineSoundOf(1, 2, false, JoinAdpcmPackets(adpcm.packets, 1)), 10.0);
    Bytes pcm(5 * 44100 * 4);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7 >> 3);
    MixVoices("44100 Hz stereo PCM", DefineSoundOf(3, 3, true, pcm), 10.0);
    MixVoices("22050 Hz stereo MP3", [&] {
        Bytes data(2, 0);  // SeekSamples
        const LameSound mp3 = LameEncode(22050, 2, 5.0, 64);
        std::remove(mp3.path.c_str());
        data.insert(data.end(), mp3.mp3.begin(), mp3.mp3.end());
        return DefineSoundOf(2, 2, true, data);
    }(), 10.0);

    // Playing in real time: the audio thread's CPU time over ten seconds.
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!player.InitAudio(nullptr, VqNewSdlWaveDevice())) return 1;
    player.Tick(nullptr, -1, -1, false, false);
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuSeconds("pellix-audio");
    const double playSeconds = std::min(10.0, seconds - 1);
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(playSeconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(83));
        player.Tick(nullptr, -1, -1, false, false);
    }
    const double cpu = ThreadCpuSeconds("pellix-audio") - cpu0;
    std::printf("audio thread while a 44.1 kHz stereo stream plays: %.2f %% of one core over %.0f s (play result %d)\n",
                100.0 * cpu / playSeconds, playSeconds, player.audioManager->LastPlayResult());
    std::remove(path.c_str());
    return 0;
}
