// The player: owns the dictionary the loader fills, the action interpreter
// and the root clip "<main>", and steps the root timeline.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "player/action_vm.h"
#include "player/display_list.h"
#include "player/script_host.h"
#include "swf/dictionary.h"
#include "swf/load_target.h"
#include "swf/morph.h"
#include "swf/types.h"
#include "text/text_field.h"

class VqAudio;
class VqAudioClock;
class VqAudioManager;
class VqAudioWindow;
struct VqSoundInfo;
class VqButtonClip;
class VqDeviceFaces;
class VqDeviceFontSet;
class VqWaveDevice;
struct VqAudioBlock;
class VqFrameDrawer;
class VqMovie;
class VqMovieClip;

class VqPlayer : public VqLoadTarget {
public:
    // Live clips of one player, all nesting levels together. A sprite that
    // places several copies of itself multiplies its clips with every level,
    // and every frame steps and draws all of them: a hundred bytes of such a
    // movie reach this limit. No authored movie comes near it.
    static constexpr int32_t kMaxLiveClips = 1 << 14;
    // What one timeline step may spend: a clip's frame counts
    // kClipStepWork, each record it applies and each depth slot its nested
    // pass visits one. Buttons whose states place (and remove again) copies
    // of themselves stay under the clip limits, yet re-run each other's
    // frames with a cost that grows exponentially with nesting; past this
    // budget the step's remaining clips keep what they show. No authored
    // movie comes near it.
    static constexpr int64_t kMaxStepWork = int64_t(1) << 20;
    static constexpr int64_t kClipStepWork = 64;
    // Depth slots of all display lists together (8 bytes each).
    static constexpr int64_t kMaxDisplaySlots = int64_t(1) << 22;
    // Edges of the morph shapes that instances at different ratios hold
    // (about 100 bytes each with what normalising adds).
    static constexpr int64_t kMaxMorphInstanceEdges = int64_t(1) << 20;
    // Characters that text fields hold laid out (about 40 bytes each with
    // their placed glyphs): four fields of a million characters fit.
    static constexpr int64_t kMaxFieldCharacters = int64_t(1) << 22;

    // The clock times stream starts and WaitForFrame; the system's when null.
    explicit VqPlayer(VqClock* clock = nullptr);
    ~VqPlayer() override;
    VqPlayer(const VqPlayer&) = delete;
    VqPlayer& operator=(const VqPlayer&) = delete;

    // Prepares the dictionary with its 256 empty slots.
    bool Init();

    // What the loader fills in.
    VqDictionary& Dictionary() override { return dictionary; }
    void SetStage(const VqRect& stage, float rate) override;
    // Wraps the timeline in the root clip "<main>".
    bool AttachMovie(VqMovie* movie) override;

    // One step of the root timeline: apply the current frame, advance when
    // playing, run the queued actions. When applying fails the advance and
    // the run are skipped and the result is false.
    bool StepTimeline();

    // One step of playback: the timeline step, then, when render is set,
    // a frame drawn with the mouse at mouseX, mouseY (window pixels, -1
    // outside), the button transition that the button under the mouse and
    // mouseDown make, and the actions that it queued. A tick that does not
    // render keeps the button found by the last one that did. True when a
    // button handled a transition. draw may be null (nothing is hit).
    bool Tick(VqFrameDrawer* draw, int32_t mouseX, int32_t mouseY, bool mouseDown, bool render);

    // Starts the audio thread. Finished blocks are announced to window (may
    // be null: they are freed where the device hands them back). device is
    // taken (null: the default device); clock null: the system's, which
    // must then also be this player's clock. False leaves the player silent.
    bool InitAudio(VqAudioWindow* window, VqWaveDevice* device = nullptr, VqAudioClock* clock = nullptr);
    void SetSoundEnabled(bool on);
    // Starts sound at offsetMs, or stops the stream sound when sound is null.
    bool PlayStreamSound(VqAudio* sound, int32_t offsetMs);
    // Starts (or, as info says, stops) the event sound of that id; info
    // belongs to the frame record or button that asked, null plays it once.
    bool StartEventSound(uint16_t soundId, const VqSoundInfo* info);
    // Every sound, stream and event sounds alike.
    bool StopAllSounds();
    // A block the audio device has finished with, handed over by the window.
    void ReleaseAudioBuffer(VqAudioBlock* block, uint64_t serial);
    // Whether the clip is still part of the root's tree.
    bool OnStage(const VqMovieClip* clip) const;
    // True the first time an init-action block is asked about.
    bool FirstInitRun(const VqActionBlock* block);
    // The clip a SetTarget path names, walked from clip (the root when null).
    VqMovieClip* ResolveTarget(VqMovieClip* clip, const char* path, int32_t length);
    uint16_t CurrentFrame() const;
    uint16_t FrameCount() const;

    uint32_t TickCount() const { return clock->TickCount(); }
    // Whether a child clip may be created at this nesting level.
    bool MayCreateClip(int32_t nesting) const;

    // Declared before the dictionary so that it outlives every morph.
    VqMorphBudget morphBudget;
    // Where text fields find device fonts: the one given (not owned), else
    // the player's own, opened on first use; null when memory ran out.
    VqDeviceFaces* deviceFaces = nullptr;
    VqDeviceFaces* DeviceFaces();
    VqTextBudget textBudget;
    VqDictionary dictionary;
    // Declared before the queue and the clips: clips tell it when they go.
    VqPlayerScripts scripts{*this};
    VqActionVM actionVM;
    VqMovieClip* rootClip = nullptr;  // counted reference
    bool loop = false;
    VqRect frameRect;
    float frameRate = 0;
    bool highQuality = true;
    bool soundEnabled = true;
    VqAudioManager* audioManager = nullptr;  // owned
    VqButtonClip* currentButton = nullptr;  // counted reference
    bool buttonDown = false;
    // The button under the mouse at the last rendered tick, counted so that
    // a button removed since then is not touched after it is gone.
    VqButtonClip* hitButton = nullptr;
    bool lastStepApplied = true;  // the last timeline step applied its frame

    VqClock* clock;
    int32_t liveClips = 0;
    int64_t stepWork = 0;  // spent in the current timeline step
    // Charges work to the current step; false once the budget is spent.
    bool SpendStepWork(int64_t units) {
        stepWork += units;
        return stepWork <= kMaxStepWork;
    }
    VqSlotBudget slotBudget;

private:
    VqTArray<const VqActionBlock*> initBlocksRun_;
    VqDeviceFontSet* ownDeviceFonts_ = nullptr;  // owned
};
