// Scripts as the player runs them: frames' blocks on their clips, paths to
// the root, an endless frame stopped by the time limit while the timeline
// plays on.
#include <gtest/gtest.h>

#include <string>

#include "player/headless_frame.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "player/script_host.h"
#include "swf/reader.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/memory_stream.h"

namespace {

class Lines : public VqTraceSink {
public:
    void TraceLine(const char* text, int32_t length) override { out.append(text, size_t(length)).push_back('\n'); }
    std::string out;
};

}  // namespace

TEST(PlayerScripts, FramesRunTheirScriptsAndAnEndlessFrameIsStopped) {
    const Bytes movie = ScriptsMovie();
    MemoryStream stream(movie);
    VqManualClock clock(0);
    VqPlayer player(&clock);
    VqSteppingClock scriptClock;
    VqScriptSettings settings;
    settings.timeLimitMs = 100;
    player.scripts.clock = &scriptClock;
    player.scripts.Configure(settings);
    Lines lines;
    player.scripts.traceSink = &lines;
    player.loop = true;
    VqSwfReader reader;
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(reader.LoadMovie(stream, player));
    VqHeadlessFrame frame(player);
    for (int i = 0; i < 5; ++i) player.Tick(&frame, -1, -1, false, true);
    // sum(100) in registers; o's own names (an object literal makes its last
    // pair first), then its prototype's;
    // the catch, the finally, the with; the root's variable by both paths.
    EXPECT_EQ(lines.out, "5050\nk\nm\np\nthrown\n1\nx\nab\nframe 2\n");
    ASSERT_NE(player.scripts.Machine(), nullptr);
    EXPECT_TRUE(player.scripts.Machine()->ScriptsOff());
    EXPECT_EQ(player.CurrentFrame(), 2);  // the timeline went on after the stopped frame
}
