// What the script machine asks of the program that runs it. The machine
// knows nothing of movie clips: the host gives it objects of kind Host for
// its clips and answers the actions and names that reach them.
#pragma once
#include <cstdint>

#include "script/value.h"

class VqObject;
class VqScriptString;
class VqScriptVM;

// The timeline actions, as the host carries them out on a clip.
enum class VqTimelineOp : uint8_t {
    NextFrame,
    PreviousFrame,
    Play,
    Stop,
    GotoFrame,     // frame: 0-based
    GotoLabel,     // label
    GotoAndPlay,   // frame or label as GotoFrame2 gives it, then play
    GotoAndStop,
    ToggleQuality,
    StopSounds,
};

class VqScriptHost {
public:
    virtual ~VqScriptHost() = default;

    // The clip object a target path names, walked from `from` (slash paths
    // "/a/b", "../x", dot paths "_root.a", "_levelN"); null when none.
    virtual VqObject* ResolveTarget(VqObject* from, const char* path, int32_t length) = 0;
    // Answers a name of a host object: before its own properties for its
    // built-in properties (_x, _parent, ...), after them for its children.
    // True when it answered.
    virtual bool GetHostMember(VqObject& object, VqScriptString* name, bool afterOwn, VqValue& out) = 0;
    // True when the host took the assignment (a built-in property).
    virtual bool SetHostMember(VqObject& object, VqScriptString* name, const VqValue& value) = 0;
    // GetProperty and SetProperty by index (0 _x ... 21 _ymouse).
    virtual VqValue GetClipProperty(VqObject* clip, int32_t index) = 0;
    virtual void SetClipProperty(VqObject* clip, int32_t index, const VqValue& value) = 0;
    // Frame and label are unset when not given.
    virtual void Timeline(VqObject* clip, VqTimelineOp op, int32_t frame, const char* label,
                          int32_t labelLength) = 0;
    // Runs the actions of a frame of the clip now (the Call action); the
    // frame by number (0-based) or, when label is set, by label.
    virtual void CallFrame(VqObject* clip, int32_t frame, const char* label, int32_t labelLength) = 0;
    // Whether the frame (0-based) of the clip is loaded; WaitForFrame asks.
    virtual bool FrameLoaded(VqObject* clip, int32_t frame) = 0;
    virtual void Trace(const char* text, int32_t length) = 0;
    // GetURL and GetURL2, FSCommand included (url starting "FSCommand:").
    virtual void GetUrl(VqObject* clip, const char* url, int32_t urlLength, const char* window,
                        int32_t windowLength, int32_t method) = 0;
    virtual void CloneSprite(VqObject* source, const char* name, int32_t nameLength, int32_t depth) = 0;
    virtual void RemoveSprite(VqObject* clip) = 0;
    virtual void StartDrag(VqObject* clip, bool lockCenter, const double* bounds) = 0;
    virtual void EndDrag() = 0;
    // The clip's path in slash form ("/a/b") or dot form ("_level0.a.b").
    virtual bool TargetPath(VqObject* clip, bool dots, char* out, int32_t capacity, int32_t& length) = 0;
    // Milliseconds since the movie started.
    virtual uint32_t MovieTime() = 0;
};
