/*
 * Draws a horizontal slider and turns mouse and key input into positions. VqSliderGeometry maps
 * between positions and pixels, and both painting and hit testing use it, so the thumb is drawn
 * where a click would select it, up to rounding. User input ends in MoveTo, which reports to the
 * callback; the setters change the same pos_ silently. Every path clamps, keeping minimum_ <= pos_
 * <= maximum_.
 */
#include "uibase/slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// (a - b) * (c - d) / e without overflow for any 32-bit operands.
int32_t Scale(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return int32_t((int64_t(a) - b) * (int64_t(c) - d) / e);
}

// Keep this set equal to the keys handled in keyPressEvent; a key missing here could be taken by a
// window shortcut before it arrives there.
bool IsNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: return true;
        default: return false;
    }
}

}  // namespace

// For a client 360 by 22 the track starts at x 6, is 349 wide and covers rows 8 to 14. CentreY is
// then 11, and the 14 pixel thumb covers rows 4 to 17.
QRect VqSliderGeometry::Track() const {
    int32_t height = bottom - top;
    return QRect(left + 6, top + (height - 6) / 2, (right - 5) - (left + 6), kTrackHeight);
}

int32_t VqSliderGeometry::ThumbX(int32_t minimum, int32_t maximum, int32_t p) const {
    // The 14 is kInset taken from both sides, and equal bounds would divide by zero. At width 360
    // and range 0 to 100, position 50 gives 346 * 50 / 100 = 173, so the centre is at 7 + 173 =
    // 180.
    int32_t offset = minimum == maximum ? 0 : Scale(right - left, 14, p, minimum, maximum - minimum);
    return left + kInset + offset;
}

QRect VqSliderGeometry::Thumb(int32_t minimum, int32_t maximum, int32_t p) const {
    int32_t x = ThumbX(minimum, maximum, p);
    return QRect(x - kThumbWidth / 2, CentreY() - kThumbHeight / 2, kThumbWidth, kThumbHeight);
}

// The inverse of ThumbX: at width 360 and range 0 to 100, x 180 gives 173 * 100 / 346 = 50.
// Division truncates, so the maximum is reached only at the last pixel, 353; 352 still gives 99.
int32_t VqSliderGeometry::PositionAt(int32_t minimum, int32_t maximum, int32_t x) const {
    int32_t first = left + kInset, last = right - kInset;
    // This also keeps the clamp bounds in order and the divisor above zero.
    if (last <= first) return minimum;  // too narrow to choose anything
    x = std::clamp(x, first, last);
    return minimum + Scale(x, first, maximum, minimum, last - first);
}

// The tenth is rounded up: a range of 11 gives 2, and an empty range still gives 1. The 64-bit
// difference holds even the full 32-bit span.
int32_t VqSliderGeometry::PageStep(int32_t minimum, int32_t maximum) {
    int64_t range = int64_t(maximum) - minimum;
    return int32_t(std::max<int64_t>(1, (range + 9) / 10));
}

CVqSlider::CVqSlider(QWidget* parent) : QWidget(parent) {
    const QPalette& colours = palette();
    // These colours are copied once, so a later palette change does not reach them.
    face_ = colours.color(QPalette::Button);
    shadow_ = colours.color(QPalette::Dark);
    highlight_ = colours.color(QPalette::Light);
    // Tab gives it the keys; a click does not, so the keys stay with the
    // window's commands (Home rewinds rather than moving the thumb).
    setFocusPolicy(Qt::TabFocus);
    // Qt then skips erasing the background, so paintEvent must cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize CVqSlider::sizeHint() const { return QSize(360, 22); }
QSize CVqSlider::minimumSizeHint() const { return QSize(60, 22); }

VqSliderGeometry CVqSlider::Geometry() const {
    VqSliderGeometry g;
    g.right = width();
    g.bottom = height();
    return g;
}

// repaint() draws before it returns; update() only queues a paint, and several queued ones merge.
void CVqSlider::Changed(bool paintNow) {
    if (paintNow) {
        repaint();
    } else {
        update();
    }
}

// With no callback here, a program can feed in its own position without hearing it back as a
// user's move. A drag does not block it; Dragging() lets the caller hold off.
void CVqSlider::SetPos(int32_t position) {
    position = std::clamp(position, minimum_, maximum_);
    if (position == pos_) return;
    pos_ = position;
    update();
}

void CVqSlider::SetMinimum(int32_t minimum, bool paintNow) {
    if (minimum > maximum_ || minimum == minimum_) return;
    minimum_ = minimum;
    // A thumb outside the new range would be drawn off the track.
    pos_ = std::clamp(pos_, minimum_, maximum_);
    Changed(paintNow);
}

void CVqSlider::SetMaximum(int32_t maximum, bool paintNow) {
    if (maximum < minimum_ || maximum == maximum_) return;
    maximum_ = maximum;
    pos_ = std::clamp(pos_, minimum_, maximum_);
    Changed(paintNow);
}

void CVqSlider::SetRange(int32_t minimum, int32_t maximum, bool paintNow) {
    if (maximum < minimum) return;
    // Widening first keeps each step valid whichever way the range moves.
    if (minimum > maximum_) {
        // Going from 0..10 to 20..30, a minimum of 20 would be refused while the maximum is still
        // 10, so the maximum rises first. Going back down, the minimum must drop first.
        SetMaximum(maximum, paintNow);
        SetMinimum(minimum, paintNow);
    } else {
        SetMinimum(minimum, paintNow);
        SetMaximum(maximum, paintNow);
    }
}

// The position is stored before the callback runs, so Pos() already agrees with the reported
// value. The slider is used again afterwards, so a callback must not delete it.
void CVqSlider::MoveTo(int32_t position) {
    if (!isEnabled()) return;
    position = std::clamp(position, minimum_, maximum_);
    if (position == pos_) return;
    pos_ = position;
    if (callback_) callback_->OnSliderChange(CVqSliderCallback::kPositionChanged, pos_, this);
    update();
}

void CVqSlider::TrackToPoint(int32_t x) {
    if (!isEnabled()) return;
    MoveTo(Geometry().PositionAt(minimum_, maximum_, x));
}

void CVqSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;  // Qt holds the mouse for this widget until the release
    TrackToPoint(int32_t(event->position().x()));
}

