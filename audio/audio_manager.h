// The audio thread and its command queue. The thread that plays the movie
// sends play of its stream (waiting, at most two seconds, until the sound
// has started), event sounds, pause, resume, stop and quit, each stamped
// with the moment it was sent; the audio thread hands them to the mixer,
// keeps the output fed and waits for its next command between refills. Finished
// blocks come back from the device through the window, when there is one,
// so that they are freed on the window's thread; without one they are
// freed where the device hands them back. Nothing here depends on how the
// movie is timed: any player on any timer can own a manager.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/audio_clock.h"
#include "core/event.h"

class VqAudio;
class VqAudioManager;
class VqAudioMixer;
class VqAudioWaveOut;
class VqWaveDevice;
struct VqAudioBlock;
struct VqThread;

// Where finished blocks are announced; PostAudioBufferDone is called on
// the device's thread and must hand (block, serial) to the window's thread,
// which gives them to ReleaseBuffer. A block may already be gone by then:
// the pair is only compared, never followed, until it is found.
class VqAudioWindow {
public:
    virtual ~VqAudioWindow() = default;
    virtual void PostAudioBufferDone(VqAudioBlock* block, uint64_t serial) = 0;
};

enum VqAudioCommandKind : int32_t {
    kAudioPlay = 1,
    kAudioPause = 2,
    kAudioResume = 3,
    kAudioStopAll = 4,
    kAudioStop = 5,
    kAudioQuit = 6,
    kAudioEvent = 7,
};

struct VqSoundInfo;

struct VqAudioCommand {
    int32_t kind;
    VqAudio* sound;
    int32_t offsetMs;
    VqEvent* completion;  // one reference for the command
    const VqSoundInfo* info;  // an event sound's, owned by its frame record or button
    uint32_t tick;            // when it was sent
    VqAudioCommand* prev;
    VqAudioCommand* next;
};

// Commands under one lock; the consumer waits through the clock.
class VqAudioCommandQueue {
public:
    explicit VqAudioCommandQueue(VqAudioClock& clock) : clock_(clock) {}
    ~VqAudioCommandQueue();
    void PushBack(VqAudioCommand* command);
    void PushFront(VqAudioCommand* command);
    // The front command, waiting at most ms (0: not at all; kForever).
    VqAudioCommand* Take(uint32_t ms);
    bool Empty();

private:
    void Wake();
    VqAudioClock& clock_;
    std::mutex lock_;
    VqWaiterList waiters_;
    VqAudioCommand* first_ = nullptr;
    VqAudioCommand* last_ = nullptr;
};

class VqAudioManager {
public:
    static constexpr uint32_t kWaitMs = 2000;

    // window may be null; device is taken (null: the sound card, or the
    // WAV file that PELLIX_AUDIO_WAV names); clock null: the system's.
    VqAudioManager(VqAudioWindow* window, VqWaveDevice* device = nullptr, VqAudioClock* clock = nullptr);
    virtual ~VqAudioManager();
    VqAudioManager(const VqAudioManager&) = delete;
    VqAudioManager& operator=(const VqAudioManager&) = delete;

    bool Init();
    bool StartThread();
    // Synchronous: true when the command was queued, whether or not the
    // sound started within the wait.
    bool Play(VqAudio* sound, int32_t offsetMs);
    // Stops the stream.
    bool Stop();
    // An event sound, as `info` says (null: once, at full level); not
    // waited for. `info` must outlive the manager's use of the sound.
    bool StartEvent(VqAudio* sound, const VqSoundInfo* info);
    // Every sound, the stream's and the event sounds'.
    bool StopAll();
    // From asking for a sound to hearing it.
    static int64_t LatencyMs();
    bool Pause();
    bool Resume();
    // Quit, waiting until the thread is done with everything it holds.
    void Shutdown();
    bool Running() const { return running_.load(std::memory_order_acquire); }

    // The window's thread hands back a finished block.
    void ReleaseBuffer(VqAudioBlock* block, uint64_t serial);
    // What the output does with its blocks (audio thread, device thread).
    void AddPending(VqAudioBlock* block);
    void DropPending(VqAudioBlock* block);
    void BufferDone(VqAudioBlock* block, uint64_t serial);
    int32_t PendingCount();

    VqAudioClock& Clock() const { return clock_; }
    VqWaveDevice* Device() const;
    // The result of the last play the thread carried out (0 or why not).
    int32_t LastPlayResult() const { return lastPlay_.load(std::memory_order_acquire); }

private:
    static int32_t ThreadEntry(class VqStartBlock* block, void* self);
    VqEvent* Loop();
    int32_t CarryOutPlay(VqAudio* sound, int32_t offsetMs, uint32_t tick);
    void CarryOut(const VqAudioCommand& c);
    int32_t OpenOutput();
    bool Send(int32_t kind, VqAudio* sound, int32_t offsetMs, bool wait, bool front,
              const VqSoundInfo* info = nullptr);

    VqAudioWindow* window_;
    VqWaveDevice* newDevice_;  // until Init hands it to the output
    VqAudioClock& clock_;
    VqAudioMixer* mixer_ = nullptr;
    bool openFailed_ = false;  // the device would not open for the last play
    VqAudioWaveOut* output_ = nullptr;
    VqAudioCommandQueue* queue_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<int32_t> lastPlay_{-1};
    std::atomic<int32_t> voices_{0};

public:
    // Voices the mixer held when the audio thread last looked.
    int32_t VoiceCount() const { return voices_.load(std::memory_order_acquire); }

private:
    VqThread* thread_ = nullptr;
    VqAudioCommand* quitCommand_ = nullptr;
    VqEvent* quitEvent_ = nullptr;
    std::mutex pendingLock_;
    VqAudioBlock* pendingFirst_ = nullptr;
    VqAudioBlock* pendingLast_ = nullptr;
};
