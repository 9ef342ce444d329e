// The toolbar's and the status bar's rules: the buttons and the slider for
// each play state, the panes' texts, and the real frame with its bars fed by
// the engine window (drawing that only counts, a manual clock).
#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>

#include <cmath>

#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "app/rate_meter.h"
#include "app/status_bar.h"
#include "app/toolbar.h"
#include "core/sleep.h"
#include "tests/app/app_fixture.h"
#include "tests/support/swf_writer.h"

TEST(ToolBarRules, ButtonsAndSliderForEachPlayState) {
    using B = VqButtonState;
    struct Case {
        int32_t state;
        B play, pause, stop;
    } cases[] = {
        {kPlayStateNoMovie, {false, false}, {false, false}, {false, false}},
        {kPlayStatePaused, {true, false}, {true, true}, {true, false}},
        {kPlayStatePlaying, {true, true}, {true, false}, {true, false}},
        {kPlayStateStopped, {true, false}, {false, false}, {true, true}},
        {kPlayStateEnded, {true, false}, {false, false}, {true, true}},
        {7, {false, false}, {false, false}, {false, false}},  // unknown: as without a movie
    };
    for (const Case& c : cases) {
        VqToolBarButtons b = VqButtonsFor(c.state);
        EXPECT_EQ(b.play, c.play) << "state " << c.state;
        EXPECT_EQ(b.pause, c.pause) << "state " << c.state;
        EXPECT_EQ(b.stop, c.stop) << "state " << c.state;
    }
    // The slider: a movie of more than one frame (its count is -1 else),
    // and a movie at all.
    struct SliderCase {
        int32_t count, state;
        bool enabled;
    } sliders[] = {
        {-1, kPlayStatePlaying, false}, {-1, kPlayStateNoMovie, false}, {600, kPlayStateNoMovie, false},
        {2, kPlayStatePaused, true},    {600, kPlayStateStopped, true}, {65535, kPlayStateEnded, true},
    };
    for (const SliderCase& c : sliders)
        EXPECT_EQ(VqSliderEnabledFor(c.count, c.state), c.enabled) << c.count << " frames, state " << c.state;
}

TEST(StatusBarTexts, FramesTimesRatesAndStates) {
    struct Case {
        int32_t frame, count;
        float rate;
        const char* time;
        const char* frames;
    } cases[] = {
        {130, 600, 12.0f, "00:10 / 00:50", " 帧: 130 / 600"},
        {0, 1, 12.0f, "00:00 / 00:00", " 帧: 1 / 1"},      // one frame: 0 >= 1 - 1
        {599, 600, 12.0f, "00:50 / 00:50", " 帧: 600 / 600"},  // the last frame reads n of n
        {600, 600, 12.0f, "00:50 / 00:50", " 帧: 600 / 600"},  // a counter run to the end
        {0, 0, 12.0f, "00:00 / 00:00", ""},                // no frames: the frame pane clears
        {5, 600, 0.0f, "", " 帧: 5 / 600"},                // no rate: the time pane clears
        {0, 65535, 1.0f, "00:00 / 1092:15", " 帧: 0 / 65535"},
        {65534, 65535, 1.0f, "1092:15 / 1092:15", " 帧: 65535 / 65535"},
        {45000, 65535, 12.0f, "62:30 / 91:01", " 帧: 45000 / 65535"},  // over an hour
        {10, 20, 0.5f, "00:20 / 00:40", " 帧: 10 / 20"},
        {1, 65535, 1.0f / 256, "04:16 / 279616:00", " 帧: 1 / 65535"},  // the slowest rate
        {3, 10, NAN, "", " 帧: 3 / 10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VqTimeText(c.frame, c.count, c.rate), QString(c.time)) << c.frame << " of " << c.count;
        EXPECT_EQ(VqFrameText(c.frame, c.count), QString(c.frames)) << c.frame << " of " << c.count;
    }
    struct Fps {
        uint32_t value;
        const char* text;
    } rates[] = {
        {1249, " 12.5 fps"}, {1244, " 12.4 fps"}, {0, ""},           {1, "  0.0 fps"},
        {95, "  1.0 fps"},   {2999, " 30.0 fps"}, {99995, " 1000.0 fps"}, {0xFFFFFFFFu, " 42949673.0 fps"},
    };
    for (const Fps& r : rates) EXPECT_EQ(VqFpsText(r.value), QString(r.text)) << r.value;
    EXPECT_EQ(VqStateText(kPlayStateNoMovie), "");
    EXPECT_EQ(VqStateText(kPlayStateStopped), "已停止");
    EXPECT_EQ(VqStateText(kPlayStatePaused), "已暂停");
    EXPECT_EQ(VqStateText(kPlayStatePlaying), "播放中");
    EXPECT_EQ(VqStateText(kPlayStateEnded), "结束");
}

namespace {

Bytes Movie(uint16_t rate, uint16_t frames) {
    SwfTags tags;
    for (int i = 0; i < frames; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.frameRate88 = uint16_t(rate << 8);
    header.frameCount = frames;
    header.xMax = 11000;
    header.yMax = 8000;
    return BuildSwf(header, tags);
}

class FrameBars : public ::testing::Test, private OffscreenAppHolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.Frame();
        // The own engine's window, whose pacing runs on the test's clock.
        frame->Execute(kCmdAcceleration);
        toolBar = frame->ToolBar();
        statusBar = frame->StatusBar();
    }
    void TearDown() override { app.ExitInstance(); }

    QString Write(const char* name, const Bytes& bytes) {
        QString path = home.path() + "/" + name;
        EXPECT_TRUE(WriteFile(path.toStdString(), bytes));
        return path;
    }
    QString Pane(int32_t pane) const { return statusBar->PaneText(pane); }
    VqButtonState Button(int32_t id) const {
        QAction* b = toolBar->Button(id);
        return {b->isEnabled(), b->isChecked()};
    }
    void Idle(int steps) {
        for (int i = 0; i < steps; ++i) frame->View().IdleStep();
    }

    QTemporaryDir home;
    VqManualClock clock{1000};
    VqManualSleeper sleeper{clock};
    CountingGraphics graphics;
    COrvoPlayerApp app{&graphics, &clock, &sleeper};
    COrvoPlayerFrame* frame = nullptr;
    VqWToolBar* toolBar = nullptr;
    VqWStatusBar* statusBar = nullptr;
};

}  // namespace

