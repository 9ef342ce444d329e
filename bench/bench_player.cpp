// Steps per second of the root timeline (frame applied, advance, actions run,
// changed region collected) for a generated movie whose placed objects all
// move every frame, a tenth of them sprites with moving children of their
// own, from 100 to 10,000 objects.
#include <benchmark/benchmark.h>

#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/swf_writer.h"

namespace {

constexpr int kFrames = 10;

Bytes MovingObjects(int objects) {
    SwfTags inner;
    for (int f = 0; f < kFrames; ++f) {
        for (int d = 1; d <= 3; ++d) inner.PlaceObject2(uint16_t(d), f == 0 ? 1 : -1, f * 40, d * 40, "", f > 0);
        inner.ShowFrame();
    }
    inner.End();
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 200, 200, 200, 30, 30);
    t.DefineSprite(2, kFrames, inner);
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < objects; ++i) {
            int id = f > 0 ? -1 : (i % 10 == 0 ? 2 : 1);
            t.PlaceObject2(uint16_t(i + 1), id, (i % 100) * 100 + f * 20, (i / 100) * 100, "", f > 0);
        }
        t.DoAction({0x06, 0x00});  // Play: one SetTarget and one record per frame
        t.ShowFrame();
    }
    t.End();
    SwfHeader h;
    h.frameCount = kFrames;
    return BuildSwf(h, t);
}

void BM_StepTimeline(benchmark::State& state) {
    const int objects = int(state.range(0));
    const Bytes file = MovingObjects(objects);
    VqPlayer player;
    player.loop = true;
    MemoryStream stream(file);
    VqSwfReader reader;
    if (!player.Init() || !reader.LoadMovie(stream, player)) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        player.StepTimeline();
        VqBounds total, changed;
        player.rootClip->displayList.CollectBounds(total, changed);
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetComplexityN(objects);
    state.counters["clips"] = double(player.liveClips);
}

}  // namespace

BENCHMARK(BM_StepTimeline)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
