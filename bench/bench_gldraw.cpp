// Frames drawn headless by the OpenGL backend at 800 by 600: a generated
// scene of 1,000 to 100,000 shapes with curves (circles and rounded
// triangles in sprites of at most 10,000 shapes each), whole frames, and a
// partial redraw of one small moving object over the static scene; one
// shape of 100,000 edges; 500 moving nested sprites with gradients; 400
// translucent pictures with and without colour transforms. The quality
// argument: 0 low (aliased), 1 high with edges smoothed by lines, 2 high
// with multisampling.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "swf/reader.h"
#include "tests/support/bench_movies.h"
#include "tests/support/bench_scenes.h"
#include "tests/support/memory_stream.h"
#include "tests/support/shape_writer.h"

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

    bool Open(const Bytes& file, int quality = 1) {
        MemoryStream stream(file);
        VqSwfReader reader;
        player.loop = true;
        if (!player.Init() || !reader.LoadMovie(stream, player)) return false;
        player.highQuality = quality > 0;
        if (headless.Open(kWidth, kHeight) != 0) return false;
        draw = std::make_unique<VqGLDraw>(&player, &scene, headless.TakeView());
        draw->dictionary = &player.dictionary;
        draw->multisampleEnabled = quality == 2;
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

void Report(benchmark::State& state, double tessSeconds, int64_t trapezoids, int64_t draws) {
    const double n = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["tess_ms"] = tessSeconds * 1000 / n;
    state.counters["trapezoids"] = double(trapezoids) / n;
    state.counters["draws"] = double(draws) / n;
}

void BM_FullFrame(benchmark::State& state) {
    const int shapes = int(state.range(0));
    Bench b;
    if (!b.Open(Scene(shapes), int(state.range(1)))) {
        state.SkipWithError("no GL context or the scene does not load");
        return;
    }
    b.Frame(true);  // calibration
    double tess = 0;
    int64_t trapezoids = 0, draws = 0;
    for (auto _ : state) {
        b.Frame(true);
        trapezoids += b.draw->stats.trapezoids;
        draws += b.draw->stats.draws;
        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        b.draw->TessellateFrame();
        tess += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
    }
    Report(state, tess, trapezoids, draws);
}
BENCHMARK(BM_FullFrame)
    ->ArgsProduct({{1000, 10000, 30000, 100000}, {1}})
    ->ArgsProduct({{10000}, {0, 2}})
    ->Unit(benchmark::kMillisecond);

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
    int64_t trapezoids = 0, partial = 0, draws = 0;
    int step = 0;
    for (auto _ : state) {
        mover->matrix.translateX = float(400 * 20 + (step++ % 40) * 20);
        mover->changed = true;
        b.Frame(false);
        trapezoids += b.draw->stats.trapezoids;
        draws += b.draw->stats.draws;
        partial += b.draw->stats.partial;
    }
    Report(state, 0, trapezoids, draws);
    state.counters["partial_share"] = double(partial) / double(state.iterations());
}
BENCHMARK(BM_PartialRedraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One shape of 12,500 circles of eight curves each: 100,000 edges.
Bytes BigShape() {
    SwfTags t;
    t.SetBackgroundColor(250, 250, 245);
    SwfShape s;
    s.fills = {SwfFill::Solid(40, 120, 200)};
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> x(200, kWidth * 20 - 200), y(200, kHeight * 20 - 200);
    for (int c = 0; c < 12500; ++c) {
        const int32_t r = 60 + c % 80, ox = x(random), oy = y(random);
        s.Change({true, ox + r, oy, 0, 1});
        int32_t px = r, py = 0;
        for (int i = 1; i <= 8; ++i) {
            const double a = M_PI / 4 * i, m = a - M_PI / 8, rc = r / std::cos(M_PI / 8);
            const int32_t cx = int32_t(std::lround(rc * std::cos(m))), cy = int32_t(std::lround(rc * std::sin(m)));
            const int32_t nx = i == 8 ? r : int32_t(std::lround(r * std::cos(a)));
            const int32_t ny = i == 8 ? 0 : int32_t(std::lround(r * std::sin(a)));
            s.Curve(cx - px, cy - py, nx - cx, ny - cy);
            px = nx, py = ny;
        }
    }
    AddDefineShape(t, 1, 3, 0, kWidth * 20, 0, kHeight * 20, s);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame().End();
    SwfHeader h;
    h.xMax = kWidth * 20;
    h.yMax = kHeight * 20;
    return BuildSwf(h, t);
}

void BM_BigShape(benchmark::State& state) {
    Bench b;
    if (!b.Open(BigShape(), int(state.range(0)))) {
        state.SkipWithError("no GL context or the shape does not load");
        return;
    }
    b.Frame(true);
    int64_t trapezoids = 0, draws = 0;
    for (auto _ : state) {
        b.Frame(true);
        trapezoids += b.draw->stats.trapezoids;
        draws += b.draw->stats.draws;
    }
    Report(state, 0, trapezoids, draws);
}
BENCHMARK(BM_BigShape)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Plays a movie's frames one after another, each drawn as the player
// draws it (partial redraw of what changed).
void PlayFrames(benchmark::State& state, const Bytes& movie, int quality) {
    Bench b;
    if (!b.Open(movie, quality)) {
        state.SkipWithError("no GL context or the movie does not load");
        return;
    }
    b.Frame(true);
    int64_t trapezoids = 0, draws = 0;
    for (auto _ : state) {
        b.player.StepTimeline();
        b.Frame(false);
        trapezoids += b.draw->stats.trapezoids;
        draws += b.draw->stats.draws;
    }
    Report(state, 0, trapezoids, draws);
}

void BM_MovingSprites(benchmark::State& state) {
    static const Bytes movie = MovingSpritesMovie(500, 600);
    PlayFrames(state, movie, int(state.range(0)));
}
BENCHMARK(BM_MovingSprites)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 400 translucent pictures, plain (0) or under colour transforms (1).
void BM_TransformedBitmaps(benchmark::State& state) {
    const Bytes movie = TransformedBitmapsMovie(400, state.range(0) != 0);
    Bench b;
    if (!b.Open(movie, 2)) {
        state.SkipWithError("no GL context or the movie does not load");
        return;
    }
    b.Frame(true);
    int64_t trapezoids = 0, draws = 0;
    for (auto _ : state) {
        b.Frame(true);
        trapezoids += b.draw->stats.trapezoids;
        draws += b.draw->stats.draws;
    }
    Report(state, 0, trapezoids, draws);
}
BENCHMARK(BM_TransformedBitmaps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
