// Feeds arbitrary bytes through the movie loader. Later subsystems add their
// stages here (ticks, a headless frame) so the fuzzer reaches every reader.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "player/headless_frame.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Loaded into a player and played a few steps: frames applied, clips
    // nested, actions run, then a goto and a seek as the host does them.
    MemoryStream stream(data, size);
    VqManualClock clock(1000);
    VqPlayer player(&clock);
    VqSwfReader reader;
    player.loop = true;
    if (!player.Init() || !reader.LoadMovie(stream, player)) return 0;
    // The mouse crosses the stage pressed and released, so buttons are hit,
    // pressed, dragged off and released; one tick does not render.
    VqHeadlessFrame frame(player);
    const int32_t w = int32_t((int64_t(player.frameRect.xMax) - player.frameRect.xMin) / 20);
    const int32_t h = int32_t((int64_t(player.frameRect.yMax) - player.frameRect.yMin) / 20);
    for (int step = 0; step < 4; ++step) {
        player.Tick(&frame, w * (step + 1) / 5, h / 2, step == 1 || step == 2, step != 2);
        clock.Advance(100);
        VqBounds total, changed;
        player.rootClip->displayList.CollectBounds(total, changed);
    }
    player.rootClip->GotoFrame(1);
    player.rootClip->Seek(player.FrameCount());
    player.Tick(&frame, -1, -1, false, true);
    return 0;
}
