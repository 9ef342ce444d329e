// Frames drawn headless by the OpenGL backend at 800 by 600: a generated
// scene of 1,000 to 100,000 shapes with curves (circles and rounded
// triangles in sprites of at most 10,000 shapes each), whole frames, and a
// partial redraw of one small moving object over the static scene.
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
#include "tests/support/memory_stream.h"
#include "tests/support/shape_writer.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int kShapeKinds = 16;
constexpr int kPerSprite = 10000;
constexpr uint16_t kMoverDepth = 60000;

// Shape kinds 1..16: circles of eight curves and triangles with one curved
// side, 6 to 20 pixels across, in assorted solid colours.
void AddShapes(SwfTags& t) {
    for (int k = 0; k < kShapeKinds; ++k) {
        SwfShape s;
        s.fills = {SwfFill::Solid(uint8_t(40 + k * 13), uint8_t(200 - k * 9), uint8_t(90 + k * 7))};
        const int32_t r = (3 + k % 8) * 20;
        if (k % 2 == 0) {
            s.Change({true, r, 0, 0, 1});
            int32_t x = r, y = 0;
            for (int i = 1; i <= 8; ++i) {
                const double a = M_PI / 4 * i, c = a - M_PI / 8, rc = r / std::cos(M_PI / 8);
                const int32_t cx = int32_t(std::lround(rc * std::cos(c))), cy = int32_t(std::lround(rc * std::sin(c)));
                const int32_t nx = i == 8 ? r : int32_t(std::lround(r * std::cos(a)));
                const int32_t ny = i == 8 ? 0 : int32_t(std::lround(r * std::sin(a)));
                s.Curve(cx - x, cy - y, nx - cx, ny - cy);
                x = nx, y = ny;
            }
        } else {
            s.Change({true, -r, r, 0, 1});
            s.Curve(r, -2 * r, r, 0);
            s.Line(0, 2 * r);
            s.Line(-2 * r, 0);
        }
        AddDefineShape(t, uint16_t(k + 1), 3, -r, r, -r, r, s);
    }
}

void Place(SwfTags& t, uint16_t depth, uint16_t id, int32_t x, int32_t y) { t.PlaceObject2(depth, id, x, y); }

// shapes in total, scattered over the stage; plus one small mover on top.
Bytes Scene(int shapes) {
    SwfTags t;
    t.SetBackgroundColor(250, 250, 245);
    AddShapes(t);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> x(0, kWidth * 20), y(0, kHeight * 20);
    std::uniform_int_distribution<int> kind(1, kShapeKinds);
    const int perSprite = std::min(shapes, kPerSprite);
    SwfTags sprite;
    for (int i = 0; i < perSprite; ++i) Place(sprite, uint16_t(i + 1), uint16_t(kind(random)), x(random), y(random));
    sprite.ShowFrame().End();
    t.DefineSprite(100, 1, sprite);
    const int sprites = (shapes + perSprite - 1) / perSprite;
    for (int s = 0; s < sprites; ++s) Place(t, uint16_t(s + 1), 100, (s % 3) * 200, (s / 3) * 150);
    Place(t, kMoverDepth, 1, 400 * 20, 300 * 20);
    t.ShowFrame().End();
    SwfHeader h;
    h.xMax = kWidth * 20;
    h.yMax = kHeight * 20;
    return BuildSwf(h, t);
}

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
