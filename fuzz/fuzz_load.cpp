// Feeds arbitrary bytes through the movie loader. Later subsystems add their
// stages here (ticks, a headless frame) so the fuzzer reaches every reader.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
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
    for (int step = 0; step < 4; ++step) {
        player.StepTimeline();
        clock.Advance(100);
        VqBounds total, changed;
        player.rootClip->displayList.CollectBounds(total, changed);
    }
    player.rootClip->GotoFrame(1);
    player.rootClip->Seek(player.FrameCount());
    player.StepTimeline();
    return 0;
}
