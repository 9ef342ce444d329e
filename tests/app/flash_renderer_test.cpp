// The movie control's playback path under Qt's offscreen platform: the real
// control hosted by FlashRenderer playing real movies from the corpus, with
// the control's frames run by hand where the test counts them and by its
// own timer where the test measures it, and a fixture button clicked
// through the control's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <string>

#include "app/flash_renderer.h"
#include "app/movie_note.h"
#include "control/movie_control.h"
#include "core/sleep.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "tests/support/button_movie.h"
#include "tests/support/sound_movie.h"
#include "tests/support/swf_writer.h"
#include "uibase/flash_wnd.h"

#include "tests/support/offscreen_app.h"

namespace {

QApplication& App() { return OffscreenApp(); }

// Runs the event loop for ms milliseconds.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string Corpus(const char* name) { return std::string(PELLIX_CORPUS_DIR) + "/" + name; }

#define CORPUS_OR_SKIP(path)                                                                 \
    if (!QFileInfo::exists(QString::fromStdString(path))) GTEST_SKIP() << "no corpus file " << (path)

// 50 frames of a morph at 31 fps, 550 by 400, uncompressed, version 6.
const char kMorph[] = "movies/morph-rotating-square/main.swf";
// 86 frames by its header at 24 fps, 800 by 600, compressed, version 6.
const char kCar[] = "gnash-samples/car_smash.swf";

struct RecordingFeedback : VqUIFeedBack {
    void UpdateState() override { ++states; }
    void ShowFrameCount(uint16_t n) override { count = n; }
    void ShowFrame(uint16_t f) override {
        frame = f;
        ++frames;
    }
    void ShowFps(uint32_t fps) override {
        lastFps = fps;
        ++fpsCalls;
    }
    int states = 0, frames = 0, fpsCalls = 0;
    uint16_t count = 0, frame = 0;
    uint32_t lastFps = 12345;
};

struct AppHolder {
    AppHolder() {
        App();
        VqRegisterMovieControl();
    }
};

class FlashTest : public ::testing::Test, private AppHolder {
protected:
    FlashTest() : sleeper(clock) {
        renderer.SetMargins(10, 10);
        renderer.Create(&owner);
        renderer.Resize(640, 480);
        owner.show();
    }

    VqMovieControl& Control() {
        return *dynamic_cast<VqMovieControl*>(renderer.Host()->Control());
    }
    // Frames run by hand: the control's timer only runs in an event loop.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Control().Tick();
    }

    VqManualClock clock{1000};
    VqManualSleeper sleeper;
    QWidget owner;
    FlashRenderer renderer{&clock, &sleeper};
};

}  // namespace

