// A seek from the position slider: the root clip rebuilds its display list
// from frame 0 up to the target without running actions. Measured on a
// long, placement-heavy movie: 10,000 frames, each moving 30 of 200 placed
// objects, replacing 2 of them and carrying a DoAction that a seek skips.
#include <benchmark/benchmark.h>

#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/swf_writer.h"

namespace {

constexpr int kFrames = 10000;
constexpr int kObjects = 200;

Bytes LongMovie() {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 200, 200, 200, 30, 30);
    t.DefineRectShape(2, 0, 0, 100, 300, 30, 200, 30);
    for (int d = 1; d <= kObjects; ++d) t.PlaceObject2(uint16_t(d), 1, d * 40, d * 20);
    t.ShowFrame();
    for (int f = 1; f < kFrames; ++f) {
        for (int i = 0; i < 30; ++i) {
            int depth = 1 + (f * 7 + i * 13) % kObjects;
            t.PlaceObject2(uint16_t(depth), -1, (f + i) % 8000, (f * 3 + i) % 6000, "", true);
        }
        for (int i = 0; i < 2; ++i) {
            int depth = 1 + (f * 11 + i * 97) % kObjects;
            t.RemoveObject2(uint16_t(depth));
            t.PlaceObject2(uint16_t(depth), 1 + (f + i) % 2, f % 8000, i * 100);
        }
        t.DoAction({0x06, 0x00});  // Play
        t.ShowFrame();
    }
    t.End();
    SwfHeader h;
    h.frameCount = kFrames;
    return BuildSwf(h, t);
}

struct Loaded {
    Loaded() : file(LongMovie()) {
        MemoryStream stream(file);
        VqSwfReader reader;
        ok = player.Init() && reader.LoadMovie(stream, player) && player.FrameCount() == kFrames;
    }
    Bytes file;
    VqPlayer player;
    bool ok = false;
};

Loaded& Movie() {
    static Loaded* movie = new Loaded;
    return *movie;
}

// The slider dragged from the start to the last frame and back: the far
// seek replays every frame's records, the way back only clears the list.
void BM_SeekToEndAndBack(benchmark::State& state) {
    Loaded& movie = Movie();
    if (!movie.ok) {
        state.SkipWithError("load failed");
        return;
    }
    VqMovieClip& root = *movie.player.rootClip;
    root.SetPlaying(false);
    for (auto _ : state) {
        root.Seek(kFrames - 1);
        benchmark::DoNotOptimize(root.displayList.SlotCount());
        root.Seek(0);
    }
    state.counters["frames"] = kFrames;
}

// One step of a drag in the middle of the movie: the position moves on by
// a few frames, which applies only those frames.
void BM_SeekForwardByADragStep(benchmark::State& state) {
    Loaded& movie = Movie();
    if (!movie.ok) {
        state.SkipWithError("load failed");
        return;
    }
    VqMovieClip& root = *movie.player.rootClip;
    root.SetPlaying(false);
    root.Seek(kFrames / 2);
    uint32_t at = kFrames / 2;
    for (auto _ : state) {
        at = at + 28 < kFrames ? at + 28 : kFrames / 2;
        root.Seek(at);
    }
}

// The same drag step backwards: the list is rebuilt from frame 0.
void BM_SeekBackByADragStep(benchmark::State& state) {
    Loaded& movie = Movie();
    if (!movie.ok) {
        state.SkipWithError("load failed");
        return;
    }
    VqMovieClip& root = *movie.player.rootClip;
    root.SetPlaying(false);
    root.Seek(kFrames - 1);
    uint32_t at = kFrames - 1;
    for (auto _ : state) {
        at = at > kFrames / 2 + 28 ? at - 28 : kFrames - 1;
        root.Seek(at);
    }
}

}  // namespace

BENCHMARK(BM_SeekToEndAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekForwardByADragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekBackByADragStep)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
