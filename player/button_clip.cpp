#include "player/button_clip.h"

#include <new>

#include "player/action_vm.h"
#include "player/player.h"
#include "swf/button.h"
#include "swf/movie.h"

namespace {

// The state a transition leads to, or -1 for a value that is none.
int32_t StateAfter(uint16_t event) {
    switch (event) {
        case kButtonIdleToOverUp:
        case kButtonOverDownToOverUp: return kButtonStateOver;
        case kButtonOverUpToIdle:
        case kButtonOutDownToIdle:
        case kButtonOverDownToIdle: return kButtonStateUp;
        case kButtonOverUpToOverDown:
        case kButtonOverDownToOutDown:
        case kButtonOutDownToOverDown:
        case kButtonIdleToOverDown: return kButtonStateDown;
        default: return -1;
    }
}

}  // namespace

VqButtonClip::VqButtonClip(VqPlayer* owner, VqButton* definition)
    : VqMovieClip(owner), button(definition) {
    isButton = true;
    playing = false;
    if (button) button->AddRef();
}

VqButtonClip::~VqButtonClip() {
    VqReleaseRef(button);
    VqReleaseRef(hitClip);
}

bool VqButtonClip::Init(const VqString* clipName, VqMovieClip* parentClip) {
    VqMovie* states = button ? button->stateMovie : nullptr;
    if (!VqMovieClip::Init(clipName, parentClip, states, false)) return false;
    auto* hit = new (std::nothrow) VqMovieClip(player);
    if (!hit || !hit->Init(nullptr, nullptr, states, false)) {
        delete hit;
        return false;
    }
    // The hit clip has no parent, but what its hit state places nests
    // inside this button: counting its level keeps a button whose hit state
    // places itself within the nesting limit.
    hit->nesting = nesting + 1;
    hit->AddRef();
    hitClip = hit;
    hit->ExecuteFrame();
    for (int i = 0; i < kButtonStateHit; ++i) {
        hit->NextFrame();
        hit->ExecuteFrame();
    }
    return true;
}

bool VqButtonClip::TrackAsMenu() const { return button && (button->trackAsMenu & 1); }

bool VqButtonClip::FireEvent(uint16_t event, VqActionVM& vm) {
    const int32_t state = StateAfter(event);
    if (state < 0) return false;
    // A button taken off the stage keeps its state but has no timeline left
    // to act on.
    if (button && parent) {
        for (const VqButton::ActionCondition* c : button->conditions) {
            if (!(c->conditions & event)) continue;
            if (!parent->QueueActions(vm, c->block)) break;
        }
    }
    if (button) {
        // DefineButtonSound's four transitions, in its order.
        const int32_t slot = event == kButtonOverUpToIdle       ? 0
                             : event == kButtonIdleToOverUp     ? 1
                             : event == kButtonOverUpToOverDown ? 2
                             : event == kButtonOverDownToOverUp ? 3
                                                                : -1;
        if (slot >= 0 && button->sounds[slot].id) {
            const VqButton::Sound& sound = button->sounds[slot];
            player->StartEventSound(sound.id, &sound.info);
        }
    }
    ShowState(uint16_t(state));
    return true;
}

void VqButtonClip::ShowState(uint16_t state) {
    if (currentFrame == state) return;
    Rewind();
    ExecuteFrame();
    for (uint16_t i = 0; i < state; ++i) {
        NextFrame();
        ExecuteFrame();
    }
}
