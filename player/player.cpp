#include "player/player.h"

#include <new>

#include "player/movie_clip.h"
#include "swf/movie.h"

VqPlayer::VqPlayer(VqClock* clockSource)
    : actionVM(this), clock(clockSource ? clockSource : &VqSystemClock()) {
    slotBudget.limit = kMaxDisplaySlots;
}

VqPlayer::~VqPlayer() {
    actionVM.Clear();
    VqReleaseRef(rootClip);
    dictionary.FreeAll();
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
    return true;
}

bool VqPlayer::StepTimeline() {
    if (!rootClip || !rootClip->ExecuteFrame()) return false;
    if (rootClip->playing) rootClip->NextFrame();
    actionVM.Run();
    return true;
}

void VqPlayer::SetSoundEnabled(bool on) {
    if (on == soundEnabled) return;
    soundEnabled = on;
    if (on && rootClip && rootClip->playing) {
        // Restarting play starts the stream in effect at the current frame.
        rootClip->SetPlaying(false);
        rootClip->SetPlaying(true);
    }
}

bool VqPlayer::PlayStreamSound(VqAudio* sound, int32_t /*offsetMs*/) {
    if (sound && !soundEnabled) return true;
    // No audio output is attached to this player.
    return false;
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
