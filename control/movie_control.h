// VqMovieControl: the movie control component. Given a movie's path it
// loads the movie with the engine's loader, plays it by itself on a frame
// timer of its own at the movie's rate, hands the mouse over its window to
// the movie's buttons, draws every frame anti-aliased with the raster
// backend and shows the pixels in its window. Hosts make it by class
// identifier (VqRegisterMovieControl puts it in the class registry) and
// drive it through WrFlashControl.
//
// Frames are counted as the player counts them: 0 before the first frame
// has been passed, n once n frames have been passed, up to the frame count
// at the end; GotoFrame(n) shows what frame n shows.
#pragma once
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "core/clock.h"
#include "player/frame_drawer.h"
#include "player/frame_rate.h"
#include "player/script_host.h"
#include "uibase/flash_control.h"

class VqMovieControl;
class VqPlayer;

// The bounds on a movie's scripts from the user's settings ([Scripts]
// TimeLimitSeconds, 15 by default, and HeapLimitMB, 256), within 1 s to
// 10 minutes and 16 MB to 4 GB.
VqScriptSettings VqProfileScriptSettings();
class VqPlayerScene;
class VqRasterDraw;

// The control's window: shows the control's pixels and passes the mouse on.
class VqMovieControlWindow : public QWidget {
public:
    VqMovieControlWindow(VqMovieControl& control, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    VqMovieControl& control_;
};

class VqMovieControl : public WrFlashControl, public VqFsCommandSink {
public:
    static constexpr int32_t kVersionMajor = 1;
    static constexpr int32_t kVersionMinor = 7;
    // Rates outside this range are brought into it; a movie without a rate
    // plays at the format's default.
    static constexpr float kMinFrameRate = kVqMinFrameRate;
    static constexpr float kMaxFrameRate = kVqMaxFrameRate;
    static constexpr float kDefaultFrameRate = kVqDefaultFrameRate;

    // clock times the frames; the system's when null.
    explicit VqMovieControl(VqClock* clock = nullptr);
    ~VqMovieControl() override;
    VqMovieControl(const VqMovieControl&) = delete;
    VqMovieControl& operator=(const VqMovieControl&) = delete;

    QWidget* CreateWindow(QWidget* parent) override;
    QWidget* Window() const override { return window_; }
    void SetMovie(const QString& path) override;
    bool IsPlaying() const override;
    void PutLoop(bool on) override;
    void Play() override;
    void Stop() override;
    void GotoFrame(int32_t frame) override;
    int32_t QueryCurrentFrame() const override;
    int32_t QueryFlashVersion() const override { return (kVersionMajor << 16) | kVersionMinor; }
    void Forward() override;
    void Back() override;
    QImage FrameImage(int32_t width, int32_t height) override;
    void SetCommandHandler(CommandHandler handler) override { commands_ = std::move(handler); }
    void FsCommand(const char* command, int32_t commandLength, const char* args, int32_t argsLength) override;

    // One frame now, as the timer would run it.
    void Tick();
    // The frame timer's period in milliseconds (the rate in use).
    float FramePeriodMs() const { return 1000.0f / rate_; }
    VqPlayer* Player() const { return player_; }
    // The pixels shown (premultiplied ARGB32, top row first); null before
    // the window has a size or while no movie is loaded.
    const uint32_t* Pixels(int32_t* width, int32_t* height, int32_t* stride) const;
    bool Looping() const { return loop_; }
    int32_t TicksRun() const { return ticks_; }

private:
    friend class VqMovieControlWindow;

    // The player's view of the backend.
    class FrameDrawer : public VqFrameDrawer {
    public:
        void RenderFrame(int32_t mouseX, int32_t mouseY) override;
        VqButtonClip* HitResult() const override;
        VqRasterDraw* draw = nullptr;
    };

    bool Load(const QString& path);
    void Unload();
    void RestartClock();
    // Whether a stream sound paces the frames, and when the next one is due
    // in milliseconds after the stream started.
    bool StreamPaced() const;
    uint32_t StreamNextDueMs() const;
    void OnTimer();
    void ScheduleNextFrame();
    // Draws the frame as it stands (after a resize, a goto) and shows it.
    void Redraw(bool full);
    void ShowDrawn();
    void Resize(int32_t width, int32_t height);
    void MouseAt(int32_t x, int32_t y);
    void MouseButton(bool down);
    void UpdateCursor();

    VqClock* clock_;
    QPointer<VqMovieControlWindow> window_;
    VqPlayer* player_ = nullptr;
    VqPlayerScene* scene_ = nullptr;
    VqRasterDraw* draw_ = nullptr;
    FrameDrawer frame_;
    QTimer timer_;
    CommandHandler commands_;
    bool loop_ = true;
    float rate_ = kDefaultFrameRate;
    uint32_t clockStart_ = 0;
    uint32_t framesShown_ = 0;
    int32_t ticks_ = 0;
    int32_t width_ = 0, height_ = 0;  // the window in device pixels
    int32_t mouseX_ = -1, mouseY_ = -1;
    bool mouseDown_ = false;
    // A press that no frame has seen yet, and a release waiting for it: a
    // click shorter than a frame still reaches the movie's buttons.
    bool pressUnseen_ = false, releasePending_ = false;
};

// Puts the control in the class registry under its class identifier.
void VqRegisterMovieControl();
