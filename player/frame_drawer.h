// What the player's tick asks of whatever draws its frames: draw the root
// display list with the mouse at a point, and say which button's hit area
// lies under it. The OpenGL backend draws and tests in one walk; the
// headless frame (headless_frame.h) only tests.
#pragma once
#include <cstdint>

class VqButtonClip;

class VqFrameDrawer {
public:
    virtual ~VqFrameDrawer() = default;
    // mouseX and mouseY are window pixels, -1 when the mouse is outside.
    virtual void RenderFrame(int32_t mouseX, int32_t mouseY) = 0;
    // The button found under the mouse by the last RenderFrame, or null.
    // The player reads it right after RenderFrame and keeps its own
    // reference; the drawer need not keep the button alive.
    virtual VqButtonClip* HitResult() const = 0;
};
