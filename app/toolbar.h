// VqWToolBar: the toolbar at the bottom of the main window with the play,
// pause and stop buttons and the position slider, which follows the movie
// and seeks it when the user moves it.
#pragma once
#include <QToolBar>

#include <cstdint>

#include "uibase/slider.h"

class COrvoPlayerView;
class QAction;

struct VqButtonState {
    bool enabled = false;
    bool pressed = false;
    bool operator==(const VqButtonState&) const = default;
};

struct VqToolBarButtons {
    VqButtonState play, pause, stop;
};

// The buttons for a play state: the pressed one says what the movie does.
VqToolBarButtons VqButtonsFor(int32_t state);
// The slider takes part only while a movie of more than one frame is known.
bool VqSliderEnabledFor(int32_t sliderFrameCount, int32_t state);

class VqWToolBar : public QToolBar, public CVqSliderCallback {
public:
    static constexpr int32_t kIdSlider = 57648;
    static constexpr int32_t kIdPause = 57647;

    explicit VqWToolBar(QWidget* parent = nullptr);

    // Stores the view and makes the slider (once): range 0 to 0, disabled.
    void InitBars(COrvoPlayerView* view);
    void UpdateButtons();
    // The movie's frame count; the slider runs from 0 to count - 1.
    void SetSliderFrameCount(uint16_t count);
    // Follows the movie, except while the user holds the thumb.
    void SetSliderPos(uint16_t frame);
    void OnSliderChange(int32_t code, int32_t position, CVqSlider* slider) override;

    // The buttons by command identifier: play/pause, pause, stop.
    QAction* Button(int32_t id) const;
    CVqSlider* Slider() const { return slider_; }
    int32_t SliderFrameCount() const { return sliderFrameCount_; }
    bool SliderEnabled() const { return sliderEnabled_; }

private:
    void SetSliderEnabled(bool on);
    int32_t PlayState() const;

    COrvoPlayerView* view_ = nullptr;
    int32_t sliderFrameCount_ = -1;
    bool sliderEnabled_ = false;
    CVqSlider* slider_ = nullptr;
    QAction* play_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* stop_ = nullptr;
};
