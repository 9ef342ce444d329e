// Describes playback for swfinfo --play: the root timeline stepped the way
// the player steps it, with the display list after every step.
#pragma once
#include "tools/info/info_tree.h"

class VqInStream;
class VqMovieClip;
class VqPlayer;

// A clip's display list in depth order, child clips nested.
InfoNode DescribeDisplayList(const VqMovieClip& clip);
// Runs steps steps of the root timeline, describing the state after each.
InfoNode DescribeSteps(VqPlayer& player, int steps);
// Loads the stream into a looping player and describes steps steps; null
// error on success, else why the movie did not load.
InfoNode DescribePlayback(VqInStream& stream, int steps, const char*& error);