TEST_F(FlashTest, ReadsTheHeaderAndHostsTheControlForRealMovies) {
    struct Case {
        const char* file;
        uint16_t frames;
        float rate;
        int32_t w, h, version;
        bool compressed;
    } cases[] = {
        {kMorph, 50, 31, 550, 400, 6, false},
        {kCar, 86, 24, 800, 600, 6, true},
    };
    RecordingFeedback feedback;
    renderer.SetFeedback(&feedback);
    for (const Case& c : cases) {
        const std::string path = Corpus(c.file);
        CORPUS_OR_SKIP(path);
        ASSERT_TRUE(renderer.LoadFile(path.c_str())) << c.file;
        EXPECT_TRUE(renderer.HasMovie());
        EXPECT_EQ(renderer.GetFrameCount(), c.frames) << c.file;
        EXPECT_EQ(feedback.count, c.frames) << c.file;
        EXPECT_FLOAT_EQ(renderer.GetFrameRate(), c.rate) << c.file;
        int32_t w, h;
        renderer.GetMovieSize(&w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(renderer.SwfVersion(), c.version);
        EXPECT_EQ(renderer.Compressed(), c.compressed);
        // The control plays the file by itself from its first frame.
        EXPECT_EQ(renderer.GetPlayState(), kPlayStatePlaying);
        EXPECT_EQ(renderer.GetCurrentFrame(), 1);
        EXPECT_EQ(Control().Player()->FrameCount(), c.frames);
        EXPECT_EQ(renderer.GetVersionString(), "1.7");
    }
    // A new feedback hears the frame count at once; the same one again
    // hears nothing.
    RecordingFeedback other;
    renderer.SetFeedback(&other);
    EXPECT_EQ(other.count, 86);
    other.count = 0;
    renderer.SetFeedback(&other);
    EXPECT_EQ(other.count, 0);
    renderer.Unload();
    EXPECT_FALSE(renderer.HasMovie());
    EXPECT_EQ(renderer.GetPlayState(), kPlayStateNoMovie);
    EXPECT_EQ(renderer.GetCurrentFrame(), 0);
    EXPECT_FLOAT_EQ(renderer.GetFrameRate(), 12.0f);
    EXPECT_EQ(renderer.GetVersionString(), "");
}

TEST_F(FlashTest, FilesThatAreNoMoviesLoadNothing) {
    QTemporaryDir dir;
    const std::string notSwf = dir.path().toStdString() + "/text.swf";
    const std::string shortOne = dir.path().toStdString() + "/short.swf";
    ASSERT_TRUE(WriteFile(notSwf, Bytes(64, 'x')));
    ASSERT_TRUE(WriteFile(shortOne, Bytes{'F', 'W', 'S', 6}));
    for (const std::string& path : {dir.path().toStdString() + "/missing.swf", notSwf, shortOne}) {
        EXPECT_FALSE(renderer.LoadFile(path.c_str())) << path;
        EXPECT_FALSE(renderer.HasMovie()) << path;
        EXPECT_EQ(renderer.GetPlayState(), kPlayStateNoMovie);
    }
    // Without the control installed even a good movie cannot be shown.
    const std::string path = Corpus(kMorph);
    CORPUS_OR_SKIP(path);
    WrRevokeClassObject(kFlashControlClassId);
    EXPECT_FALSE(renderer.LoadFile(path.c_str()));
    EXPECT_EQ(renderer.Host(), nullptr);
    VqRegisterMovieControl();
    EXPECT_TRUE(renderer.LoadFile(path.c_str()));
}

TEST_F(FlashTest, TheMovieAreaKeepsTheAspectInsideTheMargins) {
    const std::string path = Corpus(kMorph);
    CORPUS_OR_SKIP(path);
    ASSERT_TRUE(renderer.LoadFile(path.c_str()));
    int32_t l, r, t, b;
    renderer.GetMargins(&l, &r, &t, &b);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(t, 10);
    EXPECT_EQ(b, 20);
    struct Case {
        int32_t cx, cy;
        QRect area;
    } cases[] = {
        // 620 by 450 inside the margins; 550:400 fits by height.
        {640, 480, QRect(10, 10, 619, 450)},
        // 1180 by 370: by height, centred across.
        {1200, 400, QRect(345, 10, 509, 370)},
        // 400 by 570: by width, centred down.
        {420, 600, QRect(10, 149, 400, 291)},
        // No room inside the margins: no area.
        {20, 300, QRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        renderer.Resize(c.cx, c.cy);
        EXPECT_EQ(renderer.MovieArea(), c.area) << c.cx << "x" << c.cy;
        EXPECT_EQ(renderer.geometry(), c.area) << c.cx << "x" << c.cy;
        // The control fills the window.
        EXPECT_EQ(renderer.Host()->Window()->geometry(), QRect(QPoint(0, 0), c.area.size()));
    }
    // A movie loaded later is fitted into the owner's size at once.
    renderer.Resize(640, 480);
    const std::string car = Corpus(kCar);
    CORPUS_OR_SKIP(car);
    ASSERT_TRUE(renderer.LoadFile(car.c_str()));
    EXPECT_EQ(renderer.MovieArea(), QRect(20, 10, 600, 450));
    // The control draws the movie at that size.
    int32_t w = 0, h = 0, stride = 0;
    QApplication::processEvents();
    ASSERT_NE(Control().Pixels(&w, &h, &stride), nullptr);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 450);
}

TEST_F(FlashTest, PlayPauseRewindSeekAndLoopDriveTheControl) {
    const std::string path = Corpus(kMorph);
    CORPUS_OR_SKIP(path);
    RecordingFeedback feedback;
    renderer.SetFeedback(&feedback);
    ASSERT_TRUE(renderer.LoadFile(path.c_str()));
    renderer.SetLoop(false);
    renderer.SetPlaying(true);  // already playing: nothing happens
    EXPECT_EQ(feedback.states, 0);
    Ticks(9);
    EXPECT_EQ(renderer.GetCurrentFrame(), 10);
    renderer.TogglePlaying();
    EXPECT_EQ(renderer.GetPlayState(), kPlayStatePaused);
    EXPECT_EQ(feedback.states, 1);
    Ticks(5);
    EXPECT_EQ(renderer.GetCurrentFrame(), 10);
    // Seeking shows the frame and keeps the movie paused.
    renderer.Seek(30);
    EXPECT_EQ(renderer.GetCurrentFrame(), 30);
    EXPECT_EQ(feedback.frame, 30);
    EXPECT_EQ(renderer.GetPlayState(), kPlayStatePaused);
    Ticks(3);
    EXPECT_EQ(renderer.GetCurrentFrame(), 30);
    // Beyond the end: the last frame.
    renderer.Seek(70000);
    EXPECT_EQ(renderer.GetCurrentFrame(), 50);
    EXPECT_EQ(feedback.frame, 50);
    renderer.Rewind();
    EXPECT_EQ(renderer.GetCurrentFrame(), 0);
    EXPECT_EQ(renderer.GetPlayState(), kPlayStatePaused);  // the view shows it as stopped
    // Seeking while playing plays on from there.
    renderer.SetPlaying(true);
    renderer.Seek(45);
    EXPECT_EQ(renderer.GetPlayState(), kPlayStatePlaying);
    Ticks(2);
    EXPECT_EQ(renderer.GetCurrentFrame(), 47);
    // Without looping the control stops on the last frame, and says so.
    Ticks(10);
    EXPECT_EQ(renderer.GetCurrentFrame(), 50);
    EXPECT_EQ(renderer.GetPlayState(), kPlayStateEnded);
    // Playing an ended movie starts it again.
    renderer.SetPlaying(true);
    Ticks(1);
    EXPECT_EQ(renderer.GetCurrentFrame(), 1);
    // Looping: past the last frame it goes on from the first.
    renderer.SetLoop(true);
    EXPECT_TRUE(Control().Looping());
    Ticks(55);
    EXPECT_EQ(renderer.GetPlayState(), kPlayStatePlaying);
    EXPECT_EQ(renderer.GetCurrentFrame(), 56 - 50);
}

TEST_F(FlashTest, TheFrameRateMeterShowsWhatTheControlReallyPlays) {
    // The header says 24 fps; the control is made to show 12 frames a
    // second, and the meter says 12.
    const std::string path = Corpus(kCar);
    CORPUS_OR_SKIP(path);
    RecordingFeedback feedback;
    ASSERT_TRUE(renderer.LoadFile(path.c_str()));
    renderer.SetLoop(true);
    // No feedback: nothing is measured.
    renderer.IdleStep();
    EXPECT_EQ(sleeper.count, 0);
    renderer.SetFeedback(&feedback);
    renderer.IdleStep();  // no time has passed since the load: the meter starts
    EXPECT_EQ(feedback.lastFps, 0u);
    EXPECT_EQ(feedback.frame, 1);
    for (int second = 0; second < 2; ++second) {
        for (int i = 0; i < 12; ++i) {
            Ticks(1);
            clock.Advance(1000 / 12);
            renderer.IdleStep();
        }
    }
    // The rate of the last second: frames 13 to 25 in 12 * 83 ms.
    EXPECT_EQ(feedback.frame, 25);
    EXPECT_EQ(feedback.lastFps, 12u * 100000u / (12u * 83u));
    EXPECT_NEAR(feedback.lastFps, 1200, 50);
    // It goes on without blanking, and follows a change of pace within a
    // second: 30 frames a second from here on.
    for (int i = 0; i < 45; ++i) {
        Ticks(1);
        clock.Advance(1000 / 30);
        renderer.IdleStep();
        ASSERT_NE(feedback.lastFps, 0u) << "the pane blanked at step " << i;
    }
    EXPECT_NEAR(feedback.lastFps, 3000, 100);
    // A stall (full screen, a moved window) and a catch-up of two frames
    // at once count as what they were: never more than was played.
    clock.Advance(400);
    Ticks(2);
    renderer.IdleStep();
    for (int i = 0; i < 12; ++i) {
        Ticks(1);
        clock.Advance(1000 / 30);
        renderer.IdleStep();
        ASSERT_LE(feedback.lastFps, 3000u) << "step " << i;
        ASSERT_GT(feedback.lastFps, 1000u) << "step " << i;
    }
    // Paused: the pane is cleared and nothing more is reported. Playing
    // again measures afresh.
    renderer.SetPlaying(false);
    EXPECT_EQ(feedback.lastFps, 0u);
    const int calls = feedback.fpsCalls;
    clock.Advance(500);
    renderer.IdleStep();
    EXPECT_EQ(feedback.fpsCalls, calls);
    renderer.SetPlaying(true);
    Ticks(2);
    clock.Advance(100);
    renderer.IdleStep();
    EXPECT_EQ(feedback.lastFps, 0u);
    // Without a movie the idle step sleeps.
    renderer.Unload();
    renderer.IdleStep();
    EXPECT_EQ(sleeper.last, FlashRenderer::kNoMovieSleepMs);
}

TEST_F(FlashTest, TheControlPlaysOnItsOwnTimerAtTheMoviesRate) {
    const std::string path = Corpus(kMorph);
    CORPUS_OR_SKIP(path);
    ASSERT_TRUE(renderer.LoadFile(path.c_str()));
    renderer.SetLoop(true);
    const int before = Control().TicksRun();
    QElapsedTimer timer;
    timer.start();
    Wait(1000);
    const double seconds = timer.elapsed() / 1000.0;
    const int ticks = Control().TicksRun() - before;
    // 31 frames a second; a loaded machine may fall behind, never ahead.
    EXPECT_LE(ticks, int(31 * seconds) + 2);
    EXPECT_GE(ticks, int(31 * seconds * 0.5));
    // Paused, it still runs frames (buttons stay alive) but the movie
    // stays where it is.
    renderer.SetPlaying(false);
    const uint16_t frame = renderer.GetCurrentFrame();
    const int ticksPaused = Control().TicksRun();
    Wait(300);
    EXPECT_EQ(renderer.GetCurrentFrame(), frame);
    EXPECT_GT(Control().TicksRun(), ticksPaused);
}

// A looping movie's rate stays right after it wraps to its first frame:
// the frames to the end and those from the start both count.
TEST_F(FlashTest, TheFrameRateMeterStartsAgainWhenTheMovieLoops) {
    SwfTags tags;
    tags.SetBackgroundColor(0x20, 0x30, 0x48);
    for (int i = 0; i < 6; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.frameCount = 6;
    const std::string path = TempPath("six_frames.swf");
    ASSERT_TRUE(WriteFile(path, BuildSwf(header, tags)));
    RecordingFeedback feedback;
    ASSERT_TRUE(renderer.LoadFile(path.c_str()));
    renderer.SetLoop(true);
    renderer.SetFeedback(&feedback);
    // The first idle pass comes a frame after the load, as in the window.
    Ticks(1);
    clock.Advance(1000 / 12);
    renderer.IdleStep();
    uint32_t afterWrap = 0;
    for (int i = 0; i < 18; ++i) {
        Ticks(1);
        clock.Advance(1000 / 12);
        renderer.IdleStep();
        if (i >= 10 && feedback.lastFps != 0) afterWrap = feedback.lastFps;
    }
    EXPECT_LE(feedback.frame, 6);
    EXPECT_NEAR(afterWrap, 1200, 50) << "the rate read " << afterWrap / 100.0 << " fps after the loop";
}

// The control plays a movie's stream sound (ffmpeg's MP3, to the WAV device)
// and keeps its frames in time with it.
TEST_F(FlashTest, TheControlPlaysTheStreamSoundInTimeWithItsFrames) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string movie = FfmpegSoundMovie(22050, 1, 3.0, 12);
    ASSERT_FALSE(movie.empty());
    const std::string wav = TempPath("control_sound.wav");
    std::remove(wav.c_str());
    qputenv("PELLIX_AUDIO_WAV", QByteArray::fromStdString(wav));
    ASSERT_TRUE(renderer.LoadFile(movie.c_str()));
    QElapsedTimer timer;
    timer.start();
    Wait(1500);
    const double seconds = timer.elapsed() / 1000.0;
    const uint16_t frame = renderer.GetCurrentFrame();
    renderer.Unload();  // closes the device and the file
    qunsetenv("PELLIX_AUDIO_WAV");
    // The frames follow the sound's clock: about 12 a second.
    EXPECT_GE(frame, int(12 * seconds * 0.6));
    EXPECT_LE(frame, int(12 * seconds) + 3);
    // The sound reached the device: more than half a second of samples,
    // not all silent.
    QFile file(QString::fromStdString(wav));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 44 + 22050);
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData() + 44);
    int loud = 0;
    for (qsizetype i = 0; i < (bytes.size() - 44) / 2; ++i) loud += std::abs(samples[i]) > 1000;
    EXPECT_GT(loud, 1000);
}

