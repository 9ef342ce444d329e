// OrvoRenderer: the child window in which the own engine plays a movie. It
// owns the GL view, the player and the drawing backend of the open movie,
// paces playback by the movie's frame rate, keeps the movie area at the
// movie's aspect ratio inside the view's margins, routes the mouse to the
// movie's buttons and hides the cursor in full screen.
#pragma once
#include <QCursor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdint>

#include "app/playback_path.h"
#include "app/rate_meter.h"
#include "app/ui_feedback.h"
#include "audio/audio_manager.h"
#include "player/script_host.h"
#include "core/clock.h"
#include "core/sleep.h"
#include "player/frame_drawer.h"

class OrvoGraphics;
class OrvoRenderer;
class VqDraw;
class VqInStream;
class VqPlayer;
class WGLView;
struct VqGLSurface;

// The native window the GL context draws on; it hands its input and
// exposure to the renderer that holds it.
class OrvoSurfaceWindow : public QWindow {
public:
    explicit OrvoSurfaceWindow(OrvoRenderer& renderer);

protected:
    void exposeEvent(QExposeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    OrvoRenderer& renderer_;
};

class OrvoRenderer : public QWidget, public OrvoPlaybackPath, public VqAudioWindow, public VqFsCommandSink {
public:
    // Key flags of HandleMouse.
    static constexpr uint32_t kKeyLeftButton = 0x1;
    static constexpr uint32_t kKeyControl = 0x8;
    static constexpr uint32_t kCursorHideMs = 2000;
    static constexpr uint32_t kNoMovieSleepMs = 30;
    static constexpr uint32_t k3DSleepMs = 16;

    using ViewHook = void (*)(void* context);
    using ViewQuery = bool (*)(void* context);

    // graphics, clock and sleeper must outlive the window; null takes the
    // real ones.
    explicit OrvoRenderer(OrvoGraphics* graphics = nullptr, VqClock* clock = nullptr,
                          VqSleeper* sleeper = nullptr);
    ~OrvoRenderer() override;

    // Makes the window a visible child of parent at 10, 10, 20 by 20 and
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

    // Places the movie area for an owner client area of cx by cy pixels.
    void Resize(int32_t cx, int32_t cy) override;
    bool LoadFile(const char* path) override;
    bool LoadStream(VqInStream& stream);
    void Unload() override;
    bool HasMovie() const override { return player_ != nullptr; }
    // One idle cycle: a frame when one is due, else a short sleep; it paces
    // itself, so the idle processing runs it as often as it can.
    void IdleStep() override;
    int IdleIntervalMs() const override { return 0; }

    void SetPlaying(bool on) override;
    void TogglePlaying() override;
    void Rewind();
    void Seek(uint32_t frame) override;
    // Pauses and rewinds.
    void Stop() override {
        SetPlaying(false);
        Rewind();
    }
    int32_t GetPlayState() const override;
    // Pause and show the next frame as playing would show it, or the
    // previous one (by a seek, since the timeline only runs forward);
    // neither moves past the first or the last frame.
    void StepForward() override;
    void StepBack() override;
    // The frame shown, drawn afresh at the movie's stage size, or as the
    // window shows it (in device pixels) when windowSize is set; null
    // without one.
    QImage FrameImage(bool windowSize) override;

    void SetFastPlay(bool on);
    bool FastPlay() const { return fastMode_; }
    void SetOutline(bool on);
    void SetBWOutline(bool on);
    bool Outline() const;
    bool BWOutline() const;
    void SetViewMode(int32_t mode);
    int32_t ViewMode() const;
    void SetLoop(bool on) override { (void)on; }  // the engine path always loops

    // Where the sound of the movies this window loads goes: a device maker
    // called once per load (null: the default device) and the audio
    // thread's clock (null: the system's). Both must outlive the window.
    using WaveDeviceMaker = VqWaveDevice* (*)(void* context);
    void SetAudioOutput(WaveDeviceMaker maker, void* context, VqAudioClock* clock) {
        deviceMaker_ = maker;
        deviceContext_ = context;
        audioClock_ = clock;
    }
    // The device's thread announces a finished block; it is handed to the
    // player on this window's thread.
    void PostAudioBufferDone(VqAudioBlock* block, uint64_t serial) override;

