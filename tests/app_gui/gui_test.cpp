// The player application on an X server (Xvfb in the test run): the real
// frame, view, movie control and engine window with OpenGL, driven by keys,
// drops and menu commands the way a user drives them, and judged by what
// the X server shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QLineEdit>
#include <QFileInfo>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

#include <csignal>

#include <sys/stat.h>

#include "app/flash_renderer.h"
#include "app/orvo_renderer.h"
#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "app/status_bar.h"
#include "app/toolbar.h"
#include "tests/support/button_movie.h"
#include "player/player.h"
#include "render/draw.h"
#include "app/properties_dialog.h"
#include "app/about_dialog.h"
#include "uibase/flash_wnd.h"
#include "uibase/label.h"
#include "uibase/profile.h"
#include "tests/support/json.h"
#include "tests/support/sound_movie.h"
#include "tests/support/swf_writer.h"

namespace {

bool HaveDisplay() { return std::getenv("DISPLAY") != nullptr; }

QApplication& App() {
    // One per process, kept to the end: closing the display unloads the GL
    // driver under what it still holds.
    static int argc = 1;
    static char name[] = "test_app_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

QString DemoPath() { return QString(PELLIX_BINARY_DIR) + "/demo.swf"; }

template <typename Done>
bool WaitFor(Done done, int timeoutMs = 5000);

// Switches to the own engine (its cursor, full screen, view modes and the
// frames swfrender draws alike) and waits for its window to show.
OrvoRenderer& ShowEngine(COrvoPlayerFrame& frame) {
    frame.Execute(kCmdAcceleration);
    OrvoRenderer& renderer = frame.View().Renderer();
    WaitFor([&] { return renderer.SurfaceWindow() && renderer.SurfaceWindow()->isExposed(); });
    return renderer;
}

// Runs the event loop until done() or timeoutMs.
template <typename Done>
bool WaitFor(Done done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}

// The X server's picture of the whole screen.
QImage Screenshot(const QString& dir) {
    QString path = dir + "/screen.png";
    QProcess::execute("import", {"-window", "root", path});
    return QImage(path);
}

// Closes the next message box when it shows and remembers its text.
struct MessageCatcher {
    QString text;
    int armed = 0;  // polls running
    bool stopped = false;
    void Arm() {
        stopped = false;
        ++armed;
        QTimer::singleShot(50, [this] { Poll(); });
    }
    // The polls still waiting for a box end.
    void Disarm() { stopped = true; }
    void Poll() {
        if (stopped) {
            --armed;
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            --armed;
            text = box->text();
            box->accept();
            return;
        }
        QTimer::singleShot(50, [this] { Poll(); });
    }
};

// How much of the window area on screen is not the view's black, sampled
// every fourth pixel, from 0 to 1.
double ColouredShare(const QImage& screen, QRect area) {
    QImage movie = screen.copy(area);
    int coloured = 0, all = 0;
    for (int y = 0; y < movie.height(); y += 4)
        for (int x = 0; x < movie.width(); x += 4, ++all)
            if (movie.pixel(x, y) != qRgb(0, 0, 0)) ++coloured;
    return all ? double(coloured) / all : 0;
}

QRect OnScreen(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

void Drop(COrvoPlayerFrame& frame, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QPoint centre = frame.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &drop);
}

}  // namespace

class AppGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        App();
    }
    QTemporaryDir config_;
};

TEST_F(AppGui, PlaysPausesRewindsStopsAndReplacesMovies) {
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({DemoPath()}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    // The default path: the movie control.
    FlashRenderer& renderer = view.Flash();
    EXPECT_TRUE(frame.windowTitle().contains("Pellix Player")) << frame.windowTitle().toStdString();
    ASSERT_TRUE(WaitFor([&] { return renderer.HasMovie() && renderer.isVisible(); }));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The movie plays: the frame counter moves on.
    uint16_t first = view.GetCurrentFrame();
    ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() != first; }));
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    QTest::qWait(300);
    QImage screen = Screenshot(config_.path());
    ASSERT_FALSE(screen.isNull());
    // The movie area shows the movie, not the black of the view.
    QRect area = OnScreen(renderer);
    ASSERT_GT(area.width(), 100);
    EXPECT_GT(ColouredShare(screen, area), 0.5) << "movie area left black";

    // Space pauses, Home rewinds without playing, Space plays again.
    QTest::keyClick(&frame, Qt::Key_Space);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePaused);
    uint16_t paused = view.GetCurrentFrame();
    QTest::qWait(300);
    EXPECT_EQ(view.GetCurrentFrame(), paused);
    QTest::keyClick(&frame, Qt::Key_Home);
    QTest::qWait(100);
    EXPECT_EQ(view.GetCurrentFrame(), 0);
    QTest::keyClick(&frame, Qt::Key_Space);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() > 2; }));
    // Escape stops: paused at frame 0.
    QTest::keyClick(&frame, Qt::Key_Escape);
    QTest::qWait(100);
    EXPECT_EQ(view.GetCurrentFrame(), 0);
    EXPECT_EQ(view.GetPlayState(), kPlayStateStopped);

    // A second movie dropped on the window replaces the first.
    SwfTags tags;
    tags.SetBackgroundColor(0xFF, 0x80, 0x00);
    for (int i = 0; i < 5; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.frameCount = 5;
    header.xMax = 4000;
    header.yMax = 4000;
    QString second = config_.path() + "/second.swf";
    ASSERT_TRUE(WriteFile(second.toStdString(), BuildSwf(header, tags)));
    Drop(frame, second);
    // The drop ends first; the movie opens right after it.
    ASSERT_TRUE(WaitFor([&] { return app.Doc().PathName() == second; }));
    EXPECT_EQ(view.GetFrameCount(), 5);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    EXPECT_TRUE(frame.windowTitle().startsWith("second.swf"));

    // A file that cannot be read shows its message and leaves the movie.
    MessageCatcher catcher;
    catcher.Arm();
    QString missing = config_.path() + "/missing.swf";
    EXPECT_FALSE(app.OpenDocumentFile(missing));
    EXPECT_EQ(catcher.text, "无法打开影片 " + missing);
    EXPECT_EQ(app.Doc().PathName(), second);
    EXPECT_EQ(view.GetFrameCount(), 5);

    // Hostile and truncated files show "无法打开影片" and the program goes on.
    Bytes demo = ReadFileBytes(DemoPath().toStdString());
    Bytes truncated(demo.begin(), demo.begin() + demo.size() / 2);
    Bytes hostile = demo;
    for (size_t i = 8; i < hostile.size(); i += 3) hostile[i] = uint8_t(hostile[i] * 7 + 0x5A);
    for (const Bytes& bytes : {truncated, hostile, Bytes(3, 'F')}) {
        QString bad = config_.path() + "/bad.swf";
        ASSERT_TRUE(WriteFile(bad.toStdString(), bytes));
        catcher.text.clear();
        catcher.Arm();
        EXPECT_TRUE(app.OpenDocumentFile(bad));
        EXPECT_TRUE(catcher.text == "无法打开影片" || view.HasMovie()) << catcher.text.toStdString();
        QTest::qWait(100);
    }
    catcher.Disarm();
    ASSERT_TRUE(WaitFor([&] { return catcher.armed == 0; }));
    // A file cut short plays what it holds, and the status bar says how
    // much of it was read.
    {
        QString cut = config_.path() + "/cut.swf";
        SwfTags many;
        many.SetBackgroundColor(0x20, 0x80, 0x40);
        for (int i = 0; i < 40; ++i) many.DefineRectShape(uint16_t(i + 1), 0, 0, 200 * i + 200, 2000, 0x80, 0x20, 0x20);
        for (int i = 0; i < 40; ++i) many.PlaceObject2(uint16_t(i + 1), uint16_t(i + 1), 0, 0).ShowFrame();
        many.End();
        SwfHeader cutHeader;
        cutHeader.frameCount = 40;
        Bytes whole = BuildSwf(cutHeader, many);
        Bytes half(whole.begin(), whole.begin() + whole.size() / 2);
        ASSERT_TRUE(WriteFile(cut.toStdString(), half));
        ASSERT_TRUE(app.OpenDocumentFile(cut));
        ASSERT_TRUE(view.HasMovie());
        const QString message = frame.StatusBar()->PaneText(VqWStatusBar::kPaneMessage);
        EXPECT_TRUE(message.contains(QString("只读到 %1 / %2 字节").arg(FormatGrouped(int64_t(half.size())),
                                                                    FormatGrouped(int64_t(whole.size())))))
            << message.toStdString();
    }
    // While the box about a file that is no movie is up, the bars no longer
    // show the movie before it; a drop of such a file returns at once.
    {
        QString bad = config_.path() + "/bad.swf";
        ASSERT_TRUE(WriteFile(bad.toStdString(), Bytes(64, 'F')));
        QString frameText = "unread", stateText = "unread";
        std::function<void()> poll = [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                frameText = frame.StatusBar()->PaneText(VqWStatusBar::kPaneFrame);
                stateText = frame.StatusBar()->PaneText(VqWStatusBar::kPaneMessage);
                box->accept();
                return;
            }
            QTimer::singleShot(50, poll);
        };
        QTimer::singleShot(50, poll);
        QElapsedTimer dropTime;
        dropTime.start();
        Drop(frame, bad);
        EXPECT_LT(dropTime.elapsed(), 40) << "the drop waited for the box";
        ASSERT_TRUE(WaitFor([&] { return frameText != "unread"; }));
        EXPECT_EQ(frameText, "");
        EXPECT_EQ(stateText, "");
    }
    EXPECT_TRUE(app.OpenDocumentFile(DemoPath()));
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    // Close leaves no movie, and play/pause then does nothing.
    frame.Execute(kCmdClose);
    EXPECT_EQ(view.GetPlayState(), kPlayStateNoMovie);
    EXPECT_FALSE(frame.Action(kCmdPlayPause)->isEnabled());
    QTest::keyClick(&frame, Qt::Key_Space);
    EXPECT_EQ(view.GetPlayState(), kPlayStateNoMovie);
    EXPECT_EQ(frame.windowTitle(), "Pellix Player");
    app.ExitInstance();
}

