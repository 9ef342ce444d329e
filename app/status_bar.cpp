#include "app/status_bar.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "app/ui_feedback.h"

int32_t VqShownFrame(int32_t frame, int32_t count) { return frame >= count - 1 ? count : frame; }

QString VqTimeText(int32_t frame, int32_t count, float rate) {
    if (!(rate > 0) || !std::isfinite(rate)) return QString();
    int32_t shown = VqShownFrame(frame, count);
    // A rate of 1/256 frame a second makes 65,535 frames about 194 days:
    // still far inside 32 bits.
    int64_t t = int64_t(double(shown) / double(rate));
    int64_t total = int64_t(double(count) / double(rate));
    return QString::asprintf("%02lld:%02lld / %02lld:%02lld", (long long)(t / 60), (long long)(t % 60),
                             (long long)(total / 60), (long long)(total % 60));
}

QString VqFrameText(int32_t frame, int32_t count) {
    if (count == 0) return QString();
    return QString(" 帧: %1 / %2").arg(VqShownFrame(frame, count)).arg(count);
}

QString VqFpsText(uint32_t fpsTimes100) {
    if (fpsTimes100 == 0) return QString();
    uint64_t rounded = uint64_t(fpsTimes100) + 5;
    return QString::asprintf(" %2d.%01d fps", int(rounded / 100), int((rounded / 10) % 10));
}

QString VqStateText(int32_t state) {
    switch (state) {
        case kPlayStateStopped: return "已停止";
        case kPlayStatePaused: return "已暂停";
        case kPlayStatePlaying: return "播放中";
        case kPlayStateEnded: return "结束";
        default: return QString();
    }
}

void VqElidingLabel::SetFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    Elide();
}

QSize VqElidingLabel::sizeHint() const {
    // The pane takes the room the bar gives it; a long text does not widen
    // the window.
    return QSize(10, QLabel::sizeHint().height());
}

QSize VqElidingLabel::minimumSizeHint() const { return sizeHint(); }

void VqElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void VqElidingLabel::Elide() {
    const int room = contentsRect().width();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(room, 0));
    setToolTip(shown == full_ ? QString() : full_);
    if (text() != shown) setText(shown);
}

VqWStatusBar::VqWStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName("statusBar");
    // Panes 1 to 3 are as wide as their widest text, so that changing
    // figures never move them.
    const char* widest[kPaneCount] = {nullptr, " 00.0 帧/秒", " 帧: 00000 / 00000", "00:00 / 00:00"};
    for (int32_t pane = 0; pane < kPaneCount; ++pane) {
        QLabel* label = pane == kPaneMessage ? (message_ = new VqElidingLabel(this)) : new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        panes_[size_t(pane)] = label;
        if (pane == kPaneMessage) {
            label->setMinimumWidth(10);
            addWidget(label, 1);
        } else {
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            // A fixed size also keeps a new text from laying the bar out
            // again, which would cost more than the text itself every frame.
            label->setText(widest[pane]);
            label->setFixedSize(label->fontMetrics().horizontalAdvance(widest[pane]) + 8, label->sizeHint().height());
            label->clear();
            addPermanentWidget(label);
        }
    }
}

void VqWStatusBar::SetPaneText(int32_t pane, const QString& text) {
    if (pane < 0 || pane >= kPaneCount) return;
    if (pane == kPaneMessage) {
        message_->SetFullText(text);
        return;
    }
    QLabel* label = panes_[size_t(pane)];
    if (label->text() != text) label->setText(text);
}

QString VqWStatusBar::PaneText(int32_t pane) const {
    if (pane < 0 || pane >= kPaneCount) return QString();
    if (pane == kPaneMessage) return message_->FullText();
    return panes_[size_t(pane)]->text();
}
