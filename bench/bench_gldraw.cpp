// Frames drawn headless by the OpenGL backend at 800 by 600: a generated
// scene of 1,000 to 100,000 shapes with curves (circles and rounded
// triangles in sprites of at most 10,000 shapes each), whole frames, a
// partial redraw of one small moving object over the static scene, and 500
// moving nested sprites with gradients played through. Each reports the
// frame's time split into tessellation, submission and the GL finishing,
// the GL draw calls and trapezoids per frame, and the frame's time over
// the budget of 60 frames a second (x_60fps). Also one shape of 100,000
// edges and 400 translucent pictures with and without colour transforms.
// The quality argument, where there is one: 0 low (aliased), 1 high with
// edges smoothed by lines (as on a context without multisampling), 2 high
// with multisampling.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "tests/support/bench_movies.h"
#include "tests/support/bench_scenes.h"
#include "tests/support/memory_stream.h"

namespace {

using bench_scenes::kHeight;
using bench_scenes::kMoverDepth;
using bench_scenes::kWidth;
using bench_scenes::Scene;

// The GL's draw calls, counted by standing in for the table's entries.
int64_t gDraws = 0;
void (*gDrawArrays)(GLenum, GLint, GLsizei) = nullptr;
void (*gRectf)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
void CountedDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++gDraws;
    gDrawArrays(mode, first, count);
}
void CountedRectf(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
    ++gDraws;
    gRectf(x0, y0, x1, y1);
}
void CountDraws() {
    if (gGL.DrawArrays == CountedDrawArrays) return;
    gDrawArrays = gGL.DrawArrays;
    gRectf = gGL.Rectf;
    gGL.DrawArrays = CountedDrawArrays;
    gGL.Rectf = CountedRectf;
}

struct Bench {
    VqPlayer player;
    VqPlayerScene scene{player};
    VqHeadlessView headless;
    std::unique_ptr<VqGLDraw> draw;

    bool Open(const Bytes& file, int quality = 2) {
        MemoryStream stream(file);
        VqSwfReader reader;
        if (!player.Init() || !reader.LoadMovie(stream, player)) return false;
        player.highQuality = quality > 0;
        if (headless.Open(kWidth, kHeight) != 0) return false;
        draw = std::make_unique<VqGLDraw>(&player, &scene, headless.TakeView());
        draw->multisampleEnabled = quality == 2;
        if (!draw->Init()) return false;
        draw->dictionary = &player.dictionary;
        CountDraws();
        player.StepTimeline();
        return true;
    }
    ~Bench() { draw.reset(); }

    // One frame, waited for until the GL has finished it.
    void Frame(bool forceFull) {
        draw->RenderFrame(nullptr, -1, -1, forceFull);
        // Finish acts on the current context, so the context is made current around it. Without
        // the wait, the time measured could cover just the queuing of commands.
        draw->View()->MakeCurrent(headless.Surface());
        gGL.Finish();
        draw->View()->ReleaseCurrent();
    }
};

// Where a frame's time goes: the tessellation alone (the frame's walk again
// through the tessellator only), the rest of what the backend does before
// the GL has everything (submission), and the GL finishing it.
struct FrameTimes {
    double tessellation = 0, drawing = 0, finishing = 0;
    int64_t trapezoids = 0, draws = 0, frames = 0;

    // One frame; returns its time (drawing and finishing) for the
    // benchmark's manual timing.
    double Frame(Bench& b, bool forceFull);
    void Report(benchmark::State& state) const {
        const double n = double(frames);
        const double ms = (drawing + finishing) * 1000 / n;
        state.counters["fps"] = 1000 / ms;
        state.counters["frame_ms"] = ms;
        state.counters["tess_ms"] = tessellation * 1000 / n;
        state.counters["submit_ms"] = std::max(0.0, drawing - tessellation) * 1000 / n;
        state.counters["gl_ms"] = finishing * 1000 / n;
        state.counters["draws"] = double(draws) / n;
        state.counters["trapezoids"] = double(trapezoids) / n;
        // The counterpart: the frame budget at 60 frames a second.
        state.counters["x_60fps"] = ms / (1000.0 / 60);
    }
};

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double FrameTimes::Frame(Bench& b, bool forceFull) {
    const int64_t drawsBefore = gDraws;
    const auto t0 = std::chrono::steady_clock::now();
    b.draw->RenderFrame(nullptr, -1, -1, forceFull);
    const double drawn = Since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    b.draw->View()->MakeCurrent(b.headless.Surface());
    gGL.Finish();
    b.draw->View()->ReleaseCurrent();
    const double finished = Since(t1);
    drawing += drawn;
    finishing += finished;
    draws += gDraws - drawsBefore;
    trapezoids += b.draw->stats.trapezoids;
    const auto t2 = std::chrono::steady_clock::now();
    b.draw->TessellateFrame();
    tessellation += Since(t2);
    ++frames;
    return drawn + finished;
}

