// VqWUIFeedBack: what the renderer in use reports, written to the toolbar
// (buttons and slider) and the status bar (state, frame, time, frame rate).
// It reads the movie's rate, count and state from the view, so it serves
// whichever renderer plays.
#pragma once
#include "app/ui_feedback.h"

class COrvoPlayerFrame;
class COrvoPlayerView;
class VqWStatusBar;
class VqWToolBar;

class VqWUIFeedBack : public VqUIFeedBack {
public:
    void Connect(COrvoPlayerView* view, VqWToolBar* toolBar, VqWStatusBar* statusBar,
                 COrvoPlayerFrame* frame = nullptr);

    void UpdateState() override;
    void ShowFrameCount(uint16_t count) override;
    void ShowFrame(uint16_t frame) override;
    void ShowFps(uint32_t fpsTimes100) override;
    // quit closes the window, fullscreen true or false enters or leaves
    // full screen; allowscale, showmenu and trapallkeys are kept without
    // effect; anything else (exec among them) starts nothing.
    void MovieCommand(const QString& command, const QString& args) override;

    bool allowScale = true;
    bool showMenu = true;
    bool trapAllKeys = false;

private:
    COrvoPlayerFrame* frame_ = nullptr;
    COrvoPlayerView* view_ = nullptr;
    VqWToolBar* toolBar_ = nullptr;
    VqWStatusBar* statusBar_ = nullptr;
};
