// What a backend needs of the movie it draws, beyond the display lists the
// walk reads: the root list, the stage, the background colour and the area
// that changed since the last frame. The player side implements it, so the
// drawing library needs nothing of the player's own types.
#pragma once

#include "render/draw_list.h"
#include "render/draw_math.h"
#include "swf/types.h"

class VqDeviceFaces;

class VqDrawScene {
public:
    virtual ~VqDrawScene() = default;
    // Null while there is no root clip.
    virtual const VqDrawList* RootList() const = 0;
    // The movie's frame rectangle, twips.
    virtual VqRect Stage() const = 0;
    virtual VqColor Background() const = 0;
    // The root-space area (twips) that changed since the last call, and
    // forgets it: empty when nothing moved, appeared or disappeared.
    virtual VqDrawBox TakeChangedArea() = 0;
    // Whether strokes and fill edges are drawn smoothed.
    virtual bool HighQuality() const { return true; }
    // Where static text of fonts that embed no outlines finds its glyphs;
    // null draws such text as nothing.
    virtual VqDeviceFaces* DeviceFaces() { return nullptr; }
};