void BM_FullFrame(benchmark::State& state) {
    const int shapes = int(state.range(0));
    Bench b;
    if (!b.Open(Scene(shapes), int(state.range(1)))) {
        state.SkipWithError("no GL context or the scene does not load");
        return;
    }
    b.Frame(true);  // calibration
    FrameTimes times;
    for (auto _ : state) state.SetIterationTime(times.Frame(b, true));
    times.Report(state);
}
BENCHMARK(BM_FullFrame)
    ->ArgsProduct({{1000, 10000, 30000, 100000}, {2}})
    ->ArgsProduct({{10000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One shape of 100,000 edges, whole frames; x_one_sweep is their time over
// that of the frame swept without the workers.
void BM_BigShape(benchmark::State& state) {
    static const Bytes movie = BigShapeMovie(100000);
    Bench b;
    if (!b.Open(movie, int(state.range(0)))) {
        state.SkipWithError("no GL context or the shape does not load");
        return;
    }
    b.Frame(true);  // calibration
    FrameTimes times;
    for (auto _ : state) state.SetIterationTime(times.Frame(b, true));
    times.Report(state);
    // The counterpart: the same frame with the shape swept whole on this
    // thread instead of in bands on the workers.
    b.draw->bandedSweep = false;
    FrameTimes whole;
    const double oneSweep = whole.Frame(b, true);
    state.counters["x_one_sweep"] = (times.drawing + times.finishing) / double(times.frames) / oneSweep;
    state.counters["one_sweep_tess_ms"] = whole.tessellation * 1000;
}
BENCHMARK(BM_BigShape)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// 400 translucent pictures, plain (0) or each under a colour transform (1).
void BM_TransformedBitmaps(benchmark::State& state) {
    Bench b;
    if (!b.Open(TransformedBitmapsMovie(400, state.range(0) != 0))) {
        state.SkipWithError("no GL context or the movie does not load");
        return;
    }
    b.Frame(true);
    FrameTimes times;
    for (auto _ : state) state.SetIterationTime(times.Frame(b, true));
    times.Report(state);
}
BENCHMARK(BM_TransformedBitmaps)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 500 moving nested sprites with gradient fills, played through their 600
// frames as the player draws them (partial redraw of what changed).
void BM_MovingSprites(benchmark::State& state) {
    static const Bytes movie = MovingSpritesMovie(500, 600);
    Bench b;
    if (!b.Open(movie, int(state.range(0)))) {
        state.SkipWithError("no GL context or the movie does not load");
        return;
    }
    b.player.loop = true;
    b.Frame(true);  // calibration
    FrameTimes times;
    for (auto _ : state) {
        b.player.StepTimeline();
        state.SetIterationTime(times.Frame(b, false));
    }
    times.Report(state);
}
BENCHMARK(BM_MovingSprites)->Arg(0)->Arg(1)->Arg(2)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    FrameTimes times;
    int64_t partial = 0;
    int step = 0;
    for (auto _ : state) {
        mover->matrix.translateX = float(400 * 20 + (step++ % 40) * 20);
        mover->changed = true;
        state.SetIterationTime(times.Frame(b, false));
        partial += b.draw->stats.partial;
    }
    times.Report(state);
    state.counters["partial_share"] = double(partial) / double(state.iterations());
}
BENCHMARK(BM_PartialRedraw)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
