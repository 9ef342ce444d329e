// The player's side of the script machine: one machine per movie, the
// script objects of movie clips, and the answers to what scripts ask of
// clips (timeline actions, paths, properties, trace output).
#pragma once
#include <cstdint>

#include "script/host.h"
#include "script/vm.h"

class VqActionBlock;
class VqMovieClip;
class VqPlayer;

// Where trace output goes; the tools print it, the application drops it.
class VqTraceSink {
public:
    virtual ~VqTraceSink() = default;
    virtual void TraceLine(const char* text, int32_t length) = 0;
};

// What the host does with fscommand: the application's window acts on it.
class VqFsCommandSink {
public:
    virtual ~VqFsCommandSink() = default;
    virtual void FsCommand(const char* command, int32_t commandLength, const char* args, int32_t argsLength) = 0;
};

class VqPlayerScripts : public VqScriptHost {
public:
    explicit VqPlayerScripts(VqPlayer& player) : player_(player) {}
    ~VqPlayerScripts() override;
    VqPlayerScripts(const VqPlayerScripts&) = delete;
    VqPlayerScripts& operator=(const VqPlayerScripts&) = delete;

    // Settings take effect for the machine made next (at the movie's start).
    void Configure(const VqScriptSettings& settings) { settings_ = settings; }
    // Makes the machine for a movie of this version (dropping any old one).
    bool Start(uint8_t swfVersion, uint16_t maxRecursion, uint16_t timeoutSeconds);
    void Stop();

    // Calls the script timers that are due at the movie's time.
    void RunTimers() {
        if (vm_) vm_->RunTimers(MovieTime());
    }
    // Runs a block on a clip (its this and target).
    void Run(VqActionBlock* block, VqMovieClip* clip);
    // The clip's script object, made when first asked for; null without a machine.
    VqObject* ObjectFor(VqMovieClip* clip);
    // The clip is going: its object forgets it.
    void ForgetClip(VqMovieClip* clip);

    VqScriptVM* Machine() { return vm_; }
    VqTraceSink* traceSink = nullptr;
    // Writes each built-in or action the movie calls that the engine lacks
    // once to stderr, as it is first met (the application sets it).
    bool reportUnsupported = false;
    VqFsCommandSink* fsCommandSink = nullptr;
    // The machine's time limit counts on it: wall time (the system's clock)
    // when null, whatever clock paces the player.
    VqClock* clock = nullptr;

    // VqScriptHost
    VqObject* ResolveTarget(VqObject* from, const char* path, int32_t length) override;
    bool GetHostMember(VqObject& object, VqScriptString* name, bool afterOwn, VqValue& out) override;
    bool SetHostMember(VqObject& object, VqScriptString* name, const VqValue& value) override;
    VqValue GetClipProperty(VqObject* clip, int32_t index) override;
    void SetClipProperty(VqObject* clip, int32_t index, const VqValue& value) override;
    void Timeline(VqObject* clip, VqTimelineOp op, int32_t frame, const char* label, int32_t labelLength) override;
    void CallFrame(VqObject* clip, int32_t frame, const char* label, int32_t labelLength) override;
    bool FrameLoaded(VqObject* clip, int32_t frame) override;
    void Trace(const char* text, int32_t length) override;
    void GetUrl(VqObject* clip, const char* url, int32_t urlLength, const char* window, int32_t windowLength,
                int32_t method) override;
    void CloneSprite(VqObject* source, const char* name, int32_t nameLength, int32_t depth) override;
    void RemoveSprite(VqObject* clip) override;
    void StartDrag(VqObject* clip, bool lockCenter, const double* bounds) override;
    void EndDrag() override;
    bool TargetPath(VqObject* clip, bool dots, char* out, int32_t capacity, int32_t& length) override;
    uint32_t MovieTime() override;

private:
    VqMovieClip* ClipOf(VqObject* object) const;
    VqMovieClip* Walk(VqMovieClip* from, const char* path, int32_t length);
    VqMovieClip* Child(VqMovieClip* clip, const char* name, int32_t length) const;
    bool NameEquals(const char* a, int32_t an, const char* b, int32_t bn) const;
    int32_t PropertyIndex(const VqScriptString* name) const;

    VqPlayer& player_;
    VqScriptVM* vm_ = nullptr;
    VqObject* clipProto_ = nullptr;  // MovieClip.prototype, rooted
    VqScriptSettings settings_;
    uint32_t startTick_ = 0;
};
