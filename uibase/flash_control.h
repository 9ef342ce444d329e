// The movie control as its hosts see it: a component made by class
// identifier that shows a movie in a window of its own and plays it by
// itself, driven by a handful of operations.
#pragma once
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

#include "uibase/class_registry.h"

class QWidget;

// The control's class identifier and programmatic name.
inline constexpr const char kFlashControlClassId[] = "{D27CDB6E-AE6D-11CF-96B8-444553540000}";
inline constexpr const char kFlashControlProgId[] = "ShockwaveFlash.ShockwaveFlash";

class WrFlashControl : public WrUnknown {
public:
    // The control's window, made a child of parent (visible); null when it
    // cannot be made. Owned by the control until the control is destroyed.
    virtual QWidget* CreateWindow(QWidget* parent) = 0;
    virtual QWidget* Window() const = 0;

    // Loads and shows the movie at path, playing from its first frame; a
    // path that does not load leaves the control empty.
    virtual void SetMovie(const QString& path) = 0;
    virtual bool IsPlaying() const = 0;
    // Whether the movie starts again after its last frame.
    virtual void PutLoop(bool on) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Shows the given frame without changing whether the movie plays.
    virtual void GotoFrame(int32_t frame) = 0;
    // The frame being shown.
    virtual int32_t QueryCurrentFrame() const = 0;
    // Pause the movie and show the next frame as playing would show it, or
    // the previous one; neither moves past the first or the last frame.
    virtual void Forward() = 0;
    virtual void Back() = 0;
    // The frame being shown as an opaque picture: drawn afresh at width by
    // height pixels, or the window's pixels as they are when both are 0.
    // Null without a movie or a picture.
    virtual QImage FrameImage(int32_t width, int32_t height) = 0;
    // Major version in the high 16 bits, minor version in the low 16.
    virtual int32_t QueryFlashVersion() const = 0;
    // Where the movie's fscommand(command, args) calls go, each after the
    // frame that made it.
    using CommandHandler = std::function<void(const QString& command, const QString& args)>;
    virtual void SetCommandHandler(CommandHandler handler) { (void)handler; }
};
