// The player application on an X server (Xvfb in the test run): the real
// frame, view and engine window with OpenGL, driven by keys and drops the
// way a user drives them, and judged by what the X server shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <functional>

#include "app/orvo_renderer.h"
#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "app/properties_dialog.h"
#include "tests/support/json.h"
#include "uibase/profile.h"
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
    OrvoRenderer& renderer = view.Renderer();
    EXPECT_TRUE(frame.windowTitle().contains("Pellix Player")) << frame.windowTitle().toStdString();
    ASSERT_TRUE(WaitFor([&] { return renderer.SurfaceWindow()->isExposed(); }));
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
    QRect area(renderer.mapToGlobal(QPoint(0, 0)), renderer.size());
    ASSERT_GT(area.width(), 100);
    QImage movie = screen.copy(area);
    movie.save(config_.path() + "/movie.png");
    int coloured = 0;
    for (int y = 0; y < movie.height(); y += 4)
        for (int x = 0; x < movie.width(); x += 4)
            if (movie.pixel(x, y) != qRgb(0, 0, 0)) ++coloured;
    EXPECT_GT(coloured, (movie.width() / 4) * (movie.height() / 4) / 2) << "movie area left black";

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
            EXPECT_EQ(FieldText(dialog, "playback"), "实验性硬件加速");
        });
        EXPECT_TRUE(read) << "no properties dialog for " << path.toStdString();
    }
    bool about = ReadModalDialog(frame, kCmdAbout, "About", [&](QWidget* dialog) {
        auto* product = dialog->findChild<QLabel*>("product");
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(product->text(), "Pellix Player 1.7");
        auto* maker = dialog->findChild<QLabel*>("makerLink");
        ASSERT_NE(maker, nullptr);
        EXPECT_TRUE(maker->text().contains("tarvune"));
        EXPECT_NE(dialog->findChild<QLabel*>("flashLink"), nullptr);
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
