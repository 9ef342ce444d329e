#include "player/drawn_frame.h"

#include "player/button_clip.h"
#include "render/draw.h"

void VqDrawnFrame::RenderFrame(int32_t mouseX, int32_t mouseY) {
    // A frame the backend skips (no context, a window too small) leaves
    // the last result behind, and that button may be gone since: it is
    // forgotten first, so a skipped frame finds nothing.
    draw_.hitResult = nullptr;
    draw_.RenderFrame(nullptr, mouseX, mouseY, false);
}

VqButtonClip* VqDrawnFrame::HitResult() const {
    // The walk reports the instance of the button entry whose hit area was
    // under the mouse, and the display list makes that the button clip.
    const auto* clip = static_cast<const VqMovieClip*>(draw_.hitResult);
    if (!clip || !clip->isButton) return nullptr;
    return const_cast<VqButtonClip*>(static_cast<const VqButtonClip*>(clip));
}
