// Generated movies the drawing benchmarks time: a scene of many small curved
// shapes with one small mover on top, one shape of very many edges, and
// many nested sprites that move every frame.
#pragma once
#include <cstdint>

#include "tests/support/swf_writer.h"

namespace bench_scenes {

constexpr int32_t kWidth = 800, kHeight = 600;  // the stage, pixels
constexpr uint16_t kMoverDepth = 60000;          // the small mover's depth in Scene

// shapes circles and rounded triangles, 6 to 20 pixels across, scattered
// over the stage in sprites of at most 10,000; plus a small mover on top.
Bytes Scene(int shapes);
// One shape of about `edges` edges: a ring of zigzag teeth, half of them
// curved, in two fill styles, filling most of the stage.
Bytes ManyEdges(int edges);
// `sprites` sprites each moving a sprite that moves a shape, on timelines
// of 30 frames (two moving sprites per placement).
Bytes NestedSprites(int sprites);

}  // namespace bench_scenes
