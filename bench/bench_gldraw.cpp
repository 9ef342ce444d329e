// Frames drawn headless by the OpenGL backend at 800 by 600: a generated
// scene of 1,000 to 100,000 shapes with curves (circles and rounded
// triangles in sprites of at most 10,000 shapes each), whole frames, and a
// partial redraw of one small moving object over the static scene.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "swf/reader.h"
#include "tests/support/bench_scenes.h"
#include "tests/support/memory_stream.h"

namespace {

using bench_scenes::kHeight;
using bench_scenes::kMoverDepth;
using bench_scenes::kWidth;
using bench_scenes::Scene;

struct Bench {
    VqPlayer player;
    VqPlayerScene scene{player};
    VqHeadlessView headless;
    std::unique_ptr<VqGLDraw> draw;

    bool Open(const Bytes& file) {
        MemoryStream stream(file);
        VqSwfReader reader;
        if (!player.Init() || !reader.LoadMovie(stream, player)) return false;
        if (headless.Open(kWidth, kHeight) != 0) return false;
        draw = std::make_unique<VqGLDraw>(&player, &scene, headless.TakeView());
        if (!draw->Init()) return false;
        player.StepTimeline();
        return true;
    }
    ~Bench() { draw.reset(); }

    // One frame, waited for until the GL has finished it.
    void Frame(bool forceFull) {
        draw->RenderFrame(nullptr, -1, -1, forceFull);
        draw->View()->MakeCurrent(headless.Surface());
        gGL.Finish();
        draw->View()->ReleaseCurrent();
    }
};

void Report(benchmark::State& state, double tessSeconds, int64_t trapezoids) {
    const double n = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["tess_ms"] = tessSeconds * 1000 / n;
    state.counters["trapezoids"] = double(trapezoids) / n;
}

void BM_FullFrame(benchmark::State& state) {
    const int shapes = int(state.range(0));
    Bench b;
    if (!b.Open(Scene(shapes))) {
        state.SkipWithError("no GL context or the scene does not load");
        return;
    }
    b.Frame(true);  // calibration
    double tess = 0;
    int64_t trapezoids = 0;
    for (auto _ : state) {
        b.Frame(true);
        trapezoids += b.draw->stats.trapezoids;
        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        b.draw->TessellateFrame();
        tess += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
    }
    Report(state, tess, trapezoids);
    state.SetComplexityN(shapes);
}
BENCHMARK(BM_FullFrame)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// The small object moves each frame; everything else stays.
void BM_PartialRedraw(benchmark::State& state) {
    const int shapes = int(state.range(0));
    Bench b;
    if (!b.Open(Scene(shapes))) {
        state.SkipWithError("no GL context or the scene does not load");
        return;
    }
    b.Frame(true);
    VqDListObject* mover = b.player.rootClip->displayList.At(kMoverDepth);
    if (!mover) {
        state.SkipWithError("no mover");
        return;
    }
    int64_t trapezoids = 0, partial = 0;
    int step = 0;
    for (auto _ : state) {
        mover->matrix.translateX = float(400 * 20 + (step++ % 40) * 20);
        mover->changed = true;
        b.Frame(false);
        trapezoids += b.draw->stats.trapezoids;
        partial += b.draw->stats.partial;
    }
    Report(state, 0, trapezoids);
    state.counters["partial_share"] = double(partial) / double(state.iterations());
}
BENCHMARK(BM_PartialRedraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
