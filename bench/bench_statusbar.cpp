// What the toolbar and status bar cost while a movie plays: the real main
// window (on Qt's offscreen platform with drawing that only counts, so the
// bars' share is as large as it can be) plays a 600-frame movie as fast as it
// can, with the renderer's reports to the bars and without them. Under
// xvfb-run the window draws with OpenGL for real.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "app/status_bar.h"
#include "app/toolbar.h"
#include "core/sleep.h"
#include "tests/app/app_fixture.h"
#include "tests/support/swf_writer.h"

namespace {

Bytes MovingSquares() {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 400, 400, 200, 30, 30);
    for (int d = 1; d <= 50; ++d) t.PlaceObject2(uint16_t(d), 1, d * 200, d * 100);
    t.ShowFrame();
    for (int f = 1; f < 600; ++f) {
        for (int d = 1; d <= 50; ++d) t.PlaceObject2(uint16_t(d), -1, (d * 200 + f * 10) % 10000, d * 100, "", true);
        t.ShowFrame();
    }
    t.End();
    SwfHeader h;
    h.frameCount = 600;
    h.frameRate88 = 12 << 8;
    return BuildSwf(h, t);
}

// The application exists before any widget: on the X server when there is
// one, else offscreen.
struct QtFirst {
    QtFirst() {
        if (std::getenv("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
        OffscreenApp();
    }
};

struct Window : private QtFirst {
    // Real OpenGL drawing on an X server (xvfb-run), else drawing that only
    // counts under Qt's offscreen platform.
    Window() : app(std::getenv("DISPLAY") ? nullptr : &graphics, &clock, &sleeper) {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        QString path = home.path() + "/squares.swf";
        ok = WriteFile(path.toStdString(), MovingSquares()) && app.InitInstance({path});
        if (!ok) return;
        app.Frame()->show();
        app.Frame()->View().Renderer().SetFastPlay(true);
        QApplication::processEvents();
    }
    ~Window() { app.ExitInstance(); }
    QTemporaryDir home;
    VqManualClock clock{1000};
    VqManualSleeper sleeper{clock};
    CountingGraphics graphics;
    COrvoPlayerApp app;
    bool ok = false;
};

// One pass of the event loop runs one idle step (a frame in fast play) and
// paints what changed.
void BM_PlaybackFrames(benchmark::State& state) {
    const bool reports = state.range(0) != 0;
    Window window;
    if (!window.ok) {
        state.SkipWithError("no window");
        return;
    }
    COrvoPlayerFrame& frame = *window.app.Frame();
    frame.View().SetFeedback(reports ? frame.Feedback() : nullptr);
    COrvoPlayerView& view = frame.View();
    int64_t frames = 0;
    uint16_t last = view.GetCurrentFrame();
    for (auto _ : state) {
        window.clock.Advance(3);
        QApplication::processEvents();
        uint16_t now = view.GetCurrentFrame();
        frames += now != last;
        last = now;
    }
    state.SetItemsProcessed(frames);
    state.SetLabel(reports ? "with the bars' reports" : "without them");
}

}  // namespace

// Wall time: with real drawing much of a frame is spent in the GL driver.
BENCHMARK(BM_PlaybackFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