// The acceleration command: the movie starts again in the OpenGL engine,
// the acceleration menu comes back, and both paths show the same picture;
// the command again goes back to the control.
TEST_F(AppGui, AccelerationSwitchesToTheOpenGLEngineAndBack) {
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({DemoPath()}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    ASSERT_TRUE(WaitFor([&] { return view.Flash().HasMovie() && view.Flash().isVisible(); }));
    EXPECT_FALSE(frame.AccelerationMenuShown());
    ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() > 3; }));
    // Stopped on the first frame, the control's picture.
    frame.Execute(kCmdStop);
    QTest::qWait(300);
    const QRect controlArea = OnScreen(view.Flash());
    QImage control = Screenshot(config_.path()).copy(controlArea);
    control.save(config_.path() + "/control.png");

    frame.Execute(kCmdAcceleration);
    OrvoRenderer& engine = view.Renderer();
    EXPECT_TRUE(frame.AccelerationMenuShown());
    EXPECT_TRUE(frame.Action(kCmdAcceleration)->isChecked());
    ASSERT_NE(engine.Player(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return engine.SurfaceWindow()->isExposed(); }));
    EXPECT_FALSE(view.Flash().isVisible());
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() > 3; }));
    frame.Execute(kCmdStop);
    QTest::qWait(300);
    const QRect engineArea = OnScreen(engine);
    EXPECT_EQ(engineArea, controlArea);
    QImage gl = Screenshot(config_.path()).copy(engineArea);
    gl.save(config_.path() + "/engine.png");
    ASSERT_EQ(gl.size(), control.size());
    EXPECT_GT(ColouredShare(gl, gl.rect()), 0.5);
    // The same first frame: the pictures differ only along edges, where
    // one anti-aliases and the other does not.
    int differing = 0, all = 0;
    for (int y = 0; y < gl.height(); ++y)
        for (int x = 0; x < gl.width(); ++x, ++all) {
            QRgb a = gl.pixel(x, y), b = control.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 48 || std::abs(qGreen(a) - qGreen(b)) > 48 ||
                std::abs(qBlue(a) - qBlue(b)) > 48)
                ++differing;
        }
    EXPECT_LT(differing, all / 50) << "control and engine disagree on " << differing << " of " << all;

    frame.Execute(kCmdAcceleration);
    EXPECT_FALSE(frame.AccelerationMenuShown());
    EXPECT_FALSE(frame.Action(kCmdAcceleration)->isChecked());
    EXPECT_EQ(engine.Player(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return view.Flash().HasMovie() && view.Flash().isVisible(); }));
    ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() > 3; }));
    // A right click on the movie opens nothing and the movie plays on.
    QWidget* controlWindow = view.Flash().findChild<QWidget*>();
    ASSERT_NE(controlWindow, nullptr);
    QTest::mouseClick(controlWindow, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    app.ExitInstance();
}

TEST_F(AppGui, PlaysStreamSoundThroughTheSoundCard) {
    if (!HaveTool("lame") || !HaveTool("ffmpeg")) GTEST_SKIP() << "lame or ffmpeg is not installed";
    // SDL's disk driver stands in for a sound card: what SDL plays goes to
    // the file, at the driver's own pace.
    const QString played = config_.path() + "/played.raw";
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", played.toLocal8Bit());
    qunsetenv("SDL_DISKAUDIODELAY");
    const LameSound sound = LameEncode(22050, 1, 3.0, 48);
    ASSERT_GT(sound.frameStarts.size(), 50u);
    const QString movie = config_.path() + "/sound.swf";
    ASSERT_TRUE(WriteFile(movie.toStdString(), LameStreamMovie(sound, 22050, 1, 12)));
    {
        COrvoPlayerApp app;
        ASSERT_TRUE(app.InitInstance({movie}));
        // The sound plays on the OpenGL engine's path.
        ShowEngine(*app.Frame());
        COrvoPlayerView& view = app.Frame()->View();
        ASSERT_NE(view.Renderer().Player(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() > 18; }));
        QTest::keyClick(app.Frame(), Qt::Key_Escape);  // stop: the sound stops too
        app.ExitInstance();
    }
    // The mixer's output is 44100 Hz stereo: every other left sample is
    // the 22050 Hz sound's own.
    const Bytes raw = ReadFileBytes(played.toStdString());
    std::vector<int16_t> heard(raw.size() / 8);
    for (size_t i = 0; i < heard.size(); ++i) heard[i] = int16_t(raw[8 * i] | raw[8 * i + 1] << 8);
    size_t first = 0;
    while (first < heard.size() && heard[first] == 0) ++first;
    ASSERT_GT(heard.size(), first + 22050) << "at least a second of the movie's sound";
    // The same sound as ffmpeg decodes from the MP3, wherever it starts.
    const std::vector<int16_t> reference = FfmpegDecode(sound.path, 1);
    ASSERT_GT(reference.size(), 22050u);
    double best = -2;
    for (long lag = -long(first) - 2400; lag <= -long(first) + 2400; ++lag)
        best = std::max(best, Correlation(heard, reference, lag, first + 4000, 2048));
    EXPECT_GT(best, 0.95);
    std::remove(sound.path.c_str());
}

// The program itself: /delete removes the movie at exit, only when asked,
// and keeps it out of the recent files.
// A movie's fscommand reaches the window on both playback paths: frame 2
// asks for full screen, frame 4 for quit (which closes the window); exec
// and unknown commands start nothing.
TEST_F(AppGui, MovieCommandsReachTheWindow) {
    auto url = [](const std::string& command, const std::string& args) {
        Bytes b = {0x83, 0, 0};
        const std::string url = "FSCommand:" + command;
        b.insert(b.end(), url.begin(), url.end());
        b.push_back(0);
        b.insert(b.end(), args.begin(), args.end());
        b.push_back(0);
        b[1] = uint8_t(b.size() - 3);
        b.push_back(0);  // the block's end
        return b;
    };
    SwfTags tags;
    tags.SetBackgroundColor(0x20, 0x80, 0x20);
    tags.DoAction(url("exec", "/bin/false")).ShowFrame();
    tags.DoAction(url("fullscreen", "true")).ShowFrame().ShowFrame();
    tags.DoAction(url("quit", "")).ShowFrame();
    for (int i = 0; i < 40; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.frameCount = 44;
    const QString movie = config_.path() + "/commands.swf";
    ASSERT_TRUE(WriteFile(movie.toStdString(), BuildSwf(header, tags)));
    for (bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "OpenGL path" : "default path");
        COrvoPlayerApp app;
        ASSERT_TRUE(app.InitInstance({movie}));
        COrvoPlayerFrame& frame = *app.Frame();
        if (engine) frame.Execute(kCmdAcceleration);
        ASSERT_TRUE(WaitFor([&] { return frame.IsFullScreen(); }));
        ASSERT_TRUE(WaitFor([&] { return !frame.isVisible(); }));
    }
}

TEST_F(AppGui, DeleteSwitchRemovesTheFileAtExit) {
    auto run = [&](const QStringList& args, int signal = SIGTERM) {
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        player.setProcessEnvironment(env);
        player.start(PELLIX_PLAYER, args);
        EXPECT_TRUE(player.waitForStarted());
        // Long enough for a sanitizer build to open the movie (and its fonts)
        // before the signal comes.
        QTest::qWait(4000);
        ::kill(pid_t(player.processId()), signal);  // closes the window the normal way
        EXPECT_TRUE(player.waitForFinished(10000));
        EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
        return player.exitCode();
    };
    QString kept = config_.path() + "/kept.swf", doomed = config_.path() + "/doomed.swf";
    ASSERT_TRUE(QFile::copy(DemoPath(), kept));
    ASSERT_TRUE(QFile::copy(DemoPath(), doomed));
    EXPECT_EQ(run({kept}), 0);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(run({doomed, "/DELETE"}), 0);
    EXPECT_FALSE(QFile::exists(doomed));
    // The terminal it was started from closed: the same exit.
    ASSERT_TRUE(QFile::copy(DemoPath(), doomed));
    EXPECT_EQ(run({doomed, "/delete"}, SIGHUP), 0);
    EXPECT_FALSE(QFile::exists(doomed)) << "SIGHUP skipped the exit";
    QFile settings(config_.path() + "/Tarvune Technologies/Pellix Player.ini");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("kept.swf"));
    EXPECT_FALSE(text.contains("doomed.swf"));
    // A missing file with /delete: its message, nothing deleted, no crash.
    run({config_.path() + "/none.swf", "/delete"});
    EXPECT_TRUE(QFile::exists(kept));
}

