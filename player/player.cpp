#include "player/player.h"

#include <new>

#include "audio/audio_manager.h"
#include "platform/wave_device.h"
#include "player/button_clip.h"
#include "player/frame_drawer.h"
#include "player/movie_clip.h"
#include "swf/button.h"
#include "swf/movie.h"
#include "text/device_font.h"

VqPlayer::VqPlayer(VqClock* clockSource)
    : actionVM(this), clock(clockSource ? clockSource : &VqSystemClock()) {
    slotBudget.limit = kMaxDisplaySlots;
    morphBudget.limit = kMaxMorphInstanceEdges;
    textBudget.limit = kMaxFieldCharacters;
}

VqPlayer::~VqPlayer() {
    // The audio thread reads the movie's sounds: it ends first.
    delete audioManager;
    audioManager = nullptr;
    // Queued actions hold clips; buttons hold their place in the root's
    // tree. Both go before the root so that every clip dies while the
    // dictionary and this player still exist.
    actionVM.Clear();
    VqReleaseRef(currentButton);
    VqReleaseRef(hitButton);
    VqReleaseRef(rootClip);
    scripts.Stop();
    dictionary.FreeAll();
    // Fields drew from these faces; they are gone with the clips.
    delete ownDeviceFonts_;
}

VqDeviceFaces* VqPlayer::DeviceFaces() {
    if (deviceFaces) return deviceFaces;
    if (!ownDeviceFonts_) ownDeviceFonts_ = new (std::nothrow) VqDeviceFontSet;
    return ownDeviceFonts_;
}

bool VqPlayer::Init() { return dictionary.Init(256); }

void VqPlayer::SetStage(const VqRect& stage, float rate) {
    frameRect = stage;
    frameRate = rate;
}

bool VqPlayer::AttachMovie(VqMovie* movie) {
    auto* root = new (std::nothrow) VqMovieClip(this);
    if (!root) return false;
    VqString name;
    if (!name.Assign("<main>", 6) || !root->Init(&name, nullptr, movie, loop)) {
        delete root;
        return false;
    }
    root->AddRef();
    VqReleaseRef(rootClip);
    rootClip = root;
    initBlocksRun_.Shrink(0);
    // A machine that cannot be made leaves the movie without scripts.
    scripts.Start(movie ? movie->swfVersion : 0, movie ? movie->scriptMaxRecursion : 0,
                  movie ? movie->scriptTimeoutSeconds : 0);
    return true;
}

bool VqPlayer::OnStage(const VqMovieClip* clip) const {
    for (int32_t depth = 0; clip && depth <= VqMovieClip::kMaxNesting + 1; ++depth) {
        if (clip == rootClip) return true;
        clip = clip->parent;
    }
    return false;
}

bool VqPlayer::FirstInitRun(const VqActionBlock* block) {
    for (const VqActionBlock* b : initBlocksRun_)
        if (b == block) return false;
    return initBlocksRun_.Add(block);
}

bool VqPlayer::StepTimeline() {
    stepWork = 0;
    lastStepApplied = rootClip && rootClip->Step();
    if (!lastStepApplied) return false;
    if (rootClip->playing) rootClip->NextFrame();
    actionVM.Run();
    // Intervals and timeouts that came due since the last step.
    scripts.RunTimers();
    return true;
}

namespace {

struct Transition {
    uint16_t oldEvent = 0;
    uint16_t newEvent = 0;
};

// The events of one tick for the button current before it (old) and the
// one under the mouse now (hit); hit becomes old again when a pressed push
// button keeps the mouse.
Transition WorkOutTransition(VqButtonClip* old, VqButtonClip*& hit, bool wasDown, bool down) {
    Transition t;
    if (hit == old) {
        if (!wasDown && down) t.oldEvent = kButtonOverUpToOverDown;
        if (wasDown && !down) t.oldEvent = kButtonOverDownToOverUp;
        return t;
    }
    if (old) {
        const bool menu = old->TrackAsMenu();
        if (!down)
            t.oldEvent = kButtonOverUpToIdle;
        else
            t.oldEvent = menu ? kButtonOverDownToIdle : kButtonOverDownToOutDown;
        if (!menu && wasDown && down) hit = old;
    }
    if (hit && hit != old) {
        if (!down)
            t.newEvent = kButtonIdleToOverUp;
        else
            t.newEvent = hit->TrackAsMenu() ? kButtonIdleToOverDown : kButtonOutDownToOverDown;
    }
    return t;
}

}  // namespace

