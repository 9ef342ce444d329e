// A drawing backend as the player's frame drawer: each tick's frame is
// drawn through VqDraw::RenderFrame, whose walk also tests the buttons' hit
// areas, and the instance it reports is handed back as the button clip
// that the display list put into the walk's entries.
#pragma once
#include <cstdint>

#include "player/frame_drawer.h"

class VqDraw;

class VqDrawnFrame : public VqFrameDrawer {
public:
    // draw is not owned and must outlive this.
    explicit VqDrawnFrame(VqDraw& draw) : draw_(draw) {}

    // Draws into the backend's own window, with partial redraw as it
    // decides.
    void RenderFrame(int32_t mouseX, int32_t mouseY) override;
    VqButtonClip* HitResult() const override;

private:
    VqDraw& draw_;
};