// A message of start-up (the movie cannot be opened) runs before the main
// event loop; the first SIGTERM still ends the program, and a FIFO given as
// the movie is refused with that message instead of blocking the start.
TEST_F(AppGui, FirstSignalEndsTheProgramWhileAStartUpMessageIsUp) {
    Bytes demo = ReadFileBytes(DemoPath().toStdString());
    const QString truncated = config_.path() + "/truncated.swf";
    ASSERT_TRUE(WriteFile(truncated.toStdString(), Bytes(demo.begin(), demo.begin() + 30)));
    const QString fifo = config_.path() + "/fifo.swf";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QStringList& args : {QStringList{truncated, "/delete"}, QStringList{fifo}}) {
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        player.setProcessEnvironment(env);
        player.start(PELLIX_PLAYER, args);
        ASSERT_TRUE(player.waitForStarted());
        QTest::qWait(2000);
        EXPECT_EQ(player.state(), QProcess::Running) << "the message waits for the user";
        player.terminate();
        const bool ended = player.waitForFinished(10000);
        EXPECT_TRUE(ended) << args.first().toStdString();
        if (!ended) {
            player.kill();
            player.waitForFinished();
        }
        EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    }
    // The file that was readable but did not load is deleted all the same.
    EXPECT_FALSE(QFile::exists(truncated));
    EXPECT_TRUE(QFile::exists(fifo));
}

namespace {

// The movie area as the X server shows it.
QImage MovieArea(OrvoRenderer& renderer, const QString& dir) {
    QRect area(renderer.mapToGlobal(QPoint(0, 0)), renderer.size());
    return Screenshot(dir).copy(area).convertToFormat(QImage::Format_RGB32);
}

// What the engine draws headless for 1-based frame n at the given size.
QImage Rendered(const QString& movie, int frame, QSize size, const QString& dir) {
    QString out = dir + QString("/frame%1.png").arg(frame);
    QProcess::execute(QString(PELLIX_BINARY_DIR) + "/tools/swfrender",
                      {movie, "-o", out, "--frame", QString::number(frame), "--size",
                       QString("%1x%2").arg(size.width()).arg(size.height())});
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The frame number the frame pane shows, -1 when it is empty.
int PaneFrame(COrvoPlayerFrame& frame) {
    QString text = frame.StatusBar()->PaneText(VqWStatusBar::kPaneFrame);
    int colon = int(text.indexOf(':')), slash = int(text.indexOf('/'));
    if (colon < 0 || slash < 0) return -1;
    return text.mid(colon + 1, slash - colon - 1).trimmed().toInt();
}

void DragSlider(CVqSlider& slider, int fromX, int toX) {
    int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, y));
    for (int step = 1; step <= 4; ++step) {
        QPoint at(fromX + (toX - fromX) * step / 4, y);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), slider.mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
        QTest::qWait(20);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(toX, y));
}

QString CorpusMovie(const char* name) { return QString(PELLIX_CORPUS_DIR) + "/gnash-samples/" + name; }

}  // namespace

// A movie from another player's test suite (60 frames at 30 fps, a square
// that turns and moves every frame): the status bar follows it, the slider
// seeks it, and the picture shown is the frame the pane names.
TEST_F(AppGui, StatusBarAndSliderFollowAndSeekARealMovie) {
    const QString movie = CorpusMovie("test_gradient_tweening.swf");
    if (!QFile::exists(movie)) GTEST_SKIP() << "corpus movie missing: " << movie.toStdString();
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({movie}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    OrvoRenderer& renderer = ShowEngine(frame);
    ASSERT_TRUE(renderer.SurfaceWindow() && renderer.SurfaceWindow()->isExposed());
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    VqWStatusBar& status = *frame.StatusBar();
    EXPECT_EQ(status.PaneText(VqWStatusBar::kPaneMessage), "播放中");

    // The frame pane advances and the measured rate comes close to 30.
    int first = PaneFrame(frame);
    ASSERT_TRUE(WaitFor([&] { int now = PaneFrame(frame); return now > 0 && now != first; }));
    QTest::qWait(2500);
    QString fps = status.PaneText(VqWStatusBar::kPaneFps);
    // Near the movie's 30 fps; a machine loaded by other tests may stray.
    EXPECT_NEAR(fps.trimmed().section(' ', 0, 0).toDouble(), 30.0, 9.0) << fps.toStdString();

    // Dragging the slider to its middle pauses at the middle frame.
    CVqSlider& slider = *frame.ToolBar()->Slider();
    ASSERT_TRUE(slider.isEnabled());
    ASSERT_GT(slider.width(), 100);
    DragSlider(slider, 10, slider.width() / 2);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePaused);
    EXPECT_EQ(status.PaneText(VqWStatusBar::kPaneMessage), "已暂停");
    int middle = view.GetCurrentFrame();
    EXPECT_NEAR(middle, 29, 2);
    QTest::qWait(400);
    EXPECT_EQ(view.GetCurrentFrame(), middle) << "it stays there";
    EXPECT_EQ(slider.Pos(), middle);
    EXPECT_EQ(PaneFrame(frame), middle);
    // The picture is that frame: closer to the engine's own drawing of it
    // than to the frames five either side.
    QImage shown = MovieArea(renderer, config_.path());
    shown.save(config_.path() + "/middle.png");

    double here = MeanDifference(shown, Rendered(movie, middle, shown.size(), config_.path()));
    double before = MeanDifference(shown, Rendered(movie, middle - 5, shown.size(), config_.path()));
    double after = MeanDifference(shown, Rendered(movie, middle + 5, shown.size(), config_.path()));
    EXPECT_LT(here, 2.0);
    EXPECT_LT(here * 3, before);
    EXPECT_LT(here * 3, after);

    // Space plays on from there, and pauses again.
    QTest::keyClick(&frame, Qt::Key_Space);
    EXPECT_EQ(status.PaneText(VqWStatusBar::kPaneMessage), "播放中");
    ASSERT_TRUE(WaitFor([&] { return PaneFrame(frame) > middle + 3; }));
    QTest::keyClick(&frame, Qt::Key_Space);
    EXPECT_EQ(status.PaneText(VqWStatusBar::kPaneMessage), "已暂停");
    EXPECT_EQ(view.GetPlayState(), kPlayStatePaused);

    // Hiding the toolbar gives its room to the view (the movie, shown at its
    // own size, keeps it when it is as wide as it may be).
    QSize area = view.size();
    frame.Execute(kCmdToolBar);
    ASSERT_TRUE(WaitFor([&] { return view.size() != area; }));
    EXPECT_GT(view.height(), area.height());
    EXPECT_GE(renderer.height(), area.height() - 3 * COrvoPlayerView::kMargin);
    frame.Execute(kCmdToolBar);
    ASSERT_TRUE(WaitFor([&] { return view.size() == area; }));
    app.ExitInstance();
}

// Full screen hides the menu, the bars and, after two idle seconds, the
// mouse pointer, and fills the screen with black around the movie;
// Alt+Enter and Escape leave it, back to the window's geometry.
TEST_F(AppGui, FullScreenAndBackRestoresTheWindow) {
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({DemoPath()}));
    COrvoPlayerFrame& frame = *app.Frame();
    OrvoRenderer& renderer = ShowEngine(frame);
    ASSERT_TRUE(renderer.SurfaceWindow() && renderer.SurfaceWindow()->isExposed());
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.Execute(kCmdStatusBar);  // hidden before: stays hidden after
    QTest::qWait(200);
    const QRect window = frame.geometry();
    const QRect screen = frame.screen()->geometry();
    for (Qt::Key leave : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(&frame, Qt::Key_Return, Qt::AltModifier);
        ASSERT_TRUE(WaitFor([&] { return frame.geometry() == screen; })) << "full screen is " << frame.geometry().width();
        EXPECT_TRUE(frame.IsFullScreen());
        EXPECT_FALSE(frame.menuBar()->isVisible());
        EXPECT_FALSE(frame.ToolBar()->isVisible());
        EXPECT_EQ(frame.View().size(), screen.size());
        QTest::qWait(300);
        QImage shot = Screenshot(config_.path());
        EXPECT_EQ(shot.pixel(3, 3), qRgb(0, 0, 0)) << "the corner of the screen is the view's black";
        EXPECT_EQ(shot.pixel(screen.width() - 3, screen.height() - 3), qRgb(0, 0, 0));
        if (leave == Qt::Key_Escape) {
            // Two seconds without the mouse hide its pointer; a move shows it.
            EXPECT_TRUE(WaitFor([&] { return renderer.CurrentCursor().shape() == Qt::BlankCursor; }, 4500));
            QTest::mouseMove(renderer.SurfaceWindow(), QPoint(5, 5));
            EXPECT_NE(renderer.CurrentCursor().shape(), Qt::BlankCursor);
        }
        QTest::keyClick(&frame, leave, leave == Qt::Key_Return ? Qt::AltModifier : Qt::NoModifier);
        ASSERT_TRUE(WaitFor([&] { return frame.geometry() == window; })) << "left with key " << leave;
        EXPECT_FALSE(frame.IsFullScreen());
        EXPECT_TRUE(frame.menuBar()->isVisible());
        EXPECT_TRUE(frame.ToolBar()->isVisible());
        EXPECT_FALSE(frame.StatusBar()->isVisible());
        EXPECT_FALSE(frame.Action(kCmdStatusBar)->isChecked());
    }
    EXPECT_EQ(frame.View().GetPlayState(), kPlayStateStopped) << "Escape also stops";
    app.ExitInstance();
}