// A click through the control's window reaches the movie's button, even a
// click shorter than one frame, and the movie's answer shows in the pixels.
TEST(MovieControl, DeliversTheMouseToTheMoviesButtons) {
    App();
    namespace bm = button_movie;
    QTemporaryDir dir;
    const QString path = dir.path() + "/button.swf";
    ASSERT_TRUE(WriteFile(path.toStdString(), bm::Build()));
    QWidget parent;
    VqMovieControl control;
    QWidget* window = control.CreateWindow(&parent);
    ASSERT_NE(window, nullptr);
    window->resize(bm::kStageW, bm::kStageH);
    parent.show();
    control.SetMovie(path);
    ASSERT_NE(control.Player(), nullptr);
    auto pixel = [&](int x, int y) {
        int32_t w, h, stride;
        const uint32_t* p = control.Pixels(&w, &h, &stride);
        return p ? p[y * (stride / 4) + x] & 0xFFFFFF : 0xDEADu;
    };
    auto rgb = [](const uint8_t* c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; };
    EXPECT_EQ(pixel(30, 20), rgb(bm::kUp));
    EXPECT_EQ(pixel(5, 55), rgb(bm::kBackground));
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent event(type, QPointF(30, 20), window->mapToGlobal(QPointF(30, 20)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    };
    mouse(QEvent::MouseMove, Qt::NoButton);
    control.Tick();
    control.Tick();
    EXPECT_EQ(pixel(30, 20), rgb(bm::kOver));
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    // Pressed and released between two frames.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) control.Tick();
    EXPECT_EQ(pixel(5, 55), rgb(bm::kMarker));
    EXPECT_EQ(control.QueryCurrentFrame(), 2);
}

TEST_F(FlashTest, TheCursorHidesInFullScreenAfterTwoSecondsWithoutTheMouse) {
    const std::string path = Corpus(kMorph);
    CORPUS_OR_SKIP(path);
    ASSERT_TRUE(renderer.LoadFile(path.c_str()));
    struct View {
        bool fullScreen = false;
        int toggles = 0;
    } view;
    renderer.SetViewHooks(
        &view, [](void* v) { static_cast<View*>(v)->toggles++; },
        [](void* v) { return static_cast<View*>(v)->fullScreen; });
    const QPoint inside = renderer.mapToGlobal(QPoint(5, 5));
    renderer.HandleMouse(0, inside, FlashRenderer::kMouseMove, 0, true);
    EXPECT_EQ(renderer.PlayerMouseX(), 5);
    clock.Advance(2500);
    renderer.CheckCursorHide();
    EXPECT_EQ(renderer.CurrentCursor().shape(), Qt::ArrowCursor);  // not in full screen
    view.fullScreen = true;
    renderer.CheckCursorHide();
    EXPECT_EQ(renderer.CurrentCursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(renderer.Host()->Window()->cursor().shape(), Qt::BlankCursor);  // over the movie too
    // The movie's frames go on without bringing it back.
    Ticks(3);
    EXPECT_EQ(renderer.Host()->Window()->cursor().shape(), Qt::BlankCursor);
    // The mouse back: the arrow, and two more seconds before it hides again.
    renderer.HandleMouse(0, inside, FlashRenderer::kMouseMove, 0, true);
    EXPECT_EQ(renderer.CurrentCursor().shape(), Qt::ArrowCursor);
    clock.Advance(1500);
    renderer.CheckCursorHide();
    EXPECT_EQ(renderer.CurrentCursor().shape(), Qt::ArrowCursor);
    // The full-screen command goes to the view and counts as activity.
    clock.Advance(1000);
    renderer.FullScreenCommand();
    EXPECT_EQ(view.toggles, 1);
    renderer.CheckCursorHide();
    EXPECT_EQ(renderer.CurrentCursor().shape(), Qt::ArrowCursor);
    // Outside the movie area the movie sees no mouse.
    renderer.HandleMouse(1, renderer.mapToGlobal(QPoint(-3, 5)), FlashRenderer::kMouseDown, 0, false);
    EXPECT_EQ(renderer.PlayerMouseX(), -1);
}

// A movie that ends without looping says so (and has no rate), and so does a
// movie of a single frame whether it loops or not; playing either again
// starts it from its first frame.
TEST_F(FlashTest, EndedAndOneFrameMoviesSayTheyEnded) {
    SwfTags tags;
    tags.SetBackgroundColor(0x20, 0x30, 0x48);
    for (int i = 0; i < 3; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.frameCount = 3;
    const std::string three = TempPath("three_frames.swf");
    ASSERT_TRUE(WriteFile(three, BuildSwf(header, tags)));
    SwfTags single;
    single.SetBackgroundColor(0x20, 0x30, 0x48).ShowFrame().End();
    header.frameCount = 1;
    const std::string one = TempPath("one_frame.swf");
    ASSERT_TRUE(WriteFile(one, BuildSwf(header, single)));
    struct Case {
        const std::string* path;
        bool loop;
        int ticks;
        int32_t state;
    } cases[] = {
        {&three, false, 1, kPlayStatePlaying},
        {&three, false, 3, kPlayStateEnded},
        {&three, true, 5, kPlayStatePlaying},
        {&one, false, 2, kPlayStateEnded},
        {&one, true, 2, kPlayStateEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path + (c.loop ? " looping" : "") + " after " + std::to_string(c.ticks));
        RecordingFeedback feedback;
        renderer.SetFeedback(nullptr);
        renderer.SetLoop(c.loop);
        ASSERT_TRUE(renderer.LoadFile(c.path->c_str()));
        renderer.SetLoop(c.loop);
        renderer.SetFeedback(&feedback);
        renderer.SetPlaying(true);  // as the view starts every movie
        feedback.states = 0;
        for (int i = 0; i < c.ticks; ++i) {
            Ticks(1);
            clock.Advance(1000 / 12);
            renderer.IdleStep();
        }
        EXPECT_EQ(renderer.GetPlayState(), c.state);
        if (c.state != kPlayStateEnded) continue;
        EXPECT_GT(feedback.states, 0) << "the bars were not told";
        EXPECT_EQ(feedback.lastFps, 0u);
        const int calls = feedback.fpsCalls;
        clock.Advance(2000);
        renderer.IdleStep();
        EXPECT_EQ(feedback.fpsCalls, calls);
        renderer.SetPlaying(true);
        EXPECT_EQ(renderer.GetPlayState(), kPlayStatePlaying);
        Ticks(1);
        EXPECT_EQ(renderer.GetCurrentFrame(), 1);
    }
    renderer.SetFeedback(nullptr);
}

// A movie that shows less than its file holds says what: ActionScript 3,
// video, a file cut short; a plain movie says nothing.
TEST_F(FlashTest, MoviesTheEngineCannotRunSaySo) {
    auto movie = [](const SwfTags& tags) {
        SwfHeader header;
        header.frameCount = 1;
        return BuildSwf(header, tags);
    };
    const Bytes plain = movie(SwfTags().SetBackgroundColor(1, 2, 3).ShowFrame().End());
    const Bytes as3 = movie(SwfTags().Tag(69, {0x08, 0, 0, 0}).Tag(82, {1, 0, 0, 0, 0, 0x10, 0}).ShowFrame().End());
    const Bytes video = movie(SwfTags().Tag(60, {1, 0, 10, 0, 64, 0, 48, 0, 0, 2}).ShowFrame().End());
    const Bytes whole = movie(SwfTags().Tag(60, {1, 0, 10, 0, 64, 0, 48, 0, 0, 2}).Tag(82, Bytes(200, 0)).ShowFrame().End());
    const Bytes cut(whole.begin(), whole.begin() + 80);
    struct Case {
        const char* name;
        const Bytes* bytes;
        QStringList says;
    } cases[] = {
        {"plain.swf", &plain, {}},
        {"as3.swf", &as3, {kNoteAs3}},
        {"video.swf", &video, {kNoteVideo}},
        // The DoABC tag begins within the bytes that came.
        {"cut.swf", &cut, {QString(kNoteTruncated).arg("80", QString::number(whole.size())), kNoteAs3, kNoteVideo}},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath(c.name);
        ASSERT_TRUE(WriteFile(path, *c.bytes));
        ASSERT_TRUE(renderer.LoadFile(path.c_str())) << c.name;
        EXPECT_EQ(renderer.MovieNote(), c.says.join("; ")) << c.name;
    }
    renderer.Unload();
    EXPECT_EQ(renderer.MovieNote(), "");
}