    void SetFeedback(VqUIFeedBack* feedback) override;
    // The movie's fscommand, handed to the feedback after the step.
    void FsCommand(const char* command, int32_t commandLength, const char* args, int32_t argsLength) override;
    void GetMovieSize(int32_t* width, int32_t* height) const override;
    float GetFrameRate() const override;
    uint16_t GetFrameCount() const override;
    uint16_t GetCurrentFrame() const override;
    int32_t SwfVersion() const override { return swfVersion_; }
    // What the movie holds that is not shown (OrvoMovieNote).
    const QString& MovieNote() const override { return note_; }
    bool Compressed() const override { return compressed_; }

    // button 1 left, 3 right, 0 none; point in screen coordinates; own is
    // false for clicks the view forwards from its margins. The movie sees
    // the mouse in the device pixels it is drawn in.
    void HandleMouse(int32_t button, QPoint screenPoint, int32_t phase, uint32_t keys, bool own) override;
    // The mouse left the movie area: the movie sees it nowhere.
    void MouseLeft();
    // The cursor timer's work, run every 2000 ms.
    void CheckCursorHide();
    // The full-screen command reaching this window.
    void FullScreenCommand() override;
    void EnterMenuLoop();
    void ExitMenuLoop();
    // Draws the current frame again (exposure).
    void Repaint();

    const QCursor& CurrentCursor() const { return cursor_; }
    QRect MovieArea() const { return QRect(areaX_, areaY_, areaW_, areaH_); }
    int32_t PlayerMouseX() const { return mouseX_; }
    int32_t PlayerMouseY() const { return mouseY_; }
    bool PlayerMouseDown() const { return mouseDown_; }
    VqPlayer* Player() const { return player_; }
    VqDraw* Draw() const { return draw_; }
    OrvoSurfaceWindow* SurfaceWindow() const { return window_; }
    // Files dropped on the movie area go to this handler.
    void SetDropHandler(void (*handler)(void* context, const QString& path), void* context);
    void DropFile(const QString& path) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Tick's view of the drawing backend.
    class FrameDrawer : public VqFrameDrawer {
    public:
        void RenderFrame(int32_t mouseX, int32_t mouseY) override;
        VqButtonClip* HitResult() const override;
        VqDraw* draw = nullptr;
    };

    void RestartClock();
    void EndDrag();
    uint32_t Now() const { return clock_->TickCount(); }
    uint32_t CheckSleepMs(double elapsedMs) const;
    void SyncToSound(uint32_t now);
    void MeterFrame(uint32_t now);
    void SetCursorNow(const QCursor& cursor);
    // The hand over a movie button, else the arrow; a cursor hidden in full
    // screen stays hidden until the mouse moves.
    void FollowButtonCursor();
    // The GL window shows only while it has a movie to draw; without one
    // the black of this window shows, not what last covered the GL window.
    void ShowSurface(bool on);
    void SetCapture(bool on);
    bool IsFullScreen() const { return isFullScreen_ && isFullScreen_(viewContext_); }

    OrvoGraphics* graphics_;
    VqClock* clock_;
    VqSleeper* sleeper_;
    bool created_ = false;
    OrvoSurfaceWindow* window_ = nullptr;  // owned by its container
    QWidget* container_ = nullptr;
    VqGLSurface* surface_ = nullptr;
    QCursor cursor_{Qt::ArrowCursor};
    WGLView* view_ = nullptr;
    VqPlayer* player_ = nullptr;
    VqDraw* draw_ = nullptr;
    FrameDrawer frame_;
    VqUIFeedBack* feedback_ = nullptr;
    int32_t marginX_ = 0, marginY_ = 0;
    float aspect_ = 4.0f / 3.0f;
    int32_t ownerW_ = 0, ownerH_ = 0;
    int32_t areaW_ = 0, areaH_ = 0, areaX_ = 0, areaY_ = 0;
    bool captured_ = false;
    QPoint lastMouse_;
    int32_t mouseX_ = -1, mouseY_ = -1;
    bool mouseDown_ = false;
    void* viewContext_ = nullptr;
    ViewHook toggleFullScreen_ = nullptr;
    ViewQuery isFullScreen_ = nullptr;
    uint32_t lastMouseActivity_ = 0;
    bool late_ = false, fastMode_ = false;
    uint32_t clockStart_ = 0, framesShown_ = 0;
    VqRateMeter meter_;
    uint8_t swfVersion_ = 0;
    QString note_;
    bool compressed_ = false;
    QTimer cursorTimer_;
    void (*dropHandler_)(void*, const QString&) = nullptr;
    WaveDeviceMaker deviceMaker_ = nullptr;
    void* deviceContext_ = nullptr;
    VqAudioClock* audioClock_ = nullptr;
    void* dropContext_ = nullptr;
};
