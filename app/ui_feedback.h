// What a renderer reports to the frame while a movie plays. The base does
// nothing; the frame's toolbar and status bar implement it.
#pragma once
#include <QString>

#include <cstdint>

class VqUIFeedBack {
public:
    virtual ~VqUIFeedBack() = default;
    // Refresh the state text and the toolbar from the view's play state.
    virtual void UpdateState() {}
    virtual void ShowFrameCount(uint16_t count) { (void)count; }
    virtual void ShowFrame(uint16_t frame) { (void)frame; }
    // Frames per second times 100; 0 clears.
    virtual void ShowFps(uint32_t fpsTimes100) { (void)fpsTimes100; }
    // The movie's fscommand(command, args), delivered after the step that
    // ran it.
    virtual void MovieCommand(const QString& command, const QString& args) {
        (void)command;
        (void)args;
    }
};

// Play states shared by the view, the renderers and the bars.
enum VqPlayState : int32_t {
    kPlayStateNoMovie = 0,
    kPlayStateStopped = 1,
    kPlayStatePaused = 2,
    kPlayStatePlaying = 3,
    kPlayStateEnded = 4,
};
