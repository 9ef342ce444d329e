// OrvoPlaybackPath: what the view asks of the path that plays the document,
// the movie control's (FlashRenderer, the default) or the own engine's
// (OrvoRenderer, hardware acceleration). The view holds the one in use and
// forwards every command, size, click and query to it.
#pragma once
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>

class QWidget;
class VqUIFeedBack;

class OrvoPlaybackPath {
public:
    enum MousePhase : int32_t { kMouseDown = 0, kMouseMove = 1, kMouseUp = 2 };

    virtual ~OrvoPlaybackPath() = default;

    // The path's window, a child of the view once made.
    virtual QWidget& PathWindow() = 0;
    virtual bool Create(QWidget* parent) = 0;
    virtual bool Created() const = 0;
    // Places the movie area for a view of cx by cy pixels.
    virtual void Resize(int32_t cx, int32_t cy) = 0;
    virtual void GetMargins(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const = 0;

    virtual bool LoadFile(const char* path) = 0;
    virtual void Unload() = 0;
    virtual bool HasMovie() const = 0;
    // One pass of the application's idle processing, run every
    // IdleIntervalMs (0: as often as it can; the path paces itself).
    virtual void IdleStep() = 0;
    virtual int IdleIntervalMs() const = 0;

    virtual void SetPlaying(bool on) = 0;
    virtual void TogglePlaying() = 0;
    // Shows the frame without changing whether the movie plays; the bars
    // follow.
    virtual void Seek(uint32_t frame) = 0;
    // Pauses at the first frame.
    virtual void Stop() = 0;
    virtual void SetLoop(bool on) = 0;
    // Pause and show the next frame, or the previous one.
    virtual void StepForward() = 0;
    virtual void StepBack() = 0;
    // The renderer's own play state (the view maps it).
    virtual int32_t GetPlayState() const = 0;

    virtual void SetFeedback(VqUIFeedBack* feedback) = 0;
    virtual void GetMovieSize(int32_t* width, int32_t* height) const = 0;
    virtual float GetFrameRate() const = 0;
    virtual uint16_t GetFrameCount() const = 0;
    virtual uint16_t GetCurrentFrame() const = 0;
    virtual int32_t SwfVersion() const = 0;
    virtual bool Compressed() const = 0;
    // What the movie holds that is not shown, for the status bar.
    virtual const QString& MovieNote() const = 0;
    // The frame shown at the stage's size, or as the window shows it.
    virtual QImage FrameImage(bool windowSize) = 0;

    // button 1 left, 3 right, 0 none; point in screen coordinates; own is
    // false for clicks the view forwards from its margins.
    virtual void HandleMouse(int32_t button, QPoint screenPoint, int32_t phase, uint32_t keys, bool own) = 0;
    virtual void FullScreenCommand() = 0;
};
