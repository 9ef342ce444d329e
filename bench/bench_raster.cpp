// The raster backend against the OpenGL one (llvmpipe, headless) on the same
// movies in one run, at 800 by 600: 1,000 to 100,000 small curved shapes in
// whole frames, one shape of 100,000 edges, 500 nested sprites moving every
// frame, and the partial redraw of one small moving object over a static
// scene of 10,000 shapes. The GL runs are skipped where no context can be had.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "render/raster/raster_draw.h"
#include "swf/reader.h"
#include "tests/support/bench_scenes.h"
#include "tests/support/memory_stream.h"

namespace {

using bench_scenes::kHeight;
using bench_scenes::kWidth;

enum Backend { kRaster, kGL };

// A movie and a backend drawing it at 800 by 600.
struct Drawn {
    VqPlayer player;
    VqPlayerScene scene{player};
    VqHeadlessView headless;
    std::unique_ptr<VqDraw> draw;
    Backend backend = kRaster;

    bool Open(const Bytes& file, Backend b) {
        backend = b;
        MemoryStream stream(file);
        VqSwfReader reader;
        if (!player.Init() || !reader.LoadMovie(stream, player)) return false;
        if (b == kRaster) {
            auto raster = std::make_unique<VqRasterDraw>(&player, &scene);
            if (!raster->SetSize(kWidth, kHeight)) return false;
            draw = std::move(raster);
        } else {
            if (headless.Open(kWidth, kHeight) != 0) return false;
            draw = std::make_unique<VqGLDraw>(&player, &scene, headless.TakeView());
        }
        draw->dictionary = &player.dictionary;
        if (!draw->Init()) return false;
        player.StepTimeline();
        Frame(true);  // the GL backend calibrates in its first frame
        return true;
    }
    ~Drawn() { draw.reset(); }

    // One frame, finished: the GL one waited for.
    void Frame(bool forceFull) {
        draw->RenderFrame(nullptr, -1, -1, forceFull);
        if (backend == kGL) {
            auto& gl = static_cast<VqGLDraw&>(*draw);
            gl.View()->MakeCurrent(headless.Surface());
            gGL.Finish();
            gl.View()->ReleaseCurrent();
        }
    }
    bool Partial() const {
        return backend == kRaster ? static_cast<const VqRasterDraw&>(*draw).stats.partial
                                  : static_cast<const VqGLDraw&>(*draw).stats.partial;
    }
};

void Fps(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

bool OpenOrSkip(benchmark::State& state, Drawn& d, const Bytes& movie, Backend b) {
    if (d.Open(movie, b)) return true;
    state.SkipWithError(b == kGL ? "no GL context" : "the movie does not load");
    return false;
}

void BM_CurvedShapes(benchmark::State& state, Backend b) {
    const int shapes = int(state.range(0));
    Drawn d;
    if (!OpenOrSkip(state, d, bench_scenes::Scene(shapes), b)) return;
    for (auto _ : state) d.Frame(true);
    Fps(state);
    state.SetComplexityN(shapes);
}
BENCHMARK_CAPTURE(BM_CurvedShapes, raster, kRaster)
    ->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_CurvedShapes, gl, kGL)
    ->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ManyEdges(benchmark::State& state, Backend b) {
    Drawn d;
    if (!OpenOrSkip(state, d, bench_scenes::ManyEdges(100000), b)) return;
    for (auto _ : state) d.Frame(true);
    Fps(state);
}
BENCHMARK_CAPTURE(BM_ManyEdges, raster, kRaster)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ManyEdges, gl, kGL)->Unit(benchmark::kMillisecond);

// Every sprite moves every frame; the player steps between frames (its
// time is counted too) and the backend redraws what changed.
void BM_NestedSprites(benchmark::State& state, Backend b) {
    Drawn d;
    if (!OpenOrSkip(state, d, bench_scenes::NestedSprites(500), b)) return;
    for (auto _ : state) {
        d.player.StepTimeline();
        d.Frame(false);
    }
    Fps(state);
}
BENCHMARK_CAPTURE(BM_NestedSprites, raster, kRaster)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NestedSprites, gl, kGL)->Unit(benchmark::kMillisecond);

// One small object moves each frame over 10,000 still shapes: the frame
// redraws its changed area only; compare with BM_CurvedShapes/10000.
void BM_PartialRedraw(benchmark::State& state, Backend b) {
    Drawn d;
    if (!OpenOrSkip(state, d, bench_scenes::Scene(10000), b)) return;
    VqDListObject* mover = d.player.rootClip->displayList.At(bench_scenes::kMoverDepth);
    if (!mover) {
        state.SkipWithError("no mover");
        return;
    }
    int64_t partial = 0;
    int step = 0;
    for (auto _ : state) {
        mover->matrix.translateX = float(400 * 20 + (step++ % 40) * 20);
        mover->changed = true;
        d.Frame(false);
        partial += d.Partial();
    }
    Fps(state);
    state.counters["partial_share"] = double(partial) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_PartialRedraw, raster, kRaster)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PartialRedraw, gl, kGL)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