// What a new user meets: the close command leaves the view's black where a
// menu had covered the movie, the hand cursor follows a button without
// waiting for the next mouse move and leaves with the mouse, the window has
// an icon, and Qt's own dialogs speak Chinese.
TEST_F(AppGui, CloseLeavesBlackCursorFollowsButtonsDialogsSpeakChinese) {
    QString buttons = config_.path() + "/button.swf";
    ASSERT_TRUE(WriteFile(buttons.toStdString(), button_movie::Build()));
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({buttons}));
    COrvoPlayerFrame& frame = *app.Frame();
    OrvoRenderer& renderer = ShowEngine(frame);
    ASSERT_TRUE(renderer.SurfaceWindow() && renderer.SurfaceWindow()->isExposed());
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    EXPECT_FALSE(frame.windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    QTest::qWait(200);

    // One move onto the button: the hand comes with the next frames.
    QSize area = renderer.size();
    QPoint onButton(area.width() * 35 / 80, area.height() * 25 / 60);
    QTest::mouseMove(renderer.SurfaceWindow(), onButton);
    ASSERT_TRUE(WaitFor([&] { return renderer.CurrentCursor().shape() == Qt::PointingHandCursor; }, 2000))
        << "the hand waits for another move";
    EXPECT_EQ(frame.View().cursor().shape(), Qt::PointingHandCursor);
    // Out of the movie area onto the margin: the arrow, on the margin too.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(renderer.SurfaceWindow(), &leave);
    ASSERT_TRUE(WaitFor([&] { return renderer.CurrentCursor().shape() == Qt::ArrowCursor; }, 2000));
    EXPECT_EQ(frame.View().cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(renderer.PlayerMouseX(), -1);

    // Close from the File menu, which covers the movie while it is open.
    QMenu* file = frame.menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    QRect movie(renderer.mapToGlobal(QPoint(0, 0)), renderer.size());
    file->popup(movie.topLeft() + QPoint(10, 10));
    ASSERT_TRUE(WaitFor([&] { return file->isVisible(); }));
    QTest::qWait(300);
    file->hide();
    frame.Execute(kCmdClose);
    QTest::qWait(500);
    QImage shot = Screenshot(config_.path()).copy(movie);
    shot.save(config_.path() + "/closed.png");
    int lit = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (shot.pixel(x, y) != qRgb(0, 0, 0)) ++lit;
    EXPECT_EQ(lit, 0) << "stale pixels where the movie was";

    // The open dialog in Chinese: its labels and its buttons.
    QString lookIn, cancel;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->objectName() == "lookInLabel") lookIn = label->text();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().contains("取消")) cancel = button->text();
        dialog->reject();
    });
    app.OnFileOpen();
    EXPECT_EQ(lookIn, "查找范围：");
    EXPECT_TRUE(cancel.contains("取消"));
    app.ExitInstance();
}

namespace {

// Coloured rectangles that stand still over thirty frames: whatever moves
// on the screen is the view's doing.
QString StillMovie(const QString& dir) {
    SwfTags tags;
    tags.SetBackgroundColor(0x20, 0x30, 0x48);
    tags.DefineRectShape(1, 400, 400, 3000, 3000, 0xE0, 0x40, 0x40);
    tags.DefineRectShape(2, 3600, 1000, 6400, 5000, 0xF0, 0xD0, 0x30);
    tags.DefineRectShape(3, 1000, 3600, 7000, 5600, 0x40, 0xC0, 0x60);
    for (uint16_t id = 1; id <= 3; ++id) tags.PlaceObject2(id, id, 0, 0);
    for (int i = 0; i < 30; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.xMax = 8000;
    header.yMax = 6000;
    header.frameCount = 30;
    QString path = dir + "/still.swf";
    return WriteFile(path.toStdString(), BuildSwf(header, tags)) ? path : QString();
}

}  // namespace

// The view modes from their keys: a 3D view turns by itself while the movie
// is paused, a drag turns it, the standard view brings back the flat frame,
// and the outline keys toggle with their check marks.
TEST_F(AppGui, ViewModesFromTheKeys) {
    const QString movie = StillMovie(config_.path());
    ASSERT_FALSE(movie.isEmpty());
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({movie}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    OrvoRenderer& renderer = ShowEngine(frame);
    ASSERT_TRUE(renderer.SurfaceWindow() && renderer.SurfaceWindow()->isExposed());
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() > 1; }));
    QTest::keyClick(&frame, Qt::Key_Space);
    ASSERT_EQ(view.GetPlayState(), kPlayStatePaused);
    QTest::qWait(300);
    const QImage flat = MovieArea(renderer, config_.path());

    QTest::keyClick(&frame, Qt::Key_F7);
    EXPECT_TRUE(frame.Action(kCmdViewPlane)->isChecked());
    EXPECT_FALSE(frame.Action(kCmdViewStandard)->isChecked());
    QTest::qWait(300);
    const QImage first = MovieArea(renderer, config_.path());
    QTest::qWait(1000);
    const QImage second = MovieArea(renderer, config_.path());
    EXPECT_NE(first, flat) << "the plane view looks like the flat one";
    EXPECT_NE(second, first) << "the paused 3D view did not move by itself";
    EXPECT_EQ(view.GetPlayState(), kPlayStatePaused);

    // A drag to the right turns the camera and ends its own motion.
    QWindow* surface = renderer.SurfaceWindow();
    const QPoint centre(surface->width() / 2, surface->height() / 2);
    QTest::mousePress(surface, Qt::LeftButton, {}, centre);
    QTest::mouseMove(surface, centre + QPoint(surface->width() / 4, 0));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, centre + QPoint(surface->width() / 4, 0));
    EXPECT_FALSE(renderer.Draw()->autoRotate);
    EXPECT_NEAR(renderer.Draw()->dragYaw, -1.57f, 0.1f);
    QTest::qWait(300);
    const QImage dragged = MovieArea(renderer, config_.path());
    QTest::qWait(500);
    EXPECT_NE(dragged, second);
    const QImage still = MovieArea(renderer, config_.path());
    EXPECT_EQ(still, dragged) << "after a drag the view stands still";
    EXPECT_FALSE(view.HasMovie() && renderer.Player()->currentButton) << "the movie's buttons get no mouse";

    QTest::keyClick(&frame, Qt::Key_F6);
    EXPECT_TRUE(frame.Action(kCmdViewStandard)->isChecked());
    QTest::qWait(300);
    const QImage back = MovieArea(renderer, config_.path());
    EXPECT_EQ(back, flat) << "the standard view is the flat frame again";

    // F4 and F5 as the menu's check marks say.
    struct Step {
        Qt::Key key;
        bool outline, bw;
    } steps[] = {{Qt::Key_F4, true, false}, {Qt::Key_F5, false, true}, {Qt::Key_F4, true, false},
                 {Qt::Key_F4, false, false}, {Qt::Key_F5, false, true}, {Qt::Key_F5, false, false}};
    for (const Step& s : steps) {
        QTest::keyClick(&frame, s.key);
        EXPECT_EQ(frame.Action(kCmdOutline)->isChecked(), s.outline);
        EXPECT_EQ(frame.Action(kCmdBWOutline)->isChecked(), s.bw);
    }
    QTest::qWait(300);
    EXPECT_EQ(MovieArea(renderer, config_.path()), flat) << "outlines off leave no stale patches";
    frame.close();
    app.ExitInstance();
}

namespace {

// Runs the command whose dialog is modal and hands the dialog to read()
// once it shows, then closes it.
template <typename Read>
bool ReadModalDialog(COrvoPlayerFrame& frame, int32_t command, const char* name, Read read) {
    bool seen = false;
    std::function<void()> poll;
    poll = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == name) {
            read(modal);
            seen = true;
            static_cast<QDialog*>(modal)->accept();
            return;
        }
        QTimer::singleShot(50, poll);
    };
    QTimer::singleShot(50, poll);
    frame.Action(command)->trigger();
    return seen;
}

QString FieldText(QWidget* dialog, const char* name) {
    auto* field = dialog->findChild<QLineEdit*>(name);
    return field ? field->text() : QString("<no field %1>").arg(name);
}

Json SwfInfo(const QString& path) {
    QProcess info;
    info.start(QString(PELLIX_BINARY_DIR) + "/tools/swfinfo", {"--json", path});
    info.waitForFinished(20000);
    return Json::Parse(info.readAllStandardOutput().toStdString());
}

// A movie that ffmpeg writes: JPEG frames at 10 frames per second.
QString FfmpegMovie(const QString& dir) {
    QString path = dir + "/ffmpeg.swf";
    int result = QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=160x120:rate=10", "-t", "2", "-f", "swf", path});
    return result == 0 && QFile::exists(path) ? path : QString();
}

}  // namespace

