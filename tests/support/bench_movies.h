// Heavy movies the speed figures are measured on, beside those of
// bench_scenes.h, on the same 800 by 600 stage: one shape of very many
// self-crossing edges, and hundreds of moving nested sprites with gradient
// fills.
#pragma once
#include "tests/support/swf_writer.h"

// One shape of random closed paths of 20 edges (a third of them curves)
// with two fills, crossing each other all over the stage.
Bytes BigShapeMovie(int edges);
// sprites sprites that move every frame, each holding a turning sprite of
// a radial-gradient circle, a linear-gradient square and a solid triangle,
// at 30 frames a second.
Bytes MovingSpritesMovie(int sprites, int frames);
