// The engine window's logic under Qt's offscreen platform: pacing against a
// manual clock and sleep, the movie area's layout, the mouse as the movie
// sees it and the cursor hiding, with a drawing backend that only counts.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <vector>

#include "app/orvo_renderer.h"
#include "audio/audio_clock.h"
#include "platform/wave_device_wav.h"
#include "player/movie_clip.h"
#include "tests/support/sound_movie.h"
#include "core/sleep.h"
#include "player/player.h"
#include "tests/app/app_fixture.h"
#include "tests/support/memory_stream.h"
#include "tests/support/swf_writer.h"

namespace {

// Builds a movie of empty frames, so the tests see only timing and layout. The size is in
// twentieths of a pixel: the default 11000 by 8000 makes 550 by 400.
Bytes Movie(uint16_t rate, uint16_t frames, int32_t width = 11000, int32_t height = 8000) {
    SwfTags tags;
    for (int i = 0; i < frames; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    // The header keeps the rate as 8.8 fixed point, so 12 becomes 12 * 256 = 3072. Whole rates up
    // to 255 fit.
    header.frameRate88 = uint16_t(rate << 8);
    header.frameCount = frames;
    header.xMax = width;
    header.yMax = height;
    return BuildSwf(header, tags);
}

// Keeps the last value of each report, and a count of the frame reports only. UpdateState is not
// overridden, so state changes leave no trace here.
struct RecordingFeedback : VqUIFeedBack {
    void ShowFrameCount(uint16_t n) override { count = n; }
    void ShowFrame(uint16_t f) override { frame = f; ++frames; }
    void ShowFps(uint32_t fps) override { lastFps = fps; }
    uint16_t count = 0, frame = 0;
    int frames = 0;
    uint32_t lastFps = 0;
};

// The application holder is a base so that it is constructed before the members: owner is a
// QWidget, and Qt needs a QApplication before the first widget.
class RendererTest : public ::testing::Test, private OffscreenAppHolder {
protected:
    // Members are initialised in the order they are declared, so clock must stay above sleeper. A
    // sleep moves this clock on instead of blocking, which is what lets the loops on clock.now
    // finish.
    RendererTest() : sleeper(clock) {}

    // The stream lives only for this call, so LoadStream has to take all it needs before it
    // returns. A failed ASSERT leaves this helper but not the calling test, which goes on.
    void Load(const Bytes& swf) {
        MemoryStream stream(swf);
        ASSERT_TRUE(renderer->LoadStream(stream));
    }

    // Simulated time starts at 1000, so a movie loaded at once at 12 fps has its first frame due
    // at 1083 and its twelfth at 2000.
    VqManualClock clock{1000};
    VqManualSleeper sleeper;
    CountingGraphics graphics;
    QWidget owner;
    // Declared last so that it is destroyed first, while the graphics, clock, sleeper and owner it
    // was given still exist.
    std::unique_ptr<OrvoRenderer> renderer{new OrvoRenderer(&graphics, &clock, &sleeper)};
};

}  // namespace

TEST_F(RendererTest, TwelveFramesPerSimulatedSecond) {
    Load(Movie(12, 100));
    // 1000 / 12 = 83 ms a frame, a fifth of it between checks, the last
    // check of a period waiting only until the frame falls due: each frame
    // is drawn when it is due, not up to a check later.
    std::vector<uint32_t> drawnAt;
    // Nothing but the sleeps inside IdleStep moves the clock here. Five waits of 16 ms reach 1080,
    // and a last one of about 3 ms reaches the first frame.
    while (clock.now < 2000) {
        const int before = graphics.frames;
        renderer->IdleStep();
        // The clock is read after the step, so a step that draws must not also sleep: a wait of 16
        // ms would push the recorded time past the tolerance below.
        if (graphics.frames != before) drawnAt.push_back(clock.now);
        ASSERT_LE(sleeper.last, 16u);
    }
    EXPECT_EQ(graphics.frames, 11);
    renderer->IdleStep();
    EXPECT_EQ(graphics.frames, 12) << "the twelfth falls due at 2000, when the last wait ends";
    EXPECT_EQ(renderer->GetCurrentFrame(), 12);
    ASSERT_EQ(drawnAt.size(), 11u);
    for (size_t i = 0; i < drawnAt.size(); ++i) {
        // Frame i + 1 falls due at 1000 + (i + 1) * 1000 / 12, the clock
        // counting whole milliseconds.
        const double due = 1000 + double(i + 1) * 1000.0 / 12;
        // For i = 0 the frame is due at 1083.3, so 1083 passes. Waiting whole checks of 16 ms
        // would draw it at 1096 and fail.
        EXPECT_GE(double(drawnAt[i]), due - 1) << i;
        EXPECT_LT(double(drawnAt[i]), due + 1) << i;
    }
}

// A stall must neither drop frames nor draw them in one burst: the missed ones are made up one to
// a call, without sleeping, so the window can handle events between them.
TEST_F(RendererTest, CatchesUpOneFramePerCallAfterAStall) {
    Load(Movie(12, 100));
    while (clock.now < 2000 + 16) renderer->IdleStep();
    ASSERT_EQ(graphics.frames, 12);
    // The clock goes from 2016 to 4016. By then 36 frames have fallen due, the last at 4000, and
    // 12 are drawn, which leaves 24 for the loop. The next is due at 4083, so the call after the
    // loop waits.
    clock.Advance(2000);  // the window was busy for two seconds
    int sleeps = sleeper.count;
    for (int call = 1; call <= 24; ++call) {
        renderer->IdleStep();
        EXPECT_EQ(graphics.frames, 12 + call) << "each call draws one frame";
    }
    EXPECT_EQ(sleeper.count, sleeps) << "no sleep while behind";
    renderer->IdleStep();
    EXPECT_EQ(graphics.frames, 36);
    EXPECT_EQ(sleeper.count, sleeps + 1) << "caught up: waits again";
}

TEST_F(RendererTest, TwentyFourFramesSleepEightMsBetweenChecks) {
    Load(Movie(24, 10));
    renderer->IdleStep();
    EXPECT_EQ(sleeper.last, 8u);  // (1000 / 24 = 41) / 5
    // The first frame falls due about 41 ms after the load, so a single wait of 8 ms ends well
    // before it.
    EXPECT_EQ(graphics.frames, 0);
}

// Fast play draws on every step whatever the clock says and turns the sound off. Leaving it must
// count the next frame from that moment, not from the old schedule.
TEST_F(RendererTest, LeavingFastPlayRestartsTheClock) {
    Load(Movie(12, 200));
    renderer->SetFastPlay(true);
    EXPECT_FALSE(renderer->Player()->soundEnabled);
    for (int i = 0; i < 50; ++i) renderer->IdleStep();
    EXPECT_EQ(graphics.frames, 50);
    EXPECT_EQ(sleeper.count, 0) << "fast play never waits";
    // Five seconds are worth 60 frames at 12 fps. Had the due time not been reset, the next step
    // would draw at once.
    clock.Advance(5000);
    renderer->SetFastPlay(false);
    EXPECT_TRUE(renderer->Player()->soundEnabled);
    renderer->IdleStep();
    EXPECT_EQ(graphics.frames, 50) << "no race to catch up with the fast-play time";
    // Just over one period of 83.3 ms, so exactly one more frame is due.
    clock.Advance(84);
    renderer->IdleStep();
    EXPECT_EQ(graphics.frames, 51);
}

TEST_F(RendererTest, PausedMovieStillTicksButKeepsItsFrame) {
    Load(Movie(12, 100));
    renderer->SetPlaying(false);
    EXPECT_EQ(renderer->GetPlayState(), kPlayStatePaused);
    while (clock.now < 2000) renderer->IdleStep();
    // The frame number is 0 until the first frame has been applied, so a paused second at 12 fps
    // did not apply even that one.
    EXPECT_EQ(renderer->GetCurrentFrame(), 0);
    renderer->SetPlaying(true);
    EXPECT_EQ(renderer->GetPlayState(), kPlayStatePlaying);
}

TEST_F(RendererTest, FrameRateMeterAndFrameReports) {
    RecordingFeedback feedback;
    // Set before the load, so the frame count has to arrive as part of loading.
    renderer->SetFeedback(&feedback);
    Load(Movie(12, 100));
    EXPECT_EQ(feedback.count, 100);
    while (clock.now < 3000 + 16) renderer->IdleStep();
    // Two seconds at 12 fps, with one report for each frame.
    EXPECT_EQ(feedback.frames, 24);
    EXPECT_EQ(feedback.frame, 24);
    // The frames of the last second.
    EXPECT_NEAR(double(feedback.lastFps), 1200.0, 60.0);
    // Paused, the movie still ticks but has no rate.
    renderer->SetPlaying(false);
    // The rate is in hundredths of a frame per second, so 12 fps reads 1200. Pausing reports the 0
    // itself, with no idle step in between.
    EXPECT_EQ(feedback.lastFps, 0u);
    while (clock.now < 4000) renderer->IdleStep();
    EXPECT_EQ(feedback.lastFps, 0u) << "a rate while paused";
    // Playing again, a second later it reads the movie's rate again.
    renderer->SetPlaying(true);
    while (clock.now < 5500) renderer->IdleStep();
    // Playing resumed at about 4000, so the meter has had some 1.5 seconds, more than the one
    // second it measures over.
    EXPECT_NEAR(double(feedback.lastFps), 1200.0, 60.0);
}

// With nothing to show, a step must still sleep, or the idle loop would spin. The wait is a fixed
// 30 ms, since there is no frame rate to derive it from.
TEST_F(RendererTest, WithoutMovieOrDrawingItOnlySleeps) {
    renderer->IdleStep();
    EXPECT_EQ(sleeper.last, 30u);
    graphics.failDraw = true;
    Load(Movie(12, 10));  // the load succeeds without drawing
    EXPECT_EQ(renderer->GetPlayState(), kPlayStateNoMovie);
    renderer->IdleStep();
    EXPECT_EQ(sleeper.last, 30u);
    EXPECT_EQ(graphics.frames, 0);
}

TEST_F(RendererTest, FailingViewOrHostileBytesFailTheLoad) {
    graphics.failView = true;
    Bytes movie = Movie(12, 10);
    MemoryStream stream(movie);
    EXPECT_FALSE(renderer->LoadStream(stream));
    // Cleared so that the failures below come from the bytes alone.
    graphics.failView = false;
    Bytes truncated = Movie(12, 10);
    // Twelve bytes end inside the header, within the stage rectangle and before the frame rate and
    // count.
    truncated.resize(12);
    MemoryStream shortStream(truncated);
    EXPECT_FALSE(renderer->LoadStream(shortStream));
    EXPECT_EQ(renderer->Player(), nullptr);
    Bytes garbage(64, 0xEE);
    MemoryStream garbageStream(garbage);
    EXPECT_FALSE(renderer->LoadStream(garbageStream));
    EXPECT_FALSE(renderer->LoadFile("/nonexistent/movie.swf"));
}

// A rate of 0 gives no period from 1000 / rate. The steps must still return, and with a bounded
// wait, so that the window keeps answering.
TEST_F(RendererTest, ZeroFrameRateDoesNotFreezeTheWindow) {
    SwfTags tags;
    tags.ShowFrame().End();
    SwfHeader header;
    header.frameRate88 = 0;
    Bytes movie = BuildSwf(header, tags);
    MemoryStream stream(movie);
    ASSERT_TRUE(renderer->LoadStream(stream));
    renderer->IdleStep();
    renderer->IdleStep();
    EXPECT_LE(sleeper.last, 100u);
}

TEST_F(RendererTest, ResizeKeepsTheAspectInsideTheMargins) {
    ASSERT_TRUE(renderer->Create(&owner));
    renderer->SetMargins(10, 10);
    // No movie is loaded, so the aspect is 4:3. The margins take 20 across and 30 down. For 300 by
    // 200 that leaves 280 by 170: 170 * 4 / 3 = 226.7 rounds to 227, and the spare 53 puts the
    // left edge at 10 + 26 = 36.
    struct Case {
        int cx, cy;
        QRect area;
    } cases[] = {
        {300, 200, QRect(36, 10, 227, 170)},  // height limits: 170 * 4/3
        {300, 400, QRect(10, 90, 280, 210)},  // width limits: 280 / (4/3)
        {500, 100, QRect(203, 10, 93, 70)},
        {15, 15, QRect()},                    // no room for the margins
    };
    for (const Case& c : cases) {
        renderer->Resize(c.cx, c.cy);
        EXPECT_EQ(renderer->MovieArea(), c.area.isNull() ? QRect(0, 0, 0, 0) : c.area) << c.cx << "x" << c.cy;
        // A null area marks a size with no room, where the window keeps its last geometry, so only
        // the other cases compare it.
        if (!c.area.isNull()) {
            EXPECT_EQ(renderer->geometry(), c.area);
        }
    }
    // Too small leaves the window where it was; a zero size changes nothing.
    EXPECT_EQ(renderer->geometry(), QRect(203, 10, 93, 70));
    renderer->Resize(300, 200);
    renderer->Resize(0, 200);
    EXPECT_EQ(renderer->MovieArea(), QRect(36, 10, 227, 170));
    int32_t l, r, t, b;
    renderer->GetMargins(&l, &r, &t, &b);
    // SetMargins(10, 10) gives a bottom margin of 20, twice the top one, which is why a height of
    // 200 leaves 170.
    EXPECT_EQ(b, 20);
}

TEST_F(RendererTest, ResizeUsesTheMovieAspect) {
    ASSERT_TRUE(renderer->Create(&owner));
    renderer->SetMargins(10, 10);
    renderer->Resize(300, 200);
    // The load itself fits the movie into the last size given, with no further Resize. A square
    // 170 high leaves 110 of the 280 across, so it starts at 10 + 55 = 65.
    Load(Movie(12, 5, 4000, 4000));  // 200 by 200: square
    EXPECT_EQ(renderer->MovieArea(), QRect(65, 10, 170, 170));
    int32_t w, h;
    renderer->GetMovieSize(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 200);
}

TEST_F(RendererTest, MouseOnTheMarginReachesThePlayerAsOutside) {
    owner.resize(300, 200);
    ASSERT_TRUE(renderer->Create(&owner));
    renderer->SetMargins(10, 10);
    renderer->Resize(300, 200);
    Load(Movie(12, 100));
    // HandleMouse takes screen positions, so they are built from the window's own origin and hold
    // wherever the window is placed.
    QPoint origin = renderer->mapToGlobal(QPoint(0, 0));
    renderer->HandleMouse(1, origin + QPoint(5, 7), OrvoRenderer::kMouseDown, 0, true);
    EXPECT_EQ(renderer->PlayerMouseX(), 5);
    EXPECT_EQ(renderer->PlayerMouseY(), 7);
    EXPECT_TRUE(renderer->PlayerMouseDown());
    // More than one period of 83 ms, so the next step draws a frame and hands the mouse position
    // to the drawing.
    clock.Advance(100);
    renderer->IdleStep();
    auto* draw = static_cast<CountingDraw*>(renderer->Draw());
    EXPECT_EQ(draw->lastX, 5);
    EXPECT_EQ(draw->lastY, 7);
    // The view forwards a click on its margin, left of the movie area.
    renderer->HandleMouse(1, origin + QPoint(-3, 20), OrvoRenderer::kMouseDown, 0, false);
    // Outside is -1 for both coordinates, even though 20 alone would lie within the height.
    EXPECT_EQ(renderer->PlayerMouseX(), -1);
    EXPECT_EQ(renderer->PlayerMouseY(), -1);
    // Positions inside run from 0 to width - 1, so x = width is the first one outside.
    renderer->HandleMouse(1, origin + QPoint(renderer->MovieArea().width(), 20), OrvoRenderer::kMouseMove, 0, true);
    EXPECT_EQ(renderer->PlayerMouseX(), -1) << "the right edge is outside";
    renderer->HandleMouse(3, origin + QPoint(1, 1), OrvoRenderer::kMouseUp, 0, true);
    EXPECT_TRUE(renderer->PlayerMouseDown()) << "the right button leaves it";
    renderer->HandleMouse(1, origin + QPoint(1, 1), OrvoRenderer::kMouseUp, 0, true);
    EXPECT_FALSE(renderer->PlayerMouseDown());
    clock.Advance(100);
    renderer->IdleStep();
    EXPECT_EQ(draw->lastX, 1);
    EXPECT_EQ(renderer->CurrentCursor().shape(), Qt::ArrowCursor);
}

TEST_F(RendererTest, CursorHidesOnlyInFullScreen) {
    owner.show();
    ASSERT_TRUE(renderer->Create(&owner));
    bool fullScreen = false;
    // The first argument is handed back to both callbacks. The second callback reads the flag
    // through it at each check, so changing fullScreen below needs no further call.
    renderer->SetViewHooks(&fullScreen, [](void*) {}, [](void* c) { return *static_cast<bool*>(c); });
    renderer->HandleMouse(0, QPoint(1, 1), OrvoRenderer::kMouseMove, 0, true);
    clock.Advance(5000);
    renderer->CheckCursorHide();
    EXPECT_NE(renderer->CurrentCursor().shape(), Qt::BlankCursor) << "not in full screen";
    fullScreen = true;
    // The last move is already 5000 ms old, so the two seconds have to be started again before the
    // limit can be tested.
    renderer->HandleMouse(0, QPoint(1, 1), OrvoRenderer::kMouseMove, 0, true);
    clock.Advance(1999);
    renderer->CheckCursorHide();
    EXPECT_NE(renderer->CurrentCursor().shape(), Qt::BlankCursor) << "mouse moved 1999 ms ago";
    // Brings the idle time to exactly 2000 ms: the limit itself already hides the cursor.
    clock.Advance(1);
    renderer->CheckCursorHide();
    EXPECT_EQ(renderer->CurrentCursor().shape(), Qt::BlankCursor);
    renderer->HandleMouse(0, QPoint(2, 2), OrvoRenderer::kMouseMove, 0, true);
    EXPECT_NE(renderer->CurrentCursor().shape(), Qt::BlankCursor) << "the mouse shows it again";
}

// Leaving the menu resumes only what entering it paused. A movie the user had paused before stays
// paused.
TEST_F(RendererTest, MenuPausesAPlayingMovieOnly) {
    Load(Movie(12, 100));
    renderer->EnterMenuLoop();
    EXPECT_EQ(renderer->GetPlayState(), kPlayStatePaused);
    renderer->ExitMenuLoop();
    EXPECT_EQ(renderer->GetPlayState(), kPlayStatePlaying);
    renderer->SetPlaying(false);
    renderer->EnterMenuLoop();
    renderer->ExitMenuLoop();
    EXPECT_EQ(renderer->GetPlayState(), kPlayStatePaused);
}

TEST_F(RendererTest, SeekRewindAndDrawingModes) {
    Load(Movie(12, 30));
    // Far beyond the 30 frames, so the seek has to stop within the movie.
    renderer->Seek(500);
    EXPECT_LE(renderer->GetCurrentFrame(), 30);
    renderer->Rewind();
    EXPECT_EQ(renderer->GetCurrentFrame(), 0);
    renderer->SetOutline(true);
    EXPECT_TRUE(renderer->Outline());
    EXPECT_FALSE(renderer->BWOutline());
    renderer->SetBWOutline(true);
    EXPECT_TRUE(renderer->BWOutline());
    renderer->SetViewMode(kViewCube3D);
    EXPECT_EQ(renderer->ViewMode(), kViewCube3D);
    EXPECT_TRUE(renderer->Draw()->autoRotate);
    // A 3D view redraws every 16 ms between frames and keeps the mouse
    // away from the movie.
    int frames = graphics.frames;
    // The clock has not moved since the load, so no movie frame is due: the extra drawing comes
    // from the 3D view alone.
    renderer->IdleStep();
    EXPECT_EQ(sleeper.last, 16u);
    EXPECT_EQ(graphics.frames, frames + 1);
}

namespace {

// Sleeping moves the stepped clock, and with it the audio thread.
class SteppedSleeper : public VqSleeper {
public:
    explicit SteppedSleeper(VqSteppedAudioClock& clock) : clock_(clock) {}
    // Returns without blocking, so minutes of playback run as fast as the steps can be computed.
    void Sleep(uint32_t ms) override { clock_.Advance(ms); }

private:
    VqSteppedAudioClock& clock_;
};

// Lets a test look at the device the renderer plays to. Make has the form of a plain callback with
// a context pointer; path and clock must be set before it runs.
struct WavOutput {
    static VqWaveDevice* Make(void* self) {
        auto* out = static_cast<WavOutput*>(self);
        // The pointer kept here is only for inspection and is valid only while the movie's player
        // lives.
        out->device = VqNewWavFileDevice(out->path.c_str(), *out->clock);
        return out->device;
    }
    std::string path;
    VqSteppedAudioClock* clock = nullptr;
    VqWavFileDevice* device = nullptr;  // owned by the player's audio manager
};

// An engine window on a stepped clock whose sound goes to a WAV file.
struct SoundRenderer {
    // The output is set before any load, because the device is made while a movie with sound
    // loads.
    explicit SoundRenderer(const char* wavName) : output{TempPath(wavName), &clock} {
        renderer.SetAudioOutput(&WavOutput::Make, &output, &clock);
    }
    // Unloading comes first so that the device has let go of the file before it is removed.
    ~SoundRenderer() {
        renderer.Unload();
        std::remove(output.path.c_str());
    }
    // The clock is declared before everything that holds its address and the renderer after
    // everything it uses, so destruction in reverse order never leaves one of them with a dead
    // pointer.
    VqSteppedAudioClock clock;
    SteppedSleeper sleeper{clock};
    CountingGraphics graphics;
    WavOutput output;
    OrvoRenderer renderer{&graphics, &clock, &sleeper};
};

}  // namespace

TEST(RendererSound, FramesAndSoundStayWithinAFrameForFiveMinutes) {
    if (!HaveTool("lame")) GTEST_SKIP() << "lame is not installed";
    OffscreenApp();
    // 310 seconds outlast the 300 that are played, so the sound cannot run out during the
    // comparison. At 576 samples an MP3 frame, that is about 11,800 frames.
    const LameSound sound = LameEncode(22050, 1, 310.0, 32);
    ASSERT_GT(sound.frameStarts.size(), 10000u);
    SoundRenderer rig("five_minutes.wav");
    VqSteppedAudioClock& clock = rig.clock;
    CountingGraphics& graphics = rig.graphics;
    WavOutput& output = rig.output;
    OrvoRenderer& renderer = rig.renderer;
    const Bytes swf = LameStreamMovie(sound, 22050, 1, 12);
    MemoryStream stream(swf);
    ASSERT_TRUE(renderer.LoadStream(stream));
    ASSERT_NE(output.device, nullptr);

    // The loop compares the unsigned difference from here, which holds whatever tick the clock
    // starts at.
    const uint32_t start = clock.TickCount();
    uint16_t shown = 0;
    double worst = 0;
    uint32_t firstWrite = 0;
    while (clock.TickCount() - start < 300000) {
        // A step that shows a frame ticks first and then waits.
        const uint32_t shownAt = clock.TickCount();
        renderer.IdleStep();
        const uint16_t frame = renderer.GetCurrentFrame();
        // Only a step that changes the frame is measured; the others merely wait.
        if (frame == shown) continue;
        shown = frame;
        // Zero stands for not yet known. The first write is looked up once, and every later frame
        // is measured against it.
        if (!firstWrite) {
            const auto writes = output.device->Writes();
            ASSERT_FALSE(writes.empty()) << "the first frame starts the sound ";
            firstWrite = writes.front().tick;
            EXPECT_LE(firstWrite - renderer.Player()->rootClip->streamStartTick, 83u);
        }
        // Frame n (applied by this tick) belongs at (n - 1) / 12 s of the
        // sound, which the device has been playing since its first write.
        const double heard = double(shownAt - firstWrite);
        // Frame 1 belongs at 0 ms and frame 13 at 1000 ms. The absolute difference counts a frame
        // that is early as much as one that is late.
        const double due = double(frame - 1) * 1000.0 / 12.0;
        worst = std::max(worst, std::abs(heard - due));
    }
    // Five minutes at 12 fps make 3600 frames; ten may be missing at the end.
    EXPECT_GE(shown, 3590);
    EXPECT_LE(worst, 1000.0 / 12.0) << "frame and sound drifted apart by more than a frame";
    EXPECT_EQ(output.device->GapFrames(), 0u) << "the device never ran dry";
    // Drawings are counted apart from the movie's frames, so this would catch a renderer that kept
    // time by skipping most of its drawing.
    EXPECT_GE(graphics.frames, 3500) << "frames that kept up were drawn";
}

// Stepping through a movie with stream sound frame by frame plays none of
// it: a frame's worth of sound started and cut at once is only a click.
TEST(RendererSound, FrameStepsAreSilent) {
    if (!HaveTool("lame")) GTEST_SKIP() << "lame is not installed";
    OffscreenApp();
    const LameSound sound = LameEncode(22050, 1, 3.0, 32);
    SoundRenderer rig("steps.wav");
    VqSteppedAudioClock& clock = rig.clock;
    WavOutput& output = rig.output;
    OrvoRenderer& renderer = rig.renderer;
    const Bytes swf = LameStreamMovie(sound, 22050, 1, 12);
    MemoryStream stream(swf);
    ASSERT_TRUE(renderer.LoadStream(stream));
    ASSERT_NE(output.device, nullptr);
    renderer.SetPlaying(false);
    for (int i = 0; i < 12; ++i) {
        renderer.StepForward();
        // Gives the audio thread 100 ms after each step, so that sound started by a step would
        // have time to reach the device and show up in Writes.
        clock.Advance(100);
    }
    EXPECT_EQ(renderer.GetCurrentFrame(), 12);
    EXPECT_EQ(renderer.GetPlayState(), kPlayStatePaused);
    EXPECT_TRUE(output.device->Writes().empty()) << "steps played sound";
    // Playing from there is heard again.
    renderer.SetPlaying(true);
    // The waits inside these steps move the stepped clock, which gives the audio thread the time
    // to write.
    for (int i = 0; i < 40; ++i) renderer.IdleStep();
    EXPECT_FALSE(output.device->Writes().empty()) << "the sound stayed off after the steps";
}
