// Describes playback for swfinfo --play: the root timeline stepped the way
// the player steps it, with the display list after every step.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/info/info_tree.h"

class VqHeadlessFrame;
class VqInStream;
class VqMovieClip;
class VqPlayer;
class VqTraceSink;

// A clip's display list in depth order, child clips nested; at most this
// many objects are described (a step tells how many it left out).
constexpr int32_t kMaxDescribedObjects = 4096;
InfoNode DescribeDisplayList(const VqMovieClip& clip);

// The mouse from a step on: window pixels of a window the stage's size.
struct MouseFrom {
    int step = 1;
    int32_t x = -1, y = -1;
    bool down = false;
};
// Parses "X,Y[,down]@STEP"; false when the text is not of that form.
bool ParseMouseFrom(const char* text, MouseFrom& out);
// The mouse in effect at a step: the last entry that starts at or before
// it, or outside and up before the first.
MouseFrom MouseAt(const std::vector<MouseFrom>& mouse, int step);

// Runs steps ticks of the player with a headless frame, describing the
// state after each. With a mouse schedule, each step also tells where the
// mouse was, whether a button handled it and which button is current.
InfoNode DescribeSteps(VqPlayer& player, int steps, const std::vector<MouseFrom>& mouse = {});
// One tick (step counts from 1) and what it left.
InfoNode DescribeStep(VqPlayer& player, VqHeadlessFrame& frame, int step,
                      const std::vector<MouseFrom>& mouse);
// Loads the stream into a looping player and describes steps steps; null
// error on success, else why the movie did not load.
InfoNode DescribePlayback(VqInStream& stream, int steps, const char*& error,
                          const std::vector<MouseFrom>& mouse = {});
// What the movie's scripts reported since the last step: the built-ins
// and actions they called that the engine lacks, and script errors.
void DescribeScriptReport(VqPlayer& player, InfoNode& out);
// Plays steps steps as PrintPlayback does and writes only what the
// movie's trace calls write, a line each. timeLimitMs 0: the default limit.
bool PrintTrace(VqInStream& stream, int steps, uint32_t timeLimitMs, FILE* out, const char*& error);
// The same, handing each trace line to sink.
bool PlayTraced(VqInStream& stream, int steps, uint32_t timeLimitMs, VqTraceSink& sink, const char*& error);
// What DescribePlayback describes, printed (as JSON or text) one step at a
// time, so memory stays that of one step however many are asked for.
bool PrintPlayback(VqInStream& stream, int steps, const std::vector<MouseFrom>& mouse, bool json,
                   FILE* out, const char*& error);
