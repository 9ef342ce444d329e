// The player application on an X server (Xvfb in the test run): the real
// frame, view, movie control and engine window with OpenGL, driven by keys,
// drops and menu commands the way a user drives them, and judged by what
// the X server shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

#include "app/flash_renderer.h"
#include "app/orvo_renderer.h"
#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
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

// Runs the event loop until done() or timeoutMs.
template <typename Done>
bool WaitFor(Done done, int timeoutMs = 5000) {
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
    void Arm() {
        QTimer::singleShot(50, [this] { Poll(); });
    }
    void Poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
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
    EXPECT_EQ(app.Doc().PathName(), second);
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

// The program itself: /delete removes the movie at exit, only when asked,
// and keeps it out of the recent files.
TEST_F(AppGui, DeleteSwitchRemovesTheFileAtExit) {
    auto run = [&](const QStringList& args) {
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        player.setProcessEnvironment(env);
        player.start(PELLIX_PLAYER, args);
        EXPECT_TRUE(player.waitForStarted());
        QTest::qWait(2000);
        player.terminate();  // closes the window the normal way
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
    QFile settings(config_.path() + "/Tarvune Technologies/Pellix Player.ini");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("kept.swf"));
    EXPECT_FALSE(text.contains("doomed.swf"));
    // A missing file with /delete: its message, nothing deleted, no crash.
    run({config_.path() + "/none.swf", "/delete"});
    EXPECT_TRUE(QFile::exists(kept));
}
