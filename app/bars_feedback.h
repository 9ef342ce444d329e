// VqWUIFeedBack: what the renderer in use reports, written to the toolbar
// (buttons and slider) and the status bar (state, frame, time, frame rate).
// It reads the movie's rate, count and state from the view, so it serves
// whichever renderer plays.
#pragma once
#include "app/ui_feedback.h"

class COrvoPlayerView;
class VqWStatusBar;
class VqWToolBar;

class VqWUIFeedBack : public VqUIFeedBack {
public:
    void Connect(COrvoPlayerView* view, VqWToolBar* toolBar, VqWStatusBar* statusBar);

    void UpdateState() override;
    void ShowFrameCount(uint16_t count) override;
    void ShowFrame(uint16_t frame) override;
    void ShowFps(uint32_t fpsTimes100) override;

private:
    COrvoPlayerView* view_ = nullptr;
    VqWToolBar* toolBar_ = nullptr;
    VqWStatusBar* statusBar_ = nullptr;
};