TEST_F(FrameBars, FollowTheMovieAndSeekFromTheSlider) {
    // No movie: nothing to press, nothing to show.
    EXPECT_FALSE(Button(kCmdPlayPause).enabled);
    EXPECT_FALSE(toolBar->Slider()->isEnabled());
    EXPECT_EQ(Pane(VqWStatusBar::kPaneMessage), "");
    EXPECT_EQ(Pane(VqWStatusBar::kPaneFrame), "");
    EXPECT_TRUE(frame->Action(kCmdToolBar)->isEnabled());

    // A 12 fps movie of 600 frames plays: the slider runs 0 to 599 and
    // follows it, and the panes count frames and seconds.
    ASSERT_TRUE(app.OpenDocumentFile(Write("long.swf", Movie(12, 600))));
    EXPECT_EQ(Pane(VqWStatusBar::kPaneMessage), "播放中");
    EXPECT_EQ(Button(kCmdPlayPause), (VqButtonState{true, true}));
    EXPECT_EQ(Button(VqWToolBar::kIdPause), (VqButtonState{true, false}));
    CVqSlider* slider = toolBar->Slider();
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(slider->Maximum(), 599);
    Idle(400);
    uint16_t at = frame->View().GetCurrentFrame();
    ASSERT_GT(at, 10);
    EXPECT_EQ(slider->Pos(), at);
    EXPECT_EQ(Pane(VqWStatusBar::kPaneFrame), QString(" 帧: %1 / 600").arg(at));
    EXPECT_EQ(Pane(VqWStatusBar::kPaneTime), VqTimeText(at, 600, 12.0f));
    EXPECT_EQ(Pane(VqWStatusBar::kPaneFps).trimmed(), "12.0 fps");

    // The user moves the slider to its middle: the movie pauses there and
    // stays; the panes and the slider agree with it.
    slider->resize(374, 22);
    slider->TrackToPoint(187);  // 180 * 599 / 360 = 299
    EXPECT_EQ(frame->View().GetPlayState(), kPlayStatePaused);
    EXPECT_EQ(frame->View().GetCurrentFrame(), 299);
    EXPECT_EQ(Pane(VqWStatusBar::kPaneMessage), "已暂停");
    EXPECT_EQ(Button(VqWToolBar::kIdPause), (VqButtonState{true, true}));
    Idle(50);
    EXPECT_EQ(frame->View().GetCurrentFrame(), 299);
    EXPECT_EQ(slider->Pos(), 299);
    EXPECT_EQ(Pane(VqWStatusBar::kPaneFrame), " 帧: 299 / 600");
    EXPECT_EQ(Pane(VqWStatusBar::kPaneTime), "00:24 / 00:50");
    // Moving it while paused keeps it paused; playing goes on from there.
    slider->TrackToPoint(367);
    EXPECT_EQ(frame->View().GetCurrentFrame(), 599);
    EXPECT_EQ(frame->View().GetPlayState(), kPlayStatePaused);
    slider->TrackToPoint(7);
    frame->Execute(VqWToolBar::kIdPause);  // the pause button toggles too
    EXPECT_EQ(frame->View().GetPlayState(), kPlayStatePlaying);
    Idle(100);
    EXPECT_GT(frame->View().GetCurrentFrame(), 0);

    // Stop: stopped at frame 0, the stop button pressed, the slider home.
    frame->Execute(kCmdStop);
    Idle(20);
    EXPECT_EQ(Pane(VqWStatusBar::kPaneMessage), "已停止");
    EXPECT_EQ(Button(kCmdStop), (VqButtonState{true, true}));
    EXPECT_EQ(Button(VqWToolBar::kIdPause), (VqButtonState{false, false}));
    EXPECT_EQ(slider->Pos(), 0);

    // A movie of one frame: no slider, frame 1 of 1.
    ASSERT_TRUE(app.OpenDocumentFile(Write("one.swf", Movie(12, 1))));
    Idle(30);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(toolBar->SliderFrameCount(), -1);
    EXPECT_EQ(Pane(VqWStatusBar::kPaneFrame), " 帧: 1 / 1");
    slider->TrackToPoint(300);
    EXPECT_EQ(frame->View().GetPlayState(), kPlayStatePlaying) << "a disabled slider seeks nothing";

    // Close: the bars forget the movie.
    ASSERT_TRUE(app.OpenDocumentFile(Write("again.swf", Movie(12, 600))));
    Idle(100);
    frame->Execute(kCmdClose);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->Pos(), 0);
    EXPECT_FALSE(Button(kCmdPlayPause).enabled);
    EXPECT_EQ(Pane(VqWStatusBar::kPaneMessage), "");
    EXPECT_EQ(Pane(VqWStatusBar::kPaneFrame), "");
    EXPECT_EQ(Pane(VqWStatusBar::kPaneFps), "");
    frame->Execute(kCmdPlayPause);
    frame->Execute(VqWToolBar::kIdPause);
    EXPECT_FALSE(Button(kCmdPlayPause).pressed) << "a click without a movie leaves no button pressed";
}