// The properties dialog and About, opened from the menu, show what swfinfo
// reads from the same files.
TEST_F(AppGui, PropertiesAndAboutFromTheMenu) {
    QStringList movies;
    for (const char* name : {"movies/squares/main.swf", "gnash-samples/GotoAndPlayTest.swf"}) {
        QString path = QString(PELLIX_CORPUS_DIR) + "/" + name;
        if (QFile::exists(path)) movies << QFileInfo(path).canonicalFilePath();
    }
    if (movies.isEmpty()) std::fprintf(stderr, "../shared/corpus absent: only the ffmpeg movie is read\n");
    QString ffmpeg = FfmpegMovie(config_.path());
    if (!ffmpeg.isEmpty()) movies << ffmpeg;
    if (movies.isEmpty()) GTEST_SKIP() << "neither the corpus nor ffmpeg is here";

    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({}));
    COrvoPlayerFrame& frame = *app.Frame();
    EXPECT_FALSE(frame.Action(kCmdProperties)->isEnabled()) << "no document, no properties";
    for (const QString& path : movies) {
        ASSERT_TRUE(app.OpenDocumentFile(path));
        Json info = SwfInfo(path);
        ASSERT_FALSE(info.IsNull()) << path.toStdString();
        EXPECT_TRUE(frame.Action(kCmdProperties)->isEnabled());
        bool read = ReadModalDialog(frame, kCmdProperties, "MovieProperties", [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "影片属性");
            EXPECT_EQ(FieldText(dialog, "fileName"), QFileInfo(path).fileName());
            EXPECT_EQ(FieldText(dialog, "location"), QFileInfo(path).absolutePath());
            EXPECT_EQ(FieldText(dialog, "size"), QString("%1 x %2")
                                                     .arg(info["stage"]["pixels"]["width"].Int())
                                                     .arg(info["stage"]["pixels"]["height"].Int()));
            EXPECT_EQ(FieldText(dialog, "frameRate"), QString("%1 帧/秒").arg(int(info["frameRate"].Number())));
            uint16_t frames = frame.View().GetFrameCount();
            EXPECT_TRUE(frames == info["frameCount"]["header"].Int() || frames == info["frameCount"]["loaded"].Int());
            EXPECT_EQ(FieldText(dialog, "frameCount"), QString("%1 帧").arg(frames));
            EXPECT_EQ(FieldText(dialog, "version"),
                      QString("需要 Flash %1 或更高版本").arg(info["header"]["version"].Int()));
            EXPECT_EQ(FieldText(dialog, "compression"),
                      info["header"]["compressed"].Bool() ? "已压缩 (CWS)" : "未压缩 (FWS)");
            EXPECT_EQ(FieldText(dialog, "fileSize"),
                      FormatGrouped(int64_t(QFileInfo(path).size())) + " 字节");
            EXPECT_EQ(FieldText(dialog, "length"), LengthText(frames, float(info["frameRate"].Number())));
            EXPECT_FALSE(FieldText(dialog, "length").isEmpty());
            // The default path: the movie control and its version.
            EXPECT_EQ(FieldText(dialog, "playback"), "Flash Player " + frame.View().Flash().GetVersionString());
            EXPECT_FALSE(frame.View().Flash().GetVersionString().isEmpty());
        });
        EXPECT_TRUE(read) << "no properties dialog for " << path.toStdString();
    }
    bool about = ReadModalDialog(frame, kCmdAbout, "About", [&](QWidget* dialog) {
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains("Pellix Player 1.7")) << texts.join('|').toStdString();
        auto* about = static_cast<COrvoAboutDialog*>(dialog);
        EXPECT_EQ(about->MakerLink()->text(), "Tarvune 在线");
        EXPECT_EQ(about->MakerLink()->Address(), kMakerSite);
        EXPECT_FALSE(about->VendorLink()->Address().isEmpty());
    });
    EXPECT_TRUE(about);
    frame.close();
    app.ExitInstance();
}

// A moved and resized window comes back where it was in the next run of the
// program.
TEST_F(AppGui, RestartRestoresTheWindowWhereItWas) {
    QRect moved(123, 87, 611, 433);
    {
        COrvoPlayerApp app;
        ASSERT_TRUE(app.InitInstance({}));
        COrvoPlayerFrame& frame = *app.Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.setGeometry(moved);
        ASSERT_TRUE(WaitFor([&] { return frame.geometry() == moved; }));
        frame.close();
        app.ExitInstance();
    }
    // The settings store of this process was fixed by its first test; the
    // program started below reads this test's own home.
    QString stored = WrProfile::GetString("Settings", "WindowPlacement");
    EXPECT_EQ(stored, "0,0,1,-1,-1,-1,-1,123,87,734,520");
    {
        QSettings next(config_.path() + "/Tarvune Technologies/Pellix Player.ini", QSettings::IniFormat);
        next.setValue("Settings/WindowPlacement", stored);
    }
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config_.path());
    env.insert("XDG_DATA_HOME", config_.path() + "/data");
    player.setProcessEnvironment(env);
    player.start(PELLIX_PLAYER, {});
    ASSERT_TRUE(player.waitForStarted());
    // The X server's own record of the program's main window (its class
    // names the program, not this test).
    QString expected = QString("%1x%2+%3+%4").arg(moved.width()).arg(moved.height()).arg(moved.x()).arg(moved.y());
    QString tree;
    auto shown = [&] {
        for (const QString& line : tree.split('\n'))
            if (line.contains("(\"pellix-player\"") && line.contains(expected)) return true;
        return false;
    };
    WaitFor([&] {
        QProcess xwininfo;
        xwininfo.start("xwininfo", {"-root", "-tree"});
        xwininfo.waitForFinished(5000);
        tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
        return tree.isEmpty() || shown();
    });
    player.terminate();
    EXPECT_TRUE(player.waitForFinished(10000));
    if (tree.isEmpty()) GTEST_SKIP() << "xwininfo missing";
    EXPECT_TRUE(shown()) << "no window at " << expected.toStdString() << " in\n" << tree.toStdString();
}

namespace {

// Points the user's pictures folder (as the XDG user directories name it)
// at dir, which need not exist.
void SetPicturesFolder(const QString& config, const QString& dir) {
    QFile dirs(config + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write(QString("XDG_PICTURES_DIR=\"%1\"\n").arg(dir).toUtf8());
}

// What swfrender draws for 1-based frame n with the given extra arguments.
QImage SwfRendered(const QString& movie, int frame, const QStringList& extra, const QString& dir) {
    QString out = dir + QString("/swfrender-%1.png").arg(frame);
    QFile::remove(out);
    QProcess::execute(QString(PELLIX_BINARY_DIR) + "/tools/swfrender",
                      QStringList{movie, "-o", out, "--frame", QString::number(frame)} + extra);
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ between two pictures of one size, and the largest
// difference of a channel.
struct PictureDifference {
    int pixels = 0, largest = 0;
};

PictureDifference Compare(const QImage& a, const QImage& b) {
    PictureDifference d;
    if (a.size() != b.size() || a.isNull()) return {1 << 30, 255};
    const QImage p = a.convertToFormat(QImage::Format_RGB32), q = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QRgb s = p.pixel(x, y), t = q.pixel(x, y);
            const int most = std::max({std::abs(qRed(s) - qRed(t)), std::abs(qGreen(s) - qGreen(t)),
                                       std::abs(qBlue(s) - qBlue(t))});
            if (most) ++d.pixels;
            d.largest = std::max(d.largest, most);
        }
    return d;
}

// Waits until the path in use has a movie on screen, activates the frame
// and pauses the movie on its first frame.
bool ShowPausedOnFirstFrame(COrvoPlayerFrame& frame) {
    COrvoPlayerView& view = frame.View();
    const bool shown = view.UseFlashControl()
                           ? WaitFor([&] { return view.Flash().HasMovie() && view.Flash().isVisible(); })
                           : WaitFor([&] {
                                 return view.Renderer().SurfaceWindow() && view.Renderer().SurfaceWindow()->isExposed();
                             });
    if (!shown) return false;
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame)) return false;
    QTest::keyClick(&frame, Qt::Key_Space);
    QTest::keyClick(&frame, Qt::Key_Home);
    QTest::keyClick(&frame, Qt::Key_Right);
    QTest::qWait(100);
    return view.GetCurrentFrame() == 1 && view.GetPlayState() == kPlayStatePaused;
}

}  // namespace

