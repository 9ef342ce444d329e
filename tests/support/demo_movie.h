#pragma once
#include "tests/support/swf_writer.h"

// The demo: a 550 by 400 stage at 12 fps with coloured squares that move
// across the stage, a moving sprite, gradient fills, an outline, a push
// button, frame labels and timeline actions.
Bytes BuildDemoMovie();
