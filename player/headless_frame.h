// A frame that draws nothing but tests the mouse against the buttons' hit
// areas exactly as the drawing walk meets them: display lists in ascending
// depth, matrices concatenated from a root matrix that stretches the stage
// over the window, each button's hit state tested after its shown state,
// and no button tested inside another one's hit state. A shape is hit
// where the fill to the right of its nearest edge on the left of the point
// is set, the rule by which the scan-line fill chooses each span's style.
// Tools and tests run playback with it where no GL context exists.
#pragma once
#include <cstdint>

#include "player/frame_drawer.h"
#include "swf/types.h"

class VqDisplayList;
class VqPlayer;
class VqShape;

class VqHeadlessFrame : public VqFrameDrawer {
public:
    // A window of width by height pixels; 0 takes the stage's size in pixels.
    explicit VqHeadlessFrame(VqPlayer& player, int32_t width = 0, int32_t height = 0);

    void RenderFrame(int32_t mouseX, int32_t mouseY) override;
    VqButtonClip* HitResult() const override { return hitResult_; }

    // Whether a point in window pixels lies in a filled area of the shape
    // drawn with matrix (twips to pixels).
    static bool ShapeContains(const VqShape& shape, const VqMatrix& matrix, float x, float y);

private:
    void WalkList(const VqDisplayList& list, const VqMatrix& matrix);

    VqPlayer& player_;
    float width_, height_;
    float mouseX_ = -1, mouseY_ = -1;
    bool hitTestMode_ = false;
    VqButtonClip* hitTestButton_ = nullptr;
    VqButtonClip* hitResult_ = nullptr;  // valid until the display lists change
};
