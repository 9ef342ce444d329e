// FlashRenderer: the child window of the view that plays the document with
// the movie control, the default playback path. It reads the movie's header
// itself (stage size, frame rate, frame count, version, compression), hosts
// the control in a WrCFlashWnd that fills the movie area, maps the view's
// play, pause, stop, rewind, seek and loop onto the control, and polls the
// control's frame for the bars and the frame-rate meter.
#pragma once
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "app/playback_path.h"
#include "app/rate_meter.h"
#include "app/ui_feedback.h"
#include "core/clock.h"
#include "core/sleep.h"
#include "swf/types.h"

class WrCFlashWnd;

class FlashRenderer : public QWidget, public OrvoPlaybackPath {
public:
    // The control plays by itself; the idle step only polls it this often.
    static constexpr int kIdleIntervalMs = 10;
    static constexpr uint32_t kCursorHideMs = 2000;
    static constexpr uint32_t kNoMovieSleepMs = 30;

    using ViewHook = void (*)(void* context);
    using ViewQuery = bool (*)(void* context);

    // clock and sleeper must outlive the window; null takes the real ones.
    explicit FlashRenderer(VqClock* clock = nullptr, VqSleeper* sleeper = nullptr);
    ~FlashRenderer() override;

    // Makes the window a visible child of parent at 0, 0 with no size and
    // starts the cursor-hiding timer.
    bool Create(QWidget* parent) override;
    bool Created() const override { return created_; }
    QWidget& PathWindow() override { return *this; }

    void SetMargins(int32_t m, int32_t n) {
        marginX_ = m;
        marginY_ = n;
    }
    void GetMargins(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const override;
    void SetViewHooks(void* context, ViewHook toggleFullScreen, ViewQuery isFullScreen);

    void Resize(int32_t cx, int32_t cy) override;
    bool LoadFile(const char* path) override;
    void Unload() override;
    // Reports the control's frame and the rate measured over the last
    // second, and the state when the control stopped by itself.
    void IdleStep() override;
    int IdleIntervalMs() const override { return kIdleIntervalMs; }

    void SetPlaying(bool on) override;
    void TogglePlaying() override;
    void Rewind();
    void Seek(uint32_t frame) override;
    // Pauses and goes back to the start, the bars following.
    void Stop() override;
    int32_t GetPlayState() const override;
    void SetLoop(bool on) override;
    // Pause and show the next frame, or the previous one.
    void StepForward() override;
    void StepBack() override;
    // The frame shown, drawn at the movie's stage size, or as the window
    // shows it (in device pixels) when windowSize is set; null without one.
    QImage FrameImage(bool windowSize) override;

    void SetFeedback(VqUIFeedBack* feedback) override;
    void GetMovieSize(int32_t* width, int32_t* height) const override;
    float GetFrameRate() const override { return host_ ? frameRate_ : 12.0f; }
    uint16_t GetFrameCount() const override { return frameCount_; }
    uint16_t GetCurrentFrame() const override;
    // "major.minor[.revision[.build]]" of the control, empty without a movie.
    QString GetVersionString();
    int32_t SwfVersion() const override { return swfVersion_; }
    // What the movie holds that is not shown (OrvoMovieNote); empty when
    // nothing, or without a movie.
    const QString& MovieNote() const override { return note_; }
    bool Compressed() const override { return compressed_; }

    // button 1 left, 3 right, 0 none; point in screen coordinates; own is
    // false for clicks the view forwards from its margins.
    void HandleMouse(int32_t button, QPoint screenPoint, int32_t phase, uint32_t keys, bool own) override;
    void CheckCursorHide();
    void FullScreenCommand() override;

    bool HasMovie() const override { return host_ != nullptr; }
    WrCFlashWnd* Host() const { return host_; }
    QRect MovieArea() const { return QRect(areaX_, areaY_, areaW_, areaH_); }
    int32_t PlayerMouseX() const { return mouseX_; }
    int32_t PlayerMouseY() const { return mouseY_; }
    const QCursor& CurrentCursor() const { return cursor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    uint32_t Now() const { return clock_->TickCount(); }
    bool IsFullScreen() const { return isFullScreen_ && isFullScreen_(viewContext_); }
    bool AtEnd() const;
    void SetCursorNow(const QCursor& cursor);

    VqClock* clock_;
    VqSleeper* sleeper_;
    bool created_ = false;
    QCursor cursor_{Qt::ArrowCursor};
    WrCFlashWnd* host_ = nullptr;
    QPointer<QWidget> controlWindow_;  // the control's window, watched for the mouse
    VqUIFeedBack* feedback_ = nullptr;
    int32_t marginX_ = 0, marginY_ = 0;
    float aspect_ = 4.0f / 3.0f;
    int32_t ownerW_ = 0, ownerH_ = 0;
    int32_t areaW_ = 0, areaH_ = 0, areaX_ = 0, areaY_ = 0;
    int32_t mouseX_ = -1, mouseY_ = -1;
    bool mouseDown_ = false;
    void* viewContext_ = nullptr;
    ViewHook toggleFullScreen_ = nullptr;
    ViewQuery isFullScreen_ = nullptr;
    uint32_t lastMouseActivity_ = 0;
    VqRateMeter meter_;
    // Whether the control played at the last idle step: it stops by itself
    // at the end of a movie that does not loop.
    bool wasPlaying_ = false;
    bool ended_ = false;  // it stopped by itself at the end
    bool loop_ = false;
    uint16_t frameCount_ = 0;
    float frameRate_ = 0;
    VqRect stage_;
    int32_t movieW_ = 0, movieH_ = 0;
    int32_t swfVersion_ = 0;
    QString note_;
    bool compressed_ = false;
    QTimer cursorTimer_;
};
