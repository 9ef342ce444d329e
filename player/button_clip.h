// A placed button: a clip that plays its definition's state movie to show
// the up, over or down state, with a second clip that holds the hit state
// for hit testing. The player's tick turns the mouse into transitions and
// calls FireEvent, which queues the matching actions and switches state.
#pragma once
#include <cstdint>

#include "player/movie_clip.h"

class VqActionVM;
class VqButton;

class VqButtonClip : public VqMovieClip {
public:
    // Takes a reference on the definition.
    VqButtonClip(VqPlayer* player, VqButton* button);
    ~VqButtonClip() override;

    // Plays no frames and never loops; the hit clip is stepped to the hit
    // state once, here, and nothing advances it later.
    bool Init(const VqString* name, VqMovieClip* parent);

    bool TrackAsMenu() const;
    // Queues the actions whose conditions hold event behind one SetTarget
    // to the parent, then shows the state the event leads to. False for a
    // value that is not a transition.
    bool FireEvent(uint16_t event, VqActionVM& vm);
    // Shows a state by replaying the state movie from its first frame; a
    // state already shown leaves the display list alone.
    void ShowState(uint16_t state);

    VqButton* button;              // counted reference
    VqMovieClip* hitClip = nullptr;  // counted reference
};
