// Load time of a long ffmpeg-made movie of JPEG pictures (DefineBitsJPEG2,
// one per frame) with its frame count written into the header, so that
// every picture is decoded and prepared at load, beside ffmpeg decoding the
// same file, in the same run (x_ffmpeg: the load's time over ffmpeg's).
// Skips when ffmpeg is not installed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "swf/load_target.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/swf_writer.h"

namespace {

constexpr int kPictures = 720;

std::string MoviePath() {
    return (std::filesystem::temp_directory_path() / ("pellix_bench_bitmaps_" + std::to_string(getpid()) + ".swf"))
        .string();
}

// The movie as ffmpeg wrote it, with the frame count set; empty without ffmpeg.
const Bytes& Movie() {
    static const Bytes movie = [] {
        const std::string path = MoviePath();
        std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=24 -frames:v " +
                           std::to_string(kPictures) + " -f swf -c:v mjpeg -q:v 3 " + path + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return Bytes();
        Bytes file = ReadFileBytes(path);
        const size_t countAt = 8 + (5 + 4 * size_t(file[8] >> 3) + 7) / 8 + 2;
        file[countAt] = uint8_t(kPictures);
        file[countAt + 1] = uint8_t(kPictures >> 8);
        WriteFile(path, file);  // ffmpeg decodes the same bytes
        return file;
    }();
    return movie;
}

long PeakKilobytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// ffmpeg decoding the same file, in seconds.
double FfmpegSeconds() {
    const std::string command = "ffmpeg -loglevel error -i " + MoviePath() + " -f null - >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LoadPictures(benchmark::State& state) {
    const Bytes& file = Movie();
    if (file.empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    double loading = 0, decoding = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        MemoryStream stream(file);
        VqLoadedMovie movie;
        VqSwfReader reader;
        bool ok = reader.LoadMovie(stream, movie);
        benchmark::DoNotOptimize(ok);
        if (!ok || movie.root->frameCount != kPictures || reader.WalkEnd() != VqWalkEnd::EndTag)
            state.SkipWithError("load failed");
        state.PauseTiming();
        loading += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        decoding += FfmpegSeconds();  // the counterpart, beside each load
        state.ResumeTiming();
    }
    if (decoding > 0) state.counters["x_ffmpeg"] = loading / decoding;
    state.counters["pictures"] = kPictures;
    state.counters["peakMiB"] = double(PeakKilobytes(RUSAGE_SELF)) / 1024;
}

void FfmpegDecode(benchmark::State& state) {
    if (Movie().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const std::string command = "ffmpeg -loglevel error -i " + MoviePath() + " -f null - >/dev/null 2>&1";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["peakMiB"] = double(PeakKilobytes(RUSAGE_CHILDREN)) / 1024;
}

}  // namespace

BENCHMARK(LoadPictures)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FfmpegDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(MoviePath());
    return 0;
}
