// Start-up on the movie control's path and the acceleration command, under
// Qt's offscreen platform: the real control, and for the own engine a
// drawing backend that only counts (no GL here).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

#include "app/messages.h"
#include "app/orvo_graphics.h"
#include "app/player_app.h"
#include "app/player_frame.h"
#include "app/player_view.h"
#include "control/movie_control.h"
#include "platform/gl_view.h"
#include "render/draw.h"
#include "uibase/flash_control.h"
#include "uibase/flash_wnd.h"

#include "tests/support/offscreen_app.h"

namespace {

QApplication& App() { return OffscreenApp(); }

class NullDraw : public VqDraw {
public:
    using VqDraw::VqDraw;
    void RenderFrame(VqGLSurface*, int32_t, int32_t, bool) override {}
    void DrawDisplayList(const VqDrawList&, const VqMatrix&, const VqCxform*) override {}
    bool DrawShape(const VqMatrix&, const VqCxform*, const VqShape&) override { return true; }
};

class NullGraphics : public OrvoGraphics {
public:
    VqGLSurface* CreateSurface(QWindow*) override { return nullptr; }
    void DestroySurface(VqGLSurface*) override {}
    WGLView* CreateView(VqGLSurface* surface) override { return new WGLView(surface); }
    VqDraw* CreateDraw(VqPlayer* player, WGLView* view) override {
        delete view;
        return new NullDraw(player);
    }
};

// Closes the next message box when it shows and remembers its text.
struct MessageCatcher {
    QString text;
    void Arm() {
        QTimer::singleShot(20, [this] { Poll(); });
    }
    void Poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
            return;
        }
        QTimer::singleShot(20, [this] { Poll(); });
    }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }
    QTemporaryDir config_;
    NullGraphics graphics_;
};

const char kMorph[] = "/movies/morph-rotating-square/main.swf";

}  // namespace

TEST_F(StartupTest, WithoutTheControlStartUpEndsWithItsMessage) {
    COrvoPlayerApp app(&graphics_);
    WrRevokeClassObject(kFlashControlClassId);
    MessageCatcher catcher;
    catcher.Arm();
    EXPECT_FALSE(app.InitInstance({}));
    EXPECT_EQ(catcher.text, kTextNoFlashControl);
    EXPECT_TRUE(catcher.text.startsWith("系统中没有安装 Flash Player 。 Pellix Player 需要它来\n播放 Flash 动画。\n"));
    EXPECT_EQ(app.Frame(), nullptr);
    app.ExitInstance();
    VqRegisterMovieControl();
}

TEST_F(StartupTest, StartsOnTheControlAndTheAccelerationCommandSwitchesPaths) {
    const QString movie = QString(PELLIX_CORPUS_DIR) + kMorph;
    if (!QFileInfo::exists(movie)) GTEST_SKIP() << "no corpus movie " << movie.toStdString();
    COrvoPlayerApp app(&graphics_);
    ASSERT_TRUE(app.InitInstance({movie}));
    COrvoPlayerFrame& frame = *app.Frame();
    COrvoPlayerView& view = frame.View();
    QAction* acceleration = frame.Action(kCmdAcceleration);
    // The control plays; the acceleration menu is hidden and the command
    // carries no check mark.
    EXPECT_TRUE(view.UseFlashControl());
    EXPECT_FALSE(frame.AccelerationMenuShown());
    EXPECT_TRUE(acceleration->isEnabled());
    EXPECT_FALSE(acceleration->isChecked());
    EXPECT_TRUE(view.Flash().HasMovie());
    EXPECT_TRUE(view.Flash().isVisibleTo(&view));
    EXPECT_EQ(view.Renderer().Player(), nullptr);
    EXPECT_EQ(view.GetFrameCount(), 50);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    EXPECT_EQ(view.IdleIntervalMs(), FlashRenderer::kIdleIntervalMs);

    // To the own engine: the movie starts again there, the menu comes back
    // with the check mark.
    frame.Execute(kCmdAcceleration);
    EXPECT_FALSE(view.UseFlashControl());
    EXPECT_TRUE(frame.AccelerationMenuShown());
    EXPECT_TRUE(acceleration->isChecked());
    EXPECT_FALSE(view.Flash().HasMovie());
    EXPECT_FALSE(view.Flash().isVisibleTo(&view));
    ASSERT_NE(view.Renderer().Player(), nullptr);
    EXPECT_TRUE(view.Renderer().isVisibleTo(&view));
    EXPECT_EQ(view.GetFrameCount(), 50);
    EXPECT_EQ(view.GetCurrentFrame(), 0);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    EXPECT_EQ(app.Doc().PathName(), QFileInfo(movie).absoluteFilePath());
    EXPECT_EQ(view.IdleIntervalMs(), 0);

    // And back, after the window was maximised on the engine's path (so
    // that it keeps its size): the control's area fills the view's new size
    // inside the margins.
    frame.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(frame.isMaximized());
    frame.Execute(kCmdAcceleration);
    EXPECT_TRUE(view.UseFlashControl());
    const QRect area = view.Flash().MovieArea();
    EXPECT_TRUE(area.width() == view.width() - 20 || area.height() == view.height() - 30)
        << area.width() << "x" << area.height() << " in " << view.width() << "x" << view.height();
    EXPECT_FALSE(frame.AccelerationMenuShown());
    EXPECT_FALSE(acceleration->isChecked());
    EXPECT_TRUE(view.Flash().HasMovie());
    EXPECT_EQ(view.Renderer().Player(), nullptr);
    EXPECT_EQ(view.GetCurrentFrame(), 1);  // the control shows its first frame at once

    // The stop command stops and rewinds on the control too.
    frame.Execute(kCmdStop);
    EXPECT_EQ(view.GetCurrentFrame(), 0);
    EXPECT_EQ(view.GetPlayState(), kPlayStateStopped);
    frame.Execute(kCmdPlayPause);
    EXPECT_EQ(view.GetPlayState(), kPlayStatePlaying);
    // The loop command reaches the control.
    const bool looping = view.Looping();
    frame.Execute(kCmdLoop);
    EXPECT_EQ(view.Looping(), !looping);
    auto* control = dynamic_cast<VqMovieControl*>(view.Flash().Host()->Control());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Looping(), !looping);

    // Without a document only the menu changes.
    frame.Execute(kCmdClose);
    EXPECT_FALSE(view.Flash().HasMovie());
    frame.Execute(kCmdAcceleration);
    EXPECT_TRUE(frame.AccelerationMenuShown());
    EXPECT_EQ(view.Renderer().Player(), nullptr);
    EXPECT_FALSE(view.HasMovie());
    frame.Execute(kCmdAcceleration);
    EXPECT_FALSE(frame.AccelerationMenuShown());
    app.ExitInstance();
}
