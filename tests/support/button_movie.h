// A small movie with one push button whose states differ in colour, for
// tests that show button behaviour in drawn pixels. All edges lie half a
// pixel off the pixel grid, so no mouse position (whole pixels) sits
// exactly on one and every hit rule agrees on every point.
#pragma once
#include <cstdint>

#include "tests/support/swf_writer.h"

namespace button_movie {

constexpr int32_t kStageW = 80, kStageH = 60;  // pixels
// The shown states: a square from (20.5, 10.5) to (40.5, 30.5).
constexpr uint8_t kUp[3] = {200, 0, 0}, kOver[3] = {0, 160, 0}, kDown[3] = {0, 0, 200};
// The hit state is larger than the shown ones: (20.5, 10.5) to (50.5, 40.5).
// Releasing over the button sends the root to its second frame, which
// shows a yellow marker from (0.5, 50.5) to (10.5, 59.5).
constexpr uint8_t kMarker[3] = {230, 220, 0};
constexpr uint8_t kBackground[3] = {255, 255, 255};
constexpr uint16_t kButtonId = 10;
constexpr uint16_t kButtonDepth = 2;

// Two frames, each stopping; the button is placed on the first. With
// overLikeUp the over state is the up state's own record, so that showing
// it changes nothing on the stage.
Bytes Build(bool overLikeUp = false);

}  // namespace button_movie
