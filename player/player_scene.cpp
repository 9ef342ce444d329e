/*
 * Answers the drawing backend by reading the player at each call, so nothing is cached here.
 * Without a root clip the root list is null and the changed area stays as a new box is made.
 */
#include "player/player_scene.h"

#include "player/movie_clip.h"
#include "player/player.h"

const VqDrawList* VqPlayerScene::RootList() const {
    return player_.rootClip ? &player_.rootClip->displayList : nullptr;
}

VqRect VqPlayerScene::Stage() const { return player_.frameRect; }

VqColor VqPlayerScene::Background() const { return player_.dictionary.background; }

bool VqPlayerScene::HighQuality() const { return player_.highQuality; }

VqDeviceFaces* VqPlayerScene::DeviceFaces() { return player_.DeviceFaces(); }

VqDrawBox VqPlayerScene::TakeChangedArea() {
    VqDrawBox box;
    if (!player_.rootClip) return box;
    VqBounds total, changed;
    // Only the changed bounds go out; the total is dropped.
    player_.rootClip->displayList.CollectBounds(total, changed);
    box.xMin = changed.xMin;
    box.xMax = changed.xMax;
    box.yMin = changed.yMin;
    box.yMax = changed.yMax;
    box.empty = changed.empty;
    return box;
}
