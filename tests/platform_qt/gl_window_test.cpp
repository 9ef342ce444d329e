// The window layer shown on an X server (Xvfb in the test run).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <vector>

#include "platform/gl_context_qt.h"
#include "platform/gl_view.h"
#include "tests/support/gl_masked_scene.h"

namespace {

bool HaveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// Rows follow each other without padding, four bytes a pixel: at width 64, pixel (31, 24) starts
// at byte (24 * 64 + 31) * 4 = 6268.
const uint8_t* PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    return &rgba[(size_t(y) * width + x) * 4];
}

}  // namespace

TEST(QtGLWindow, DrawsAStencilMaskedRectangleAndPresentsIt) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display to open a window on";
    // Kept to the end of the process: closing the display unloads the GL
    // driver, and with it the names of what it still holds.
    static int argc = 1;
    // Qt keeps references to argc and argv, so they have to live as long as the application
    // object.
    static char name[] = "test_platform_qt";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    QWindow window;
    window.resize(64, 48);
    VqGLSurface* surface = QtCreateSurface(&window);
    ASSERT_NE(surface, nullptr);
    {
        WGLView view(surface);
        ASSERT_EQ(view.Create(16, true), 0);
        EXPECT_EQ(view.PixelFormat().stencilBits, 8);
        ASSERT_NE(gGLAddSwapHintRect, nullptr);
        RecordProperty("renderer", reinterpret_cast<const char*>(gGL.GetString(GL_RENDERER)));
        window.show();
        QElapsedTimer timer;
        // Exposure arrives as an event, so the loop must process events; the 3 second limit keeps
        // a window that never shows from hanging the test.
        timer.start();
        while (!window.isExposed() && timer.elapsed() < 3000) app->processEvents();
        EXPECT_TRUE(window.isExposed());
        ASSERT_TRUE(view.MakeCurrent(surface));

        DrawMaskedScene(64, 48);
        ASSERT_TRUE(SwapGLBuffers(surface));

        std::vector<uint8_t> rgba(64 * 48 * 4);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(QtReadPresented(surface, rgba.data(), rgba.size(), &width, &height));
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 48);
        const uint8_t red[] = {255, 0, 0, 255};
        const uint8_t blue[] = {0, 0, 255, 255};
        // The red probes are opposite corners of the rectangle; the blue ones lie just outside its
        // edges and in two corners of the window. Rows count from the bottom, so a flipped picture
        // would fail at (8, 8).
        struct Probe {
            int x, y;
            const uint8_t* colour;
        } probes[] = {{8, 8, red}, {31, 23, red}, {7, 8, blue}, {32, 23, blue}, {31, 24, blue},
                      {0, 0, blue}, {63, 47, blue}};
        for (const Probe& p : probes)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(PixelAt(rgba, width, p.x, p.y)[c], p.colour[c]) << p.x << "," << p.y;
        EXPECT_TRUE(view.ReleaseCurrent());
    }
    // The inner block has ended the view by now, so its context and its load are gone before the
    // surface is.
    QtDestroySurface(surface);
    EXPECT_EQ(GLLoadCount(), 0);
}
