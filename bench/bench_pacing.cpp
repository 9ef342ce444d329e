// The application playing a small movie (argument 0) and the 500 moving
// nested sprites (1) with its OpenGL engine at the movie's own frame rate,
// paced by the real clock, on an X server (run it under xvfb-run; it skips
// without a display): frames shown per second beside the movie's rate, and the
// process's CPU time per frame shown beside what drawing the same frames
// headless costs, measured in the same run (x_headless). Fast play is
// measured the same way.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "platform/gl.h"
#include "platform/gl_view.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "swf/reader.h"
#include "tests/support/bench_movies.h"
#include "tests/support/memory_stream.h"
#include "tests/support/swf_writer.h"

namespace {

constexpr int kFrames = 120, kRate = 30;

Bytes MovingSquares() {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 400, 400, 200, 30, 30);
    for (int d = 1; d <= 20; ++d) t.PlaceObject2(uint16_t(d), 1, d * 300, d * 200);
    t.ShowFrame();
    for (int f = 1; f < kFrames; ++f) {
        for (int d = 1; d <= 20; ++d)
            t.PlaceObject2(uint16_t(d), -1, (d * 300 + f * 20) % 10000, d * 200, "", true);
        t.ShowFrame();
    }
    t.End();
    SwfHeader h;
    h.frameCount = kFrames;
    h.frameRate88 = kRate << 8;
    return BuildSwf(h, t);
}

struct PacedMovie {
    Bytes bytes;
    int32_t width, height;  // its stage in pixels
};

const PacedMovie& Movie(int64_t which) {
    static const PacedMovie squares{MovingSquares(), 550, 400};
    static const PacedMovie sprites{MovingSpritesMovie(500, kFrames), 800, 600};
    return which == 0 ? squares : sprites;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds for drawing the movie's frames headless, one after another.
double HeadlessCpuPerFrame(const PacedMovie& movie) {
    VqPlayer player;
    VqPlayerScene scene{player};
    MemoryStream stream(movie.bytes);
    VqSwfReader reader;
    VqHeadlessView headless;
    if (!player.Init() || !reader.LoadMovie(stream, player) || headless.Open(movie.width, movie.height) != 0)
        return 0;
    VqGLDraw draw(&player, &scene, headless.TakeView());
    if (!draw.Init()) return 0;
    draw.RenderFrame(nullptr, -1, -1, true);
    const double start = CpuSeconds();
    for (int f = 1; f < kFrames; ++f) {
        player.StepTimeline();
        draw.RenderFrame(nullptr, -1, -1, false);
        draw.View()->MakeCurrent(headless.Surface());
        gGL.Finish();
        draw.View()->ReleaseCurrent();
    }
    return (CpuSeconds() - start) / (kFrames - 1);
}

void Play(benchmark::State& state, bool fast) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "bench_pacing";
    static char* argv[] = {name, nullptr};
    static QApplication* qt = new QApplication(argc, argv);
    (void)qt;
    const PacedMovie& movie = Movie(state.range(0));
    const double headless = HeadlessCpuPerFrame(movie);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    const QString path = home.path() + "/squares.swf";
    double cpu = 0, wall = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        COrvoPlayerApp app;
        if (!WriteFile(path.toStdString(), movie.bytes) || !app.InitInstance({path})) {
            state.SkipWithError("the window does not open");
            break;
        }
        app.Frame()->show();
        COrvoPlayerView& view = app.Frame()->View();
        view.SwitchPlaybackPath(false);  // the OpenGL engine, not the movie control
        view.Renderer().SetFastPlay(fast);
        QApplication::processEvents();
        // Two seconds of playing in the application's own event loop; a
        // light timer notes the frames shown.
        QElapsedTimer clock;
        const double start = CpuSeconds();
        clock.start();
        uint16_t last = view.GetCurrentFrame();
        QEventLoop loop;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] {
            const uint16_t now = view.GetCurrentFrame();
            frames += now != last;
            last = now;
        });
        sample.start(fast ? 2 : 10);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        sample.stop();
        cpu += CpuSeconds() - start;
        wall += double(clock.elapsed()) / 1000;
        app.ExitInstance();
    }
    if (frames == 0) return;
    state.counters["fps"] = double(frames) / wall;
    state.counters["movie_fps"] = kRate;
    state.counters["cpu_ms_per_frame"] = cpu * 1000 / double(frames);
    state.counters["headless_cpu_ms_per_frame"] = headless * 1000;
    if (headless > 0) state.counters["x_headless"] = cpu / double(frames) / headless;
}

void BM_PlayAtMovieRate(benchmark::State& state) { Play(state, false); }
void BM_FastPlay(benchmark::State& state) { Play(state, true); }

}  // namespace

BENCHMARK(BM_PlayAtMovieRate)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPlay)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