TEST_F(FrameBars, ViewMenuShowsAndHidesTheBars) {
    frame->show();
    for (int32_t id : {kCmdToolBar, kCmdStatusBar}) {
        QWidget* bar = id == kCmdToolBar ? static_cast<QWidget*>(toolBar) : statusBar;
        EXPECT_TRUE(frame->Action(id)->isChecked());
        int before = frame->View().height();
        frame->Execute(id);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(frame->Action(id)->isChecked());
        QApplication::processEvents();
        EXPECT_GT(frame->View().height(), before) << "the bar's room goes to the movie";
        frame->Execute(id);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(frame->Action(id)->isChecked());
    }
}

TEST(RateMeter, FramesOfTheLastSecondOverTheirTime) {
    struct Case {
        const char* what;
        uint32_t stepMs;
        uint32_t framesPerStep;
        int steps;
        uint32_t frameCount;
        uint32_t expect;  // times 100
    } cases[] = {
        {"30 fps", 33, 1, 90, 1000, 100000 / 33},
        {"30 fps through a loop of 6", 33, 1, 90, 6, 100000 / 33},
        {"half a frame a second", 2000, 1, 4, 100, 50},
        {"two frames at once at 15 a second", 133, 2, 30, 1000, 200000 / 133},
        {"too little time to say", 100, 1, 3, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VqRateMeter meter;
        uint32_t now = 0xFFFFF000u;  // the clock wraps on the way
        uint32_t frame = 1;
        for (int i = 0; i < c.steps; ++i) {
            meter.Note(now, frame);
            now += c.stepMs;
            frame += c.framesPerStep;
            if (frame > c.frameCount) frame -= c.frameCount;
        }
        EXPECT_EQ(meter.RateTimes100(), c.expect);
    }
    VqRateMeter meter;
    meter.Note(0, 1);
    meter.Note(500, 5);
    EXPECT_EQ(meter.RateTimes100(), 800u);
    meter.Note(700, 5);  // the same frame again says nothing new
    EXPECT_EQ(meter.RateTimes100(), 800u);
    meter.Restart();
    EXPECT_EQ(meter.RateTimes100(), 0u);
}
