// Small movies shared by tests, the fuzz seeds and the benchmarks.
#pragma once
#include <string>
#include <vector>

#include "tests/support/swf_writer.h"

// A handful of movies that reach every tag the loader reads.
std::vector<Bytes> FixtureMovies();
// A large movie: frames of placements, labels and action blocks.
Bytes LargeMovie(int frames, bool compressed, int placementsPerFrame = 8);
// DefineSprite tags nested the given number of levels deep, each sprite
// holding only the next one.
SwfTags NestedSprites(int levels);
// A timeline as text: its frame count, and each frame's label and records
// with every field read.
class VqMovie;
class VqSwfReader;
std::string TimelineText(const VqMovie& movie);
// How the reader's walk ended (its end, stop tag and dropped tags), then the
// timeline it read.
std::string WalkText(const VqSwfReader& reader, const VqMovie& movie);
// Path to the shared corpus folder, or empty when it is absent.
std::string CorpusDir(const std::string& sub);
// The whole movies of the shared corpus (its folders of .swf files made
// by authoring tools and other players' test suites), in path order; none
// when it is absent.
std::vector<std::string> CorpusMovies();
