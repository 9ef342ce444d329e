/*
 * Keeps the play buttons and the position slider in step with the view's play state, and turns
 * slider moves into seeks. The state is read from the view on each update, while the bar itself
 * remembers only the frame count and whether the slider is enabled. InitBars must run before a
 * frame count is set, since without a slider the count is dropped.
 */
#include "app/toolbar.h"

#include <QAction>

#include "app/icons.h"
#include "app/player_view.h"
#include "app/ui_feedback.h"

namespace {

constexpr int32_t kIdPlay = 57646;
constexpr int32_t kIdStop = 57645;

void Apply(QAction* button, VqButtonState state) {
    button->setEnabled(state.enabled);
    // A click toggles a checkable action by itself; setting the mark here brings it back to what
    // the movie does.
    button->setChecked(state.enabled && state.pressed);
}

}  // namespace

VqToolBarButtons VqButtonsFor(int32_t state) {
    switch (state) {
        case kPlayStatePaused: return {{true, false}, {true, true}, {true, false}};
        case kPlayStatePlaying: return {{true, true}, {true, false}, {true, false}};
        case kPlayStateStopped:
        // An ended movie looks like a stopped one: play is offered, pause is not.
        case kPlayStateEnded: return {{true, false}, {false, false}, {true, true}};
        default: return {};
    }
}

bool VqSliderEnabledFor(int32_t sliderFrameCount, int32_t state) {
    // A count of -1 stands for no movie or one too short to seek in.
    return sliderFrameCount >= 0 && state != kPlayStateNoMovie;
}

VqWToolBar::VqWToolBar(QWidget* parent) : QToolBar(parent) {
    setObjectName("toolBar");
    setWindowTitle("工具栏");
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    struct Button {
        QAction** action;
        int32_t id;
        QIcon icon;
        const char* help;
        const char* tip;
    } buttons[] = {
        {&play_, kIdPlay, OrvoPlayIcon(), "播放影片", "播放"},
        {&pause_, kIdPause, OrvoPauseIcon(), "暂停播放影片", "暂停"},
        {&stop_, kIdStop, OrvoStopIcon(), "停止播放影片", "停止"},
    };
    for (const Button& b : buttons) {
        QAction* action = addAction(b.icon, b.tip);
        action->setData(b.id);
        action->setCheckable(true);
        action->setToolTip(b.tip);
        action->setStatusTip(b.help);
        // Stays disabled until UpdateButtons has seen a play state.
        action->setEnabled(false);
        *b.action = action;
    }
    QWidget* gap = new QWidget(this);
    gap->setFixedWidth(12);
    addWidget(gap);
}

QAction* VqWToolBar::Button(int32_t id) const {
    switch (id) {
        case kIdPlay: return play_;
        case kIdPause: return pause_;
        case kIdStop: return stop_;
        default: return nullptr;
    }
}

void VqWToolBar::InitBars(COrvoPlayerView* view) {
    // Stored before the early return, so a later call can switch views and keep the slider. The
    // view is not owned.
    view_ = view;
    if (slider_) return;
    slider_ = new CVqSlider(this);
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_->setToolTip("播放位置");
    addWidget(slider_)->setData(kIdSlider);
    slider_->SetRange(0, 0, false);
    slider_->SetPos(0);
    slider_->setEnabled(false);
    // Attached last, so the setup above cannot reach OnSliderChange.
    slider_->SetCallback(this);
    sliderEnabled_ = false;
}

int32_t VqWToolBar::PlayState() const { return view_ ? view_->GetPlayState() : kPlayStateNoMovie; }

void VqWToolBar::SetSliderEnabled(bool on) {
    // Repeated updates with the same value end here and leave the thumb alone; only a real switch
    // to disabled sends it back to 0.
    if (!slider_ || on == sliderEnabled_) return;
    sliderEnabled_ = on;
    slider_->setEnabled(on);
    if (!on) slider_->SetPos(0);
}

void VqWToolBar::UpdateButtons() {
    const int32_t state = PlayState();
    const VqToolBarButtons buttons = VqButtonsFor(state);
    Apply(play_, buttons.play);
    Apply(pause_, buttons.pause);
    Apply(stop_, buttons.stop);
    SetSliderEnabled(VqSliderEnabledFor(sliderFrameCount_, state));
}

void VqWToolBar::SetSliderFrameCount(uint16_t count) {
    if (!slider_) return;
    // A single frame leaves nowhere to seek. A count of 100 gives positions 0 to 99.
    if (count > 1) {
        sliderFrameCount_ = count;
        SetSliderEnabled(VqSliderEnabledFor(sliderFrameCount_, PlayState()));
        slider_->SetRange(0, count - 1, false);
    } else {
        sliderFrameCount_ = -1;
        // Reset here too, because SetSliderEnabled does nothing when the slider is already
        // disabled.
        slider_->SetPos(0);
        SetSliderEnabled(false);
    }
}

void VqWToolBar::SetSliderPos(uint16_t frame) {
    // Following the movie during a drag would pull the thumb out of the user's hand.
    if (!slider_ || sliderFrameCount_ < 0 || slider_->Dragging()) return;
    slider_->SetPos(frame);
}

void VqWToolBar::OnSliderChange(int32_t code, int32_t position, CVqSlider*) {
    if (code != kPositionChanged || !view_) return;
    // The movie stays paused at the chosen frame; each further move of the
    // held thumb seeks again.
    if (view_->GetPlayState() == kPlayStatePlaying) view_->SetPlaying(false);
    view_->Seek(uint32_t(position));
}
