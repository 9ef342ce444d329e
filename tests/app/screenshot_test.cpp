// Screenshot files: their names, the pictures folder made when missing,
// and what the message pane says on the default playback path when a
// picture is written or cannot be. That the pictures are the frames
// swfrender draws is checked on a real X server by the GUI tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "app/screenshot.h"
#include "app/status_bar.h"
#include "tests/app/app_fixture.h"
#include "tests/support/button_movie.h"
#include "tests/support/swf_writer.h"

namespace {

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Points the user's pictures folder at dir for the settings home config.
void SetPicturesFolder(const QString& config, const QString& dir) {
    QFile dirs(config + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write(QString("XDG_PICTURES_DIR=\"%1\"\n").arg(dir).toUtf8());
}

}  // namespace

TEST(ScreenshotNames, AfterTheMovieAndTheFrameWithoutOverwriting) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    struct Case {
        const char* movie;
        uint32_t frame;
        QSize window;
        const char* name;
    };
    const Case cases[] = {
        {"/movies/demo.swf", 12, QSize(), "demo-frame12.png"},
        {"/movies/动画.第一集.swf", 1, QSize(), "动画.第一集-frame1.png"},
        {"/movies/demo.swf", 7, QSize(1100, 800), "demo-frame7-1100x800.png"},
        {"/movies/noext", 3, QSize(), "noext-frame3.png"},
        {"", 3, QSize(), "movie-frame3.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrvoScreenshotPath(d, QString::fromUtf8(c.movie), c.frame, c.window),
                  d + "/" + QString::fromUtf8(c.name))
            << c.movie;
    // A name taken gets a number, the next free one.
    Touch(d + "/demo-frame12.png");
    EXPECT_EQ(OrvoScreenshotPath(d, "/movies/demo.swf", 12, QSize()), d + "/demo-frame12-2.png");
    Touch(d + "/demo-frame12-2.png");
    EXPECT_EQ(OrvoScreenshotPath(d, "/movies/demo.swf", 12, QSize()), d + "/demo-frame12-3.png");
}

TEST(ScreenshotNames, StageInWholePixelsAsHeadlessDrawingRoundsIt) {
    struct Case {
        VqRect stage;
        QSize pixels;
    };
    const Case cases[] = {
        {{0, 11000, 0, 8000}, QSize(550, 400)},
        {{0, 10990, 0, 8009}, QSize(550, 400)},
        {{-200, 200, 100, 110}, QSize(20, 1)},   // under half a pixel still makes one
        {{0, 400000, 0, 20}, QSize(8192, 1)},    // the largest side drawn
    };
    for (const Case& c : cases) EXPECT_EQ(OrvoStagePixels(c.stage), c.pixels) << c.stage.xMax;
}

class ScreenshotCommand : public ::testing::Test, private OffscreenAppHolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.Frame();
    }
    void TearDown() override { app.ExitInstance(); }
    QString Message() const { return frame->StatusBar()->PaneText(VqWStatusBar::kPaneMessage); }

    QTemporaryDir home;
    COrvoPlayerApp app;
    COrvoPlayerFrame* frame = nullptr;
};

TEST_F(ScreenshotCommand, WritesIntoThePicturesFolderOrSaysWhyNot) {
    const QString pictures = home.path() + "/图片/截图";
    SetPicturesFolder(home.path(), pictures);
    // Without a movie the commands are off and do nothing.
    EXPECT_FALSE(frame->Action(kCmdScreenshot)->isEnabled());
    frame->Execute(kCmdScreenshot);
    EXPECT_FALSE(QDir(pictures).exists());

    const QString movie = home.path() + "/button.swf";
    ASSERT_TRUE(WriteFile(movie.toStdString(), button_movie::Build()));
    ASSERT_TRUE(app.OpenDocumentFile(movie));
    EXPECT_TRUE(frame->Action(kCmdScreenshot)->isEnabled());
    EXPECT_TRUE(frame->Action(kCmdScreenshotWindow)->isEnabled());
    frame->Execute(kCmdScreenshot);
    const QString written = pictures + "/button-frame1.png";
    EXPECT_EQ(Message(), "截图已保存到 " + written);
    const QImage image(written);
    EXPECT_EQ(image.size(), QSize(button_movie::kStageW, button_movie::kStageH));
    EXPECT_EQ(image.pixel(30, 20), qRgb(button_movie::kUp[0], button_movie::kUp[1], button_movie::kUp[2]));

    // A pictures folder that cannot be made: the message names it, and
    // nothing claims success.
    const QString blocked = home.path() + "/file";
    Touch(blocked);
    SetPicturesFolder(home.path(), blocked + "/pictures");
    frame->Execute(kCmdScreenshot);
    EXPECT_EQ(Message(), "无法保存截图 " + blocked + "/pictures");
}