bool VqPlayer::Tick(VqFrameDrawer* draw, int32_t mouseX, int32_t mouseY, bool mouseDown,
                    bool render) {
    StepTimeline();
    if (render && draw) {
        draw->RenderFrame(mouseX, mouseY);
        VqButtonClip* found = draw->HitResult();
        if (found) found->AddRef();
        VqReleaseRef(hitButton);
        hitButton = found;
    }
    // A button taken off the stage since the last frame is under no mouse.
    VqButtonClip* hit = hitButton && hitButton->parent ? hitButton : nullptr;
    VqButtonClip* old = currentButton;
    const Transition t = WorkOutTransition(old, hit, buttonDown, mouseDown);

    bool handled = false;
    if (old && t.oldEvent && old->FireEvent(t.oldEvent, actionVM)) handled = true;
    if (hit) {
        if (hit != old && t.newEvent && hit->FireEvent(t.newEvent, actionVM)) handled = true;
        hit->AddRef();
    }
    VqReleaseRef(old);
    buttonDown = mouseDown;
    currentButton = hit;
    actionVM.Run();
    return handled;
}

bool VqPlayer::InitAudio(VqAudioWindow* window, VqWaveDevice* device, VqAudioClock* audioClock) {
    delete audioManager;
    audioManager = new (std::nothrow) VqAudioManager(window, device, audioClock);
    if (!audioManager) {
        delete device;
        return false;
    }
    if (!audioManager->Init() || !audioManager->StartThread()) {
        delete audioManager;
        audioManager = nullptr;
        return false;
    }
    return true;
}

void VqPlayer::SetSoundEnabled(bool on) {
    if (on == soundEnabled) return;
    soundEnabled = on;
    if (!on) {
        // Silence: the event sounds too, not only the stream.
        if (audioManager) audioManager->StopAll();
        return;
    }
    if (rootClip && rootClip->playing) {
        // Restarting play starts the stream in effect at the current frame.
        rootClip->SetPlaying(false);
        rootClip->SetPlaying(true);
    }
}

bool VqPlayer::PlayStreamSound(VqAudio* sound, int32_t offsetMs) {
    if (sound && !soundEnabled) return true;
    if (!audioManager) return false;
    return sound ? audioManager->Play(sound, offsetMs) : audioManager->Stop();
}

bool VqPlayer::StartEventSound(uint16_t soundId, const VqSoundInfo* info) {
    if (!soundEnabled || !audioManager) return false;
    VqChar* c = dictionary.GetChar(soundId);
    if (!c || c->kind != kCharSound) return false;
    return audioManager->StartEvent(static_cast<VqAudio*>(c), info);
}

bool VqPlayer::StopAllSounds() { return !audioManager || audioManager->StopAll(); }

void VqPlayer::ReleaseAudioBuffer(VqAudioBlock* block, uint64_t serial) {
    if (audioManager) audioManager->ReleaseBuffer(block, serial);
}

VqMovieClip* VqPlayer::ResolveTarget(VqMovieClip* clip, const char* path, int32_t length) {
    if (!path || length <= 0) return rootClip;
    VqMovieClip* at = clip ? clip : rootClip;
    int32_t i = 0;
    if (path[0] == '/') {
        at = rootClip;
        i = 1;
    }
    while (at && i <= length) {
        int32_t end = i;
        while (end < length && path[end] != '/') ++end;
        const char* segment = path + i;
        const int32_t n = end - i;
        if (n == 2 && segment[0] == '.' && segment[1] == '.') {
            if (at->parent) at = at->parent;
        } else if (n > 0 && !(n == 1 && segment[0] == '.')) {
            at = at->FindChild(segment, n);
        }
        i = end + 1;
    }
    return at;
}

uint16_t VqPlayer::CurrentFrame() const { return rootClip ? rootClip->currentFrame : 0; }

uint16_t VqPlayer::FrameCount() const { return rootClip ? rootClip->FrameCount() : 0; }

bool VqPlayer::MayCreateClip(int32_t nesting) const {
    return nesting < VqMovieClip::kMaxNesting && liveClips < kMaxLiveClips;
}
