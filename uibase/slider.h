// CVqSlider: a horizontal position slider that draws itself and reports the
// user's moves through CVqSliderCallback. Its geometry is plain arithmetic
// on the client rectangle (VqSliderGeometry), so the rules are checked
// without a window.
#pragma once
#include <QColor>
#include <QRect>
#include <QWidget>

#include <cstdint>

class CVqSlider;

class CVqSliderCallback {
public:
    // The only code a slider sends: the user moved the thumb.
    static constexpr int32_t kPositionChanged = 5;

    virtual ~CVqSliderCallback() = default;
    virtual void OnSliderChange(int32_t code, int32_t position, CVqSlider* slider) = 0;
};

// The slider's layout for a client rectangle [left, right) x [top, bottom).
struct VqSliderGeometry {
    static constexpr int32_t kThumbWidth = 12;
    static constexpr int32_t kThumbHeight = 14;
    static constexpr int32_t kTrackHeight = 7;
    // The thumb's centre keeps this far from either side.
    static constexpr int32_t kInset = 7;

    int32_t left = 0, top = 0, right = 0, bottom = 0;

    // The sunken track: from left + 6 to right - 5, 7 pixels high.
    QRect Track() const;
    int32_t CentreY() const { return Track().top() + kTrackHeight / 2; }
    // The thumb's centre for position p of [minimum, maximum].
    int32_t ThumbX(int32_t minimum, int32_t maximum, int32_t p) const;
    QRect Thumb(int32_t minimum, int32_t maximum, int32_t p) const;
    // The position a click or drag at x selects (x is clamped to the track).
    int32_t PositionAt(int32_t minimum, int32_t maximum, int32_t x) const;
    // One Page Up or Page Down: a tenth of the range, at least one.
    static int32_t PageStep(int32_t minimum, int32_t maximum);
};

class CVqSlider : public QWidget {
public:
    explicit CVqSlider(QWidget* parent = nullptr);

    int32_t Minimum() const { return minimum_; }
    int32_t Maximum() const { return maximum_; }
    int32_t Pos() const { return pos_; }
    bool Dragging() const { return dragging_; }
    // Clamped to the range; repaints when it changes. Sends nothing.
    void SetPos(int32_t position);
    // A minimum above the maximum (or a maximum below the minimum) is
    // refused; paintNow draws at once instead of at the next paint.
    void SetMinimum(int32_t minimum, bool paintNow);
    void SetMaximum(int32_t maximum, bool paintNow);
    void SetRange(int32_t minimum, int32_t maximum, bool paintNow);
    void SetCallback(CVqSliderCallback* callback) { callback_ = callback; }

    VqSliderGeometry Geometry() const;
    // Moves to the position under x as a click or drag there does.
    void TrackToPoint(int32_t x);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The user's move to position: stored, reported and drawn.
    void MoveTo(int32_t position);
    void Changed(bool paintNow);

    int32_t minimum_ = 0, maximum_ = 0, pos_ = 0;
    CVqSliderCallback* callback_ = nullptr;
    bool dragging_ = false;
    QColor track_{Qt::white}, dark_{Qt::black}, face_, shadow_, highlight_;
};
