// Generated movies that the drawing benchmarks and swfrender --bench time.
#pragma once
#include "tests/support/swf_writer.h"

// `sprites` moving sprites on an 800 by 600 stage for `frames` frames at
// 30 fps: each a sprite that turns and circles a sprite of its own, which
// holds a radial-gradient disc, a linear-gradient rounded box and a solid
// curved triangle; the root moves every instance every frame.
Bytes MovingSpritesMovie(int sprites, int frames);

// `count` rectangles filled with a 32 by 32 translucent picture, each
// placed with a colour transform (a fade and an add) when `transformed`.
Bytes TransformedBitmapsMovie(int count, bool transformed);
