// VqWStatusBar: the main window's status bar with its four panes (the
// message pane with the play state, the measured frame rate, frame n of N,
// elapsed and total time), and the texts they show.
#pragma once
#include <QLabel>
#include <QStatusBar>
#include <QString>

#include <array>
#include <cstdint>

// The message pane's label: a text wider than the pane is shown shortened
// in the middle (the start of a path and its file name stay), and whole in
// the tooltip.
class VqElidingLabel : public QLabel {
public:
    explicit VqElidingLabel(QWidget* parent) : QLabel(parent) {}
    void SetFullText(const QString& text);
    const QString& FullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString full_;
};

// The frame the panes show: the last frame, and a counter that has run to
// the end, both read as frame count of count.
int32_t VqShownFrame(int32_t frame, int32_t count);
// "mm:ss / mm:ss" of the shown frame and the whole movie at rate frames a
// second; empty when the rate is 0.
QString VqTimeText(int32_t frame, int32_t count, float rate);
// " 帧: n / N"; empty without frames.
QString VqFrameText(int32_t frame, int32_t count);
// " 12.5 fps" for 1249 (the rate rounded to a tenth); empty for 0.
QString VqFpsText(uint32_t fpsTimes100);
// The message pane's text for a play state; empty without a movie.
QString VqStateText(int32_t state);

inline const char kTextLoading[] = "载入中... ";

class VqWStatusBar : public QStatusBar {
public:
    enum Pane : int32_t { kPaneMessage = 0, kPaneFps = 1, kPaneFrame = 2, kPaneTime = 3 };
    static constexpr int32_t kPaneCount = 4;
    // The command identifiers of panes 1 to 3.
    static constexpr int32_t kIdFps = 59137, kIdFrame = 59138, kIdTime = 59136;

    explicit VqWStatusBar(QWidget* parent = nullptr);

    // Changes the pane only when the text differs, so that a pane written
    // every frame repaints only when what it shows moves on.
    void SetPaneText(int32_t pane, const QString& text);
    QString PaneText(int32_t pane) const;
    QLabel* PaneLabel(int32_t pane) const { return panes_[size_t(pane)]; }

private:
    std::array<QLabel*, kPaneCount> panes_{};
    VqElidingLabel* message_ = nullptr;
};