void CVqSlider::mouseMoveEvent(QMouseEvent* event) {
    // Both tests matter: the drag must have begun on this slider, and the button must still be
    // down.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) TrackToPoint(int32_t(event->position().x()));
}

void CVqSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

void CVqSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget gets no mouse events, so the release that would end the drag might not
        // arrive.
        if (!isEnabled()) dragging_ = false;
        update();
    }
    QWidget::changeEvent(event);
}

bool CVqSlider::event(QEvent* event) {
    // With the focus, the slider's own keys win over the window's shortcuts
    // for the same keys.
    if (event->type() == QEvent::ShortcutOverride &&
        IsNavigationKey(static_cast<QKeyEvent*>(event)->key())) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent then handles.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CVqSlider::keyPressEvent(QKeyEvent* event) {
    int32_t page = VqSliderGeometry::PageStep(minimum_, maximum_);
    // In 64 bits a step beyond either end of the 32-bit range cannot overflow before the clamp
    // below.
    int64_t target = pos_;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: target -= 1; break;
        case Qt::Key_Right:
        case Qt::Key_Up: target += 1; break;
        case Qt::Key_PageUp: target -= page; break;
        case Qt::Key_PageDown: target += page; break;
        case Qt::Key_Home: target = minimum_; break;
        case Qt::Key_End: target = maximum_; break;
        // Other keys go to QWidget, which leaves them for the parent to handle.
        default: QWidget::keyPressEvent(event); return;
    }
    MoveTo(int32_t(std::clamp<int64_t>(target, minimum_, maximum_)));
}

void CVqSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), face_);
    const VqSliderGeometry g = Geometry();
    const QRect track = g.Track();
    // Too narrow for a frame with something inside it, so only the background is drawn.
    if (track.width() < 3) return;
    // The sunken frame: shadow above and left, highlight below and right.
    painter.setPen(shadow_);
    painter.drawLine(track.left(), track.top(), track.right(), track.top());
    painter.drawLine(track.left(), track.top(), track.left(), track.bottom());
    painter.setPen(highlight_);
    painter.drawLine(track.left(), track.bottom(), track.right(), track.bottom());
    painter.drawLine(track.right(), track.top(), track.right(), track.bottom());
    const QRect inside = track.adjusted(1, 1, -1, -1);
    if (!isEnabled()) {
        // A disabled slider shows an empty groove, with neither a played part nor a thumb.
        painter.fillRect(inside, face_);
        return;
    }
    const int32_t centre = g.ThumbX(minimum_, maximum_, pos_);
    // One third track colour and two thirds face colour: 255 and 240 mix to (255 + 480) / 3 = 245.
    const QColor tint((track_.red() + 2 * face_.red()) / 3, (track_.green() + 2 * face_.green()) / 3,
                      (track_.blue() + 2 * face_.blue()) / 3);
    // The played part includes the thumb's centre column: with the centre at 180 and the inside
    // starting at 7, it is 174 pixels wide. The clamp keeps it within the groove.
    const int32_t played = std::clamp(centre - inside.left() + 1, 0, inside.width());
    painter.fillRect(inside, track_);
    painter.fillRect(QRect(inside.left(), inside.top(), played, inside.height()), tint);
    // The raised thumb: face, a track-coloured line at its top and bottom
    // inside a dark right and bottom edge, shadow lines within.
    QRect thumb = g.Thumb(minimum_, maximum_, pos_);
    painter.fillRect(thumb, face_);
    painter.setPen(track_);
    // The light lines stop one pixel short, leaving the right and bottom corners to the dark edge.
    painter.drawLine(thumb.left(), thumb.top(), thumb.right() - 1, thumb.top());
    painter.drawLine(thumb.left(), thumb.top(), thumb.left(), thumb.bottom() - 1);
    painter.setPen(dark_);
    painter.drawLine(thumb.left(), thumb.bottom(), thumb.right(), thumb.bottom());
    painter.drawLine(thumb.right(), thumb.top(), thumb.right(), thumb.bottom());
    painter.setPen(shadow_);
    painter.drawLine(thumb.left() + 1, thumb.bottom() - 1, thumb.right() - 1, thumb.bottom() - 1);
    painter.drawLine(thumb.right() - 1, thumb.top() + 1, thumb.right() - 1, thumb.bottom() - 1);
    painter.setPen(track_);
    painter.drawLine(thumb.left() + 2, thumb.top() + 2, thumb.left() + 2, thumb.bottom() - 2);
    // Drawn last so that nothing covers it. drawRect with a one pixel pen reaches one pixel beyond
    // the given size, hence the reduced rectangle.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
