// Whole swfrender processes drawing one frame with the OpenGL backend of a heavy movie to a PNG
// file, as a user's first look at a movie costs: the process's wall time,
// and from its own --timings report what it spent before the first draw
// (loading, GL context, calibration) and on the frame. The counterpart is
// the same process on a movie of one small shape, started in the same run:
// what starting a process with a GL context costs at the least.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/bench_movies.h"
#include "tests/support/bench_scenes.h"
#include "tests/support/swf_writer.h"

namespace {

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("pellix_bench_" + std::to_string(getpid()) + "_" + name))
        .string();
}

struct Run {
    double seconds = 0;  // wall time of the process
    double load = 0, context = 0, calibration = 0, frame = 0;  // ms, as it reports them
    bool ok = false;
};

Run RunOnce(const std::string& movie) {
    const std::string report = TempPath("timings.txt");
    const std::string command = std::string(PELLIX_SWFRENDER) + " " + movie + " --renderer gl -o " +
                                TempPath("frame.png") + " --timings 2>" + report;
    Run r;
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FILE* f = std::fopen(report.c_str(), "r");
    if (status == 0 && f) {
        r.ok = std::fscanf(f, "load %lf ms, context %lf ms, calibration %lf ms, first frame %lf ms", &r.load,
                           &r.context, &r.calibration, &r.frame) == 4;
    }
    if (f) std::fclose(f);
    return r;
}

const std::string& SmallMovie() {
    static const std::string path = [] {
        SwfTags t;
        t.DefineRectShape(1, 0, 0, 400, 400, 200, 30, 30).PlaceObject2(1, 1, 100, 100).ShowFrame().End();
        SwfHeader h;
        h.xMax = 800 * 20, h.yMax = 600 * 20;
        const std::string p = TempPath("small.swf");
        WriteFile(p, BuildSwf(h, t));
        return p;
    }();
    return path;
}

void Process(benchmark::State& state, const std::string& name, const Bytes& bytes) {
    const std::string path = TempPath(name);
    if (!WriteFile(path, bytes)) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    RunOnce(path);  // warms the file cache and the calibration cache
    Run sum, floor;
    int runs = 0;
    for (auto _ : state) {
        const Run r = RunOnce(path);
        if (!r.ok) {
            state.SkipWithError("swfrender failed");
            break;
        }
        state.SetIterationTime(r.seconds);
        sum.seconds += r.seconds, sum.load += r.load, sum.context += r.context;
        sum.calibration += r.calibration, sum.frame += r.frame;
        floor.seconds += RunOnce(SmallMovie()).seconds;
        ++runs;
    }
    std::filesystem::remove(path);
    if (runs == 0) return;
    state.counters["load_ms"] = sum.load / runs;
    state.counters["before_draw_ms"] = (sum.load + sum.context + sum.calibration) / runs;
    state.counters["frame_ms"] = sum.frame / runs;
    state.counters["x_small"] = sum.seconds / floor.seconds;
}

void BM_CurvedShapes(benchmark::State& state) { Process(state, "curved.swf", bench_scenes::Scene(10000)); }
void BM_BigShape(benchmark::State& state) { Process(state, "big.swf", BigShapeMovie(100000)); }
void BM_SmallShape(benchmark::State& state) {
    Run r;
    for (auto _ : state) {
        r = RunOnce(SmallMovie());
        if (!r.ok) state.SkipWithError("swfrender failed");
        state.SetIterationTime(r.seconds);
    }
    state.counters["before_draw_ms"] = r.load + r.context + r.calibration;
}

}  // namespace

BENCHMARK(BM_SmallShape)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvedShapes)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigShape)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(SmallMovie());
    std::filesystem::remove(TempPath("frame.png"));
    std::filesystem::remove(TempPath("timings.txt"));
    return 0;
}