// The screenshot commands on both paths: the picture lands in the pictures
// folder (made when missing), named after the movie and the frame, the
// message pane says where, and it is what swfrender draws for that frame
// on the same path: at the stage's size, and with Alt at the window's.
TEST_F(AppGui, ScreenshotsAreWhatSwfrenderDraws) {
    const QString movie = CorpusMovie("test_gradient_tweening.swf");
    if (!QFile::exists(movie)) GTEST_SKIP() << "corpus movie missing: " << movie.toStdString();
    const QString pictures = config_.path() + "/home/图片/shots";
    SetPicturesFolder(config_.path(), pictures);
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({movie}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    VqWStatusBar& status = *frame.StatusBar();
    for (const bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "the OpenGL engine" : "the movie control");
        if (engine) ShowEngine(frame);
        ASSERT_TRUE(ShowPausedOnFirstFrame(frame));
        for (int i = 0; i < 6; ++i) QTest::keyClick(&frame, Qt::Key_Right);
        ASSERT_EQ(view.GetCurrentFrame(), 7);
        const QStringList renderer = {"--renderer", engine ? "gl" : "raster"};

        QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        const QString stagePath = pictures + "/test_gradient_tweening-frame7" + (engine ? "-2" : "") + ".png";
        EXPECT_EQ(status.PaneText(VqWStatusBar::kPaneMessage), "截图已保存到 " + stagePath);
        const QImage stage(stagePath);
        ASSERT_FALSE(stage.isNull()) << stagePath.toStdString();
        const QImage expected = SwfRendered(movie, 7, renderer, config_.path());
        EXPECT_EQ(stage.size(), expected.size());
        const PictureDifference atStage = Compare(stage, expected);
        EXPECT_EQ(atStage.pixels, 0) << "largest difference " << atStage.largest;

        QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QWidget& shown = engine ? static_cast<QWidget&>(view.Renderer()) : view.Flash();
        const QSize size = shown.size() * shown.devicePixelRatio();
        const QString windowPath = pictures + QString("/test_gradient_tweening-frame7-%1x%2%3.png")
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(engine ? "-2" : "");
        EXPECT_EQ(status.PaneText(VqWStatusBar::kPaneMessage), "截图已保存到 " + windowPath);
        const QImage window(windowPath);
        ASSERT_EQ(window.size(), size) << windowPath.toStdString();
        const QStringList sized = renderer + QStringList{"--size", QString("%1x%2").arg(size.width()).arg(size.height())};
        const PictureDifference atWindow = Compare(window, SwfRendered(movie, 7, sized, config_.path()));
        EXPECT_EQ(atWindow.pixels, 0) << "largest difference " << atWindow.largest;
        // The screenshot leaves the window's picture as it was.
        QTest::qWait(200);
        EXPECT_EQ(Compare(view.FrameImage(true), window).pixels, 0);
    }
    app.ExitInstance();
}

// Frame stepping from the keys on both paths: Right and '.' show the next
// frame, Left and ',' the one before, a held key repeats, the slider and
// the frame pane follow, neither end is passed, forward then back shows
// the same picture, and a step while playing pauses first.
TEST_F(AppGui, FrameSteppingFromTheKeys) {
    const QString movie = CorpusMovie("test_gradient_tweening.swf");
    if (!QFile::exists(movie)) GTEST_SKIP() << "corpus movie missing: " << movie.toStdString();
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({movie}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    VqWStatusBar& status = *frame.StatusBar();
    CVqSlider& slider = *frame.ToolBar()->Slider();
    // The slider's range ends at the frame before the last.
    auto at = [&](int n) {
        return view.GetCurrentFrame() == n && PaneFrame(frame) == n && slider.Pos() == std::min(n, slider.Maximum()) &&
               status.PaneText(VqWStatusBar::kPaneMessage) == "已暂停";
    };
    for (const bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "the OpenGL engine" : "the movie control");
        if (engine) ShowEngine(frame);
        ASSERT_TRUE(ShowPausedOnFirstFrame(frame));
        const QImage first = view.FrameImage(false);
        QTest::keyClick(&frame, Qt::Key_Left);
        EXPECT_TRUE(at(1)) << "back from the first frame stays there";
        EXPECT_EQ(Compare(view.FrameImage(false), first).pixels, 0);

        for (int i = 0; i < 3; ++i) QTest::keyClick(&frame, Qt::Key_Period);
        EXPECT_TRUE(at(4));
        const QImage four = view.FrameImage(false), fourShown = view.FrameImage(true);
        QTest::keyClick(&frame, Qt::Key_Right);
        EXPECT_TRUE(at(5));
        EXPECT_GT(Compare(view.FrameImage(false), four).pixels, 1000) << "frame 5 looks like frame 4";
        QTest::keyClick(&frame, Qt::Key_Left);
        EXPECT_TRUE(at(4));
        EXPECT_EQ(Compare(view.FrameImage(false), four).pixels, 0) << "forward then back";
        const PictureDifference shown = Compare(view.FrameImage(true), fourShown);
        EXPECT_LE(shown.largest, 2) << shown.pixels << " pixels of the window differ";
        QTest::keyClick(&frame, Qt::Key_Comma);
        EXPECT_TRUE(at(3));

        // A held key: one press and the repeats the keyboard sends.
        QTest::simulateEvent(&frame, true, Qt::Key_Right, Qt::NoModifier, QString(), false);
        for (int i = 0; i < 4; ++i) QTest::simulateEvent(&frame, true, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QTest::simulateEvent(&frame, false, Qt::Key_Right, Qt::NoModifier, QString(), false);
        EXPECT_TRUE(at(8));
        QTest::qWait(300);
        EXPECT_TRUE(at(8)) << "the movie stays paused";

        const int last = view.GetFrameCount();
        view.Seek(uint32_t(last));
        QTest::keyClick(&frame, Qt::Key_Right);
        EXPECT_TRUE(at(last)) << "forward from the last frame stays there";

        QTest::keyClick(&frame, Qt::Key_Space);
        ASSERT_EQ(view.GetPlayState(), kPlayStatePlaying);
        ASSERT_TRUE(WaitFor([&] { return view.GetCurrentFrame() > 2 && view.GetCurrentFrame() < last - 2; }));
        const int playing = view.GetCurrentFrame();
        QTest::keyClick(&frame, Qt::Key_Right);
        EXPECT_TRUE(at(playing + 1)) << "playing at " << playing << ", now " << view.GetCurrentFrame();
    }
    app.ExitInstance();
}

// A stepped frame's buttons are in the state the mouse gives them: over
// with the mouse on the button, also after stepping back, which seeks and
// so makes the button anew.
TEST_F(AppGui, SteppedFramesShowTheButtonStateOfTheMouse) {
    QString buttons = config_.path() + "/button.swf";
    ASSERT_TRUE(WriteFile(buttons.toStdString(), button_movie::Build()));
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({buttons}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    for (const bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "the OpenGL engine" : "the movie control");
        if (engine) ShowEngine(frame);
        ASSERT_TRUE(ShowPausedOnFirstFrame(frame));
        QWidget& shown = engine ? static_cast<QWidget&>(view.Renderer()) : view.Flash();
        const QSize area = shown.size();
        // The colour the window shows at a point of the stage.
        auto colour = [&](int x, int y) {
            const QImage image = view.FrameImage(true);
            const QRgb p = image.pixel(x * image.width() / button_movie::kStageW,
                                       y * image.height() / button_movie::kStageH);
            return std::array<int, 3>{qRed(p), qGreen(p), qBlue(p)};
        };
        auto is = [](const std::array<int, 3>& c, const uint8_t (&want)[3]) {
            return std::abs(c[0] - want[0]) < 8 && std::abs(c[1] - want[1]) < 8 && std::abs(c[2] - want[2]) < 8;
        };
        auto button = [&] { return colour(30, 20); };
        auto marker = [&] { return colour(5, 55); };
        ASSERT_TRUE(WaitFor([&] { return is(button(), button_movie::kUp); }, 2000));
        const QPoint onButton(area.width() * 35 / 80, area.height() * 25 / 60);
        if (engine) {
            QTest::mouseMove(view.Renderer().SurfaceWindow(), onButton);
        } else {
            QTest::mouseMove(view.Flash().Host()->Window(), onButton);
        }
        EXPECT_TRUE(WaitFor([&] { return is(button(), button_movie::kOver); }, 2000));
        QTest::keyClick(&frame, Qt::Key_Right);
        EXPECT_EQ(view.GetCurrentFrame(), 2);
        EXPECT_TRUE(WaitFor([&] { return is(marker(), button_movie::kMarker); }, 2000));
        EXPECT_TRUE(is(button(), button_movie::kOver));
        QTest::keyClick(&frame, Qt::Key_Left);
        EXPECT_EQ(view.GetCurrentFrame(), 1);
        EXPECT_TRUE(WaitFor([&] { return is(marker(), button_movie::kBackground); }, 2000));
        EXPECT_TRUE(WaitFor([&] { return is(button(), button_movie::kOver); }, 2000));
        QTest::mouseMove(&frame, QPoint(2, 2));
        QEvent leave(QEvent::Leave);
        if (engine) QApplication::sendEvent(view.Renderer().SurfaceWindow(), &leave);
        EXPECT_TRUE(WaitFor([&] { return is(button(), button_movie::kUp); }, 2000));
    }
    app.ExitInstance();
}

// On a screen of two device pixels a point (QT_SCALE_FACTOR=2, which the
// test run sets for this suite alone), both paths draw the movie in device
// pixels: what the X server shows is what swfrender draws at that many
// pixels, not a drawing of half the size scaled up. The engine's buttons
// see the mouse in the same pixels.
class AppGuiHiDpi : public AppGui {
protected:
    void SetUp() override {
        AppGui::SetUp();
        if (IsSkipped()) return;
        if (qApp->devicePixelRatio() < 2) GTEST_SKIP() << "needs a device pixel ratio of 2 (QT_SCALE_FACTOR=2)";
    }
};

TEST_F(AppGuiHiDpi, MoviesAreDrawnInDevicePixels) {
    const QString movie = CorpusMovie("test_gradient_tweening.swf");
    if (!QFile::exists(movie)) GTEST_SKIP() << "corpus movie missing: " << movie.toStdString();
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({movie}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    const int ratio = int(qApp->devicePixelRatio());
    for (const bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "the OpenGL engine" : "the movie control");
        if (engine) ShowEngine(frame);
        ASSERT_TRUE(ShowPausedOnFirstFrame(frame));
        for (int i = 0; i < 6; ++i) QTest::keyClick(&frame, Qt::Key_Right);
        ASSERT_EQ(view.GetCurrentFrame(), 7);
        QTest::qWait(300);
        QWidget& shown = engine ? static_cast<QWidget&>(view.Renderer()) : view.Flash();
        const QSize device = shown.size() * ratio;
        ASSERT_GT(shown.width(), 200);
        const QImage drawn = view.FrameImage(true);
        EXPECT_EQ(drawn.size(), device);
        const QStringList args = {"--renderer", engine ? "gl" : "raster", "--size",
                                  QString("%1x%2").arg(device.width()).arg(device.height())};
        const PictureDifference fromTool = Compare(drawn, SwfRendered(movie, 7, args, config_.path()));
        EXPECT_EQ(fromTool.pixels, 0) << "largest difference " << fromTool.largest;
        const QRect onScreen(shown.mapToGlobal(QPoint(0, 0)) * ratio, device);
        const QImage screen = Screenshot(config_.path()).copy(onScreen);
        const PictureDifference fromScreen = Compare(screen, drawn);
        EXPECT_EQ(fromScreen.pixels, 0) << "largest difference " << fromScreen.largest;
        if (engine) {
            QTest::mouseMove(view.Renderer().SurfaceWindow(), QPoint(100, 50));
            ASSERT_TRUE(WaitFor([&] { return view.Renderer().PlayerMouseX() >= 0; }, 2000));
            EXPECT_EQ(view.Renderer().PlayerMouseX(), 100 * ratio);
            EXPECT_EQ(view.Renderer().PlayerMouseY(), 50 * ratio);
        }
    }
    app.ExitInstance();
}

namespace {

// A movie of the given stage size in pixels: a coloured rectangle over
// frames frames at rate frames a second.
QString SizedMovie(const QString& dir, const QString& name, int width, int height, int frames = 10,
                   int rate = 12) {
    SwfTags tags;
    tags.SetBackgroundColor(0x20, 0x30, 0x48);
    tags.DefineRectShape(1, 0, 0, width * 10, height * 10, 0xE0, 0x40, 0x40);
    tags.PlaceObject2(1, 1, 0, 0);
    for (int i = 0; i < frames; ++i) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.xMax = width * 20;
    header.yMax = height * 20;
    header.frameCount = uint16_t(frames);
    header.frameRate88 = uint16_t(rate << 8);
    QString path = dir + "/" + name;
    return WriteFile(path.toStdString(), BuildSwf(header, tags)) ? path : QString();
}

bool Inside(const QRect& outer, const QRect& inner) { return outer.contains(inner); }

}  // namespace

// The window a movie opens in: a movie that fits is shown at its own size,
// one that does not fit keeps the window (with its bars) on the screen,
// and a tiny one leaves the menu, toolbar and status panes their room. A
// placement stored off the screen comes back on it.
TEST_F(AppGui, TheWindowFitsTheMovieAndStaysOnTheScreen) {
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({}));
    COrvoPlayerFrame& frame = *app.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QRect available = frame.screen()->availableGeometry();
    FlashRenderer& flash = frame.View().Flash();
    frame.move(available.topLeft() + QPoint(100, 120));

    const QString fits = SizedMovie(config_.path(), "fits.swf", 400, 300);
    ASSERT_TRUE(app.OpenDocumentFile(fits));
    ASSERT_TRUE(WaitFor([&] { return flash.HasMovie() && flash.MovieArea().size() == QSize(400, 300); }))
        << "the movie is shown at " << flash.MovieArea().width() << " by " << flash.MovieArea().height();
    QTest::qWait(100);
    EXPECT_EQ(flash.MovieArea().size(), QSize(400, 300)) << "at 100 %";

    // Larger than what is left below the window's place: it moves up.
    const QSize big(available.width() - 150, available.height() - 150);
    const QString large = SizedMovie(config_.path(), "large.swf", big.width(), big.height());
    ASSERT_TRUE(app.OpenDocumentFile(large));
    QTest::qWait(300);
    EXPECT_TRUE(Inside(available, frame.frameGeometry()))
        << "window at " << frame.frameGeometry().x() << "," << frame.frameGeometry().y() << " "
        << frame.frameGeometry().width() << "x" << frame.frameGeometry().height();
    EXPECT_TRUE(frame.StatusBar()->isVisible());
    EXPECT_TRUE(Inside(available, OnScreen(*frame.StatusBar()))) << "the status bar is off the screen";

    const QString tiny = SizedMovie(config_.path(), "tiny.swf", 40, 30);
    ASSERT_TRUE(app.OpenDocumentFile(tiny));
    QTest::qWait(300);
    EXPECT_GE(frame.width(), frame.menuBar()->sizeHint().width()) << "the menu wraps";
    EXPECT_GE(frame.width(), frame.StatusBar()->minimumSizeHint().width());
    EXPECT_EQ(flash.MovieArea().size(), QSize(40, 30));
    frame.close();
    app.ExitInstance();

    // A placement below and right of the screen's edge (the settings store
    // of this process is the one its first test fixed).
    WrProfile::WriteString("Settings", "WindowPlacement",
                           QString("0,0,1,-1,-1,-1,-1,%1,%2,%3,%4")
                               .arg(available.right() - 100)
                               .arg(available.bottom() - 50)
                               .arg(available.right() + 500)
                               .arg(available.bottom() + 450));
    COrvoPlayerApp again;
    ASSERT_TRUE(again.InitInstance({}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.Frame()));
    EXPECT_TRUE(Inside(available, again.Frame()->geometry()));
    EXPECT_EQ(again.Frame()->size(), QSize(600, 500));
    again.ExitInstance();
}

