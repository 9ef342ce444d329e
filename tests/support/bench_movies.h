// The heavy movies the speed figures are measured on, all on an 800 by 600
// stage: many small curved shapes in one frame, one shape of very many
// edges, and hundreds of moving nested sprites with gradient fills.
#pragma once
#include "tests/support/swf_writer.h"

// shapes circles and curved triangles, 6 to 20 pixels across, scattered
// over the stage in sprites of at most 10,000, with one small shape on top
// at depth kBenchMoverDepth.
Bytes CurvedShapesMovie(int shapes);
constexpr uint16_t kBenchMoverDepth = 60000;
// One shape of random closed paths of 20 edges (a third of them curves)
// with two fills, crossing each other all over the stage.
Bytes BigShapeMovie(int edges);
// sprites sprites that move every frame, each holding a turning sprite of
// a radial-gradient circle, a linear-gradient square and a solid triangle,
// at 30 frames a second.
Bytes MovingSpritesMovie(int sprites, int frames);
