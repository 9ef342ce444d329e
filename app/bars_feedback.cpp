/*
 * Turns playback reports into toolbar and status bar updates, and commands sent by a movie into
 * window actions or stored flags. A report carries little itself, so state, note, rate and count
 * are fetched from the view at that moment. Connect supplies the targets, and each is checked for
 * null before use.
 */
#include "app/bars_feedback.h"

#include "app/player_frame.h"
#include "app/player_view.h"
#include "app/status_bar.h"
#include "app/toolbar.h"

// Keeps plain pointers without owning them. A later call replaces all four, so leaving out frame
// turns quit and fullscreen into no-ops.
void VqWUIFeedBack::Connect(COrvoPlayerView* view, VqWToolBar* toolBar, VqWStatusBar* statusBar,
                            COrvoPlayerFrame* frame) {
    frame_ = frame;
    view_ = view;
    toolBar_ = toolBar;
    statusBar_ = statusBar;
}

void VqWUIFeedBack::UpdateState() {
    if (toolBar_) toolBar_->UpdateButtons();
    if (!statusBar_) return;
    QString text = VqStateText(view_ ? view_->GetPlayState() : 0);
    // What the movie holds that is not shown stays beside the state.
    const QString note = view_ ? view_->MovieNote() : QString();
    if (!note.isEmpty()) text += " — " + note;
    statusBar_->SetPaneText(VqWStatusBar::kPaneMessage, text);
}

void VqWUIFeedBack::ShowFrameCount(uint16_t count) {
    if (toolBar_) toolBar_->SetSliderFrameCount(count);
}

void VqWUIFeedBack::ShowFrame(uint16_t frame) {
    if (toolBar_) toolBar_->SetSliderPos(frame);
    if (!statusBar_) return;
    const float rate = view_ ? view_->GetFrameRate() : 0.0f;
    const int32_t count = view_ ? view_->GetFrameCount() : 0;
    // Without a movie (after 关闭) neither pane says anything.
    statusBar_->SetPaneText(VqWStatusBar::kPaneTime, count > 0 ? VqTimeText(frame, count, rate) : QString());
    statusBar_->SetPaneText(VqWStatusBar::kPaneFrame, VqFrameText(frame, count));
}

void VqWUIFeedBack::ShowFps(uint32_t fpsTimes100) {
    if (statusBar_) statusBar_->SetPaneText(VqWStatusBar::kPaneFps, VqFpsText(fpsTimes100));
}

void VqWUIFeedBack::MovieCommand(const QString& command, const QString& args) {
    const QString name = command.trimmed().toLower();
    const QString value = args.trimmed().toLower();
    // Anything else, an empty argument included, counts as false: " TRUE " enters full screen, ""
    // leaves it.
    const bool on = value == "true" || value == "yes" || value == "1";
    if (name == "quit") {
        if (frame_) frame_->close();
    } else if (name == "fullscreen") {
        // The frame is only asked to toggle, so a repeated "true" must be filtered out here or it
        // would leave full screen.
        if (frame_ && frame_->IsFullScreen() != on) frame_->ToggleFullScreen();
    } else if (name == "allowscale") {
        allowScale = on;
    } else if (name == "showmenu") {
        showMenu = on;
    } else if (name == "trapallkeys") {
        trapAllKeys = on;
    }
}