// Full screen entered from a maximised window and left again: the window's
// normal rectangle is still its own, and that is what is saved.
TEST_F(AppGui, FullScreenFromAMaximisedWindowKeepsItsNormalPlacement) {
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({DemoPath()}));
    COrvoPlayerFrame& frame = *app.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QRect normal(140, 110, 520, 400);
    frame.setGeometry(normal);
    ASSERT_TRUE(WaitFor([&] { return frame.geometry() == normal; }));
    frame.showMaximized();
    ASSERT_TRUE(WaitFor([&] { return frame.isMaximized(); }));
    frame.ToggleFullScreen();
    ASSERT_TRUE(WaitFor([&] { return frame.geometry() == frame.screen()->geometry(); }));
    frame.ToggleFullScreen();
    ASSERT_TRUE(WaitFor([&] { return frame.isMaximized() && !frame.isFullScreen(); }));
    QTest::qWait(200);
    EXPECT_EQ(frame.normalGeometry(), normal);
    frame.close();
    EXPECT_EQ(WrProfile::GetString("Settings", "WindowPlacement").toStdString(), "0,0,3,-1,-1,-1,-1,140,110,660,510");
    frame.showNormal();
    ASSERT_TRUE(WaitFor([&] { return frame.geometry() == normal; })) << "restored to " << frame.geometry().x()
        << "," << frame.geometry().y() << " " << frame.geometry().width() << "x" << frame.geometry().height();
    app.ExitInstance();
}

namespace {

QString Pane(COrvoPlayerFrame& frame, int32_t pane) { return frame.StatusBar()->PaneText(pane); }

// The rate the fps pane shows, 0 when it is empty.
double PaneFps(COrvoPlayerFrame& frame) {
    return Pane(frame, VqWStatusBar::kPaneFps).trimmed().section(' ', 0, 0).toDouble();
}

}  // namespace

