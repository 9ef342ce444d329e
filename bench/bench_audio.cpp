// Sound: MP3 decoding throughput against ffmpeg's on the same movie, and
// the audio thread's share of one core while a 44.1 kHz stereo stream plays
// in real time (through SDL's dummy driver when there is no sound card).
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

#include "audio/audio_manager.h"
#include "audio/decoder.h"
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