// The status bar and the keys on the default path as a user meets them: a
// movie that ended says so, a movie of one frame too; the rate pane shows
// the rate of the last second without blanking, also after full screen,
// and nothing while paused; a click on the slider leaves Home to rewind;
// 关闭 leaves the panes empty.
TEST_F(AppGui, StatusPanesAndKeysOnTheDefaultPath) {
    COrvoPlayerApp app;
    const QString three = SizedMovie(config_.path(), "three.swf", 320, 240, 3, 12);
    ASSERT_TRUE(app.InitInstance({three}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    ASSERT_FALSE(view.Looping());
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // Three frames at 12 fps, not looping: it ends within half a second.
    ASSERT_TRUE(WaitFor([&] { return Pane(frame, VqWStatusBar::kPaneMessage) == "结束"; }, 3000))
        << Pane(frame, VqWStatusBar::kPaneMessage).toStdString();
    EXPECT_FALSE(frame.ToolBar()->Button(kCmdPlayPause)->isChecked()) << "the play button stays pressed";
    EXPECT_EQ(Pane(frame, VqWStatusBar::kPaneFps), "");

    const QString one = SizedMovie(config_.path(), "one.swf", 320, 240, 1, 12);
    ASSERT_TRUE(app.OpenDocumentFile(one));
    frame.Execute(kCmdLoop);  // looping or not, one frame plays once
    ASSERT_TRUE(view.Looping());
    ASSERT_TRUE(WaitFor([&] { return Pane(frame, VqWStatusBar::kPaneMessage) == "结束"; }, 3000))
        << Pane(frame, VqWStatusBar::kPaneMessage).toStdString();
    QTest::qWait(2500);
    EXPECT_EQ(Pane(frame, VqWStatusBar::kPaneMessage), "结束");
    EXPECT_EQ(Pane(frame, VqWStatusBar::kPaneFps), "") << "a rate for a movie that stands still";

    // 30 fps, looping: the pane reads near 30 at every look over 2.5 s.
    const QString thirty = SizedMovie(config_.path(), "thirty.swf", 320, 240, 90, 30);
    ASSERT_TRUE(app.OpenDocumentFile(thirty));
    QTest::qWait(1200);
    int blank = 0;
    double highest = 0;
    for (int i = 0; i < 25; ++i) {
        QTest::qWait(100);
        const double fps = PaneFps(frame);
        if (fps == 0) ++blank;
        highest = std::max(highest, fps);
    }
    EXPECT_EQ(blank, 0) << "the rate pane blanked";
    EXPECT_LE(highest, 30.5);
    EXPECT_GT(highest, 20.0);
    frame.ToggleFullScreen();
    QTest::qWait(800);
    frame.ToggleFullScreen();
    QTest::qWait(1500);
    EXPECT_LE(PaneFps(frame), 30.5) << "after full screen";
    EXPECT_GT(PaneFps(frame), 20.0) << "after full screen";
    QTest::keyClick(&frame, Qt::Key_Space);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePaused);
    QTest::qWait(300);
    EXPECT_EQ(Pane(frame, VqWStatusBar::kPaneFps), "") << "a rate while paused";

    // A click on the slider seeks; Home then rewinds without changing
    // whether the movie plays, as its menu item says.
    CVqSlider& slider = *frame.ToolBar()->Slider();
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider.width() / 2, slider.height() / 2));
    EXPECT_GT(view.GetCurrentFrame(), 10);
    QTest::keyClick(&frame, Qt::Key_Space);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &frame, Qt::Key_Home);
    QTest::qWait(50);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying) << "Home went to the slider";
    EXPECT_LT(view.GetCurrentFrame(), 10);

    // 关闭: nothing of the movie stays in the bars.
    frame.Execute(kCmdClose);
    QTest::qWait(100);
    for (int32_t pane : {VqWStatusBar::kPaneMessage, VqWStatusBar::kPaneFps, VqWStatusBar::kPaneFrame,
                         VqWStatusBar::kPaneTime})
        EXPECT_EQ(Pane(frame, pane), "") << "pane " << pane;
    app.ExitInstance();
}

// The dialogs, the screenshot message and the pointer in full screen on the
// default path: the properties and About dialogs offer neither minimise nor
// maximise, a long location shows whole in its tooltip, the open dialog
// starts in the movie's folder, the screenshot message fits its pane and
// names the frame the bar shows, and two seconds without the mouse in
// full screen hide the pointer over the movie for good.
TEST_F(AppGui, DialogsScreenshotAndPointerOnTheDefaultPath) {
    QString deep = config_.path();
    for (int i = 0; i < 6; ++i) deep += "/一个很长很长的文件夹名字-" + QString::number(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString movie = SizedMovie(deep, "movie.swf", 320, 240, 60, 24);
    SetPicturesFolder(config_.path(), deep + "/截图");
    COrvoPlayerApp app;
    ASSERT_TRUE(app.InitInstance({movie}));
    COrvoPlayerFrame& frame = *app.Frame();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_TRUE(WaitFor([&] { return frame.View().Flash().HasMovie(); }));

    const Qt::WindowFlags minMax = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    EXPECT_TRUE(ReadModalDialog(frame, kCmdProperties, "MovieProperties", [&](QWidget* dialog) {
        EXPECT_FALSE(dialog->windowFlags() & minMax);
        auto* location = dialog->findChild<QLineEdit*>("location");
        ASSERT_NE(location, nullptr);
        EXPECT_GT(location->fontMetrics().horizontalAdvance(location->text()), location->width()) << "not long enough";
        EXPECT_EQ(location->toolTip(), deep);
    }));
    EXPECT_TRUE(ReadModalDialog(frame, kCmdAbout, "About",
                                [&](QWidget* dialog) { EXPECT_FALSE(dialog->windowFlags() & minMax); }));

    QString folder;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    app.OnFileOpen();
    EXPECT_EQ(folder, deep);

    // A screenshot while the movie plays.
    QTest::qWait(300);
    frame.Execute(kCmdScreenshot);
    const QString message = Pane(frame, VqWStatusBar::kPaneMessage);
    EXPECT_TRUE(message.startsWith("截图已保存到 " + deep)) << message.toStdString();
    const int named = message.section("-frame", 1).section('.', 0, 0).toInt();
    EXPECT_EQ(named, PaneFrame(frame)) << message.toStdString();
    QLabel* pane = frame.StatusBar()->PaneLabel(VqWStatusBar::kPaneMessage);
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width())
        << "cut off: " << pane->text().toStdString();
    EXPECT_EQ(pane->toolTip(), message);
    EXPECT_TRUE(pane->text().endsWith(".png")) << pane->text().toStdString() << " in " << pane->contentsRect().width();

    // Full screen: the pointer rests over the movie, and stays hidden while
    // the frames go on.
    frame.ToggleFullScreen();
    QWidget* control = frame.View().Flash().Host()->Window();
    ASSERT_TRUE(WaitFor([&] { return OnScreen(*control).width() > 400; }));
    QTest::mouseMove(control, QPoint(20, 20));
    ASSERT_TRUE(WaitFor([&] { return control->cursor().shape() == Qt::BlankCursor; }, 5000))
        << "the pointer was never hidden";
    QTest::qWait(600);
    EXPECT_EQ(control->cursor().shape(), Qt::BlankCursor) << "the frames brought it back";
    frame.ToggleFullScreen();
    app.ExitInstance();
}

namespace {

struct PlayerRun {
    int exitCode = -1;
    bool finished = false;
    qint64 exitMs = 0;  // from the signal to the end
    QString errors;
};

// Runs the player with the given homes for a second and ends it as a
// closed terminal would.
PlayerRun RunPlayer(const QString& config, const QString& data, const QStringList& args = {}) {
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", data);
    player.setProcessEnvironment(env);
    player.start(PELLIX_PLAYER, args);
    PlayerRun run;
    if (!player.waitForStarted()) return run;
    QTest::qWait(1500);
    QElapsedTimer timer;
    timer.start();
    player.terminate();
    run.finished = player.waitForFinished(10000);
    run.exitMs = timer.elapsed();
    if (!run.finished) {
        player.kill();
        player.waitForFinished(5000);
    }
    run.exitCode = player.exitCode();
    run.errors = QString::fromLocal8Bit(player.readAllStandardError());
    return run;
}

}  // namespace

// Hostile files where the player keeps its settings and writes the
// association: a FIFO is never waited on, a device or a huge file never
// read whole, and each exit says what it could not do.
TEST_F(AppGui, SettingsAndAssociationFilesAreReadBoundedAtExit) {
    const QString config = config_.path() + "/config", data = config_.path() + "/data";
    const QString ini = config + "/Tarvune Technologies/Pellix Player.ini";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    auto writeIni = [&](const QByteArray& text) {
        QFile::remove(ini);
        QFile file(ini);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const QString mimeapps = config + "/mimeapps.list";

    // The association on, and mimeapps.list a FIFO, then a link to /dev/zero.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "/dev/zero");
        ASSERT_TRUE(writeIni("[Settings]\nMaintainAssoc=1\n"));
        QFile::remove(mimeapps);
        if (fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(mimeapps).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QFile::link("/dev/zero", mimeapps));
        }
        const PlayerRun run = RunPlayer(config, data);
        EXPECT_TRUE(run.finished) << "the exit hung";
        EXPECT_LT(run.exitMs, 5000);
        EXPECT_TRUE(run.errors.contains("cannot write the file association")) << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo(mimeapps).isFile()) << "replaced";
    }
    QFile::remove(mimeapps);

    // The applications folder a file: no entry, so no default.
    ASSERT_TRUE(writeIni("[Settings]\nMaintainAssoc=1\n"));
    ASSERT_TRUE(QDir().mkpath(data));
    {
        QFile blocker(data + "/applications");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    PlayerRun run = RunPlayer(config, data);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.errors.contains("applications")) << run.errors.toStdString();
    QFile written(mimeapps);
    EXPECT_FALSE(written.open(QIODevice::ReadOnly) && written.readAll().contains("pellix-player.desktop"))
        << "a default for an entry that was never written";
    QFile::remove(data + "/applications");

    // The settings file a FIFO, then 20 MB: not read, left as it is.
    QFile::remove(ini);
    ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    run = RunPlayer(config, data);
    EXPECT_TRUE(run.finished) << "the settings FIFO hung the player";
    EXPECT_TRUE(run.errors.contains("settings file")) << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo(ini).isFile());
    // The settings of that run were kept in memory, written nowhere.
    struct stat null;
    EXPECT_TRUE(::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode)) << "/dev/null was replaced";
    QFile::remove(ini);
    ASSERT_TRUE(writeIni("[Settings]\nlooping=1\n" + QByteArray(20 << 20, 'x')));
    run = RunPlayer(config, data);
    EXPECT_TRUE(run.finished);
    EXPECT_LT(run.exitMs, 3000);
    EXPECT_TRUE(run.errors.contains("settings file")) << run.errors.toStdString();
    EXPECT_EQ(QFileInfo(ini).size(), qint64(20 << 20) + 21) << "the user's file was rewritten";
}
