// Runs swfrender with a mouse schedule as a user would: the lines it
// prints per tick and the button states in the frames it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/button_movie.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/png.h"
#include "tests/support/swf_writer.h"

namespace {

namespace bm = button_movie;

// The status stays -1 when the command could not be started or did not exit normally, a value that
// no test here expects.
struct RenderRun {
    int status = -1;
    std::string out, err;
};

// The shell splits args, so one string can carry several options. popen hands back a single
// stream, so standard output comes through the pipe and standard error goes to a file, named by
// process number so that parallel test runs do not share it.
RenderRun SwfRender(const std::string& args) {
    const std::string errFile = testing::TempDir() + "swfrender_stderr_" + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string(PELLIX_BINARY_DIR) + "/tools/swfrender " + args + " 2>" + errFile;
    RenderRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    const Bytes e = ReadFileBytes(errFile);
    r.err.assign(e.begin(), e.end());
    return r;
}

// Compares red, green and blue and leaves alpha out. The size check keeps At from reading past the
// picture; a failed ASSERT leaves just this helper, and the calling test goes on.
void ExpectColour(const RgbaImage& image, int32_t x, int32_t y, const uint8_t rgb[3], const std::string& what) {
    ASSERT_TRUE(x < image.width && y < image.height) << what;
    const uint8_t* p = image.At(x, y);
    EXPECT_TRUE(p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2])
        << what << " at " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

}  // namespace

TEST(SwfRenderMouse, ButtonStatesAndActionsFollowTheSchedule) {
    const std::string base = testing::TempDir() + std::to_string(getpid()) + "_mouse";
    const std::string movie = base + ".swf";
    const std::string dir = base + "_frames";
    WriteFile(movie, bm::Build());
    std::filesystem::create_directories(dir);
    // The pointer rests over the button at tick 2, is pressed at tick 4 and is up again at another
    // point at tick 6. An entry without "down" means the button is up.
    const RenderRun r = SwfRender(movie + " --frames 1-7 --out-dir " + dir +
                                  " --mouse 30,20@2 --mouse 30,20,down@4 --mouse 45,35@6");
    // A machine that cannot give a GL context skips the test; any other failure is caught by the
    // status check that follows.
    if (r.status == 1 && r.err.find("no GL context") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    // Before its first entry the mouse is at -1,-1. A position holds until the next entry, and
    // only the ticks that have an entry, 2, 4 and 6, count as handled.
    EXPECT_EQ(r.out,
              "step 1: mouse -1,-1 up, not handled, no button\n"
              "step 2: mouse 30,20 up, handled, button 10 state 1\n"
              "step 3: mouse 30,20 up, not handled, button 10 state 1\n"
              "step 4: mouse 30,20 down, handled, button 10 state 2\n"
              "step 5: mouse 30,20 down, not handled, button 10 state 2\n"
              "step 6: mouse 45,35 up, handled, button 10 state 1\n"
              "step 7: mouse 45,35 up, not handled, button 10 state 1\n");
    // A tick draws before it switches the state, so each state shows from
    // the tick after the one that fired it.
    struct Shown {
        // The press at tick 4 makes frame 5 the first in the down colour, and the release at tick
        // 6 shows in frame 7, together with the marker.
        int frame;
        const uint8_t* colour;
        bool marker;
    } shown[] = {{1, bm::kUp, false}, {2, bm::kUp, false},   {3, bm::kOver, false}, {5, bm::kDown, false},
                 {6, bm::kDown, false}, {7, bm::kOver, true}};
    for (const Shown& s : shown) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%05d.png", s.frame);
        RgbaImage image;
        std::string error;
        ASSERT_TRUE(ReadPng(dir + name, image, &error)) << name << ": " << error;
        ExpectColour(image, 30, 20, s.colour, name);
        ExpectColour(image, 5, 55, s.marker ? bm::kMarker : bm::kBackground, std::string(name) + ", marker");
    }

    // One frame late in the schedule: the ticks before it are drawn too, so
    // the press it shows was seen.
    const std::string one = base + "_one.png";
    // The press at tick 3 shows from frame 4 on, so frame 5 has the down colour.
    const RenderRun single = SwfRender(movie + " -o " + one + " --frame 5 --mouse 30,20@1 --mouse 30,20,down@3");
    ASSERT_EQ(single.status, 0) << single.err;
    RgbaImage image;
    ASSERT_TRUE(ReadPng(one, image));
    ExpectColour(image, 30, 20, bm::kDown, "the fifth frame");
    std::filesystem::remove_all(dir);
    std::filesystem::remove(one);
    std::filesystem::remove(movie);
}

TEST(SwfRenderMouse, MalformedSchedulesAreUsageErrors) {
    // In turn: no tick, one coordinate, an unknown word, tick 0 where ticks count from 1, a
    // coordinate that is no number, and text after the tick. The movie does not exist either, so
    // status 2 means the schedule was refused first.
    for (const char* bad : {"30,20", "30@2", "30,20,up@2", "30,20@0", "x,20@1", "30,20@2junk"}) {
        const RenderRun r = SwfRender(std::string("no-such.swf -o x.png --mouse ") + bad);
        EXPECT_EQ(r.status, 2) << bad;
    }
    // This schedule is well formed; it is the pairing with --bench that is refused.
    EXPECT_EQ(SwfRender("no-such.swf --bench --mouse 1,1@1").status, 2);
}

TEST(SwfRender, StagesBeyond4096PixelsNeedAnExplicitSize) {
    const std::string dir = testing::TempDir() + std::to_string(getpid()) + "_stage";
    // Another process of the same number may have left its folder behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string wide = dir + "/wide.swf", fits = dir + "/fits.swf", png = dir + "/out.png";
    // Only the width breaks the limit here, as one side is enough.
    ASSERT_TRUE(WriteFile(wide, StageMovie(8192, 300)));
    ASSERT_TRUE(WriteFile(fits, StageMovie(4096, 2)));
    RenderRun refused = SwfRender(wide + " -o " + png);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "swfrender: cannot draw " + wide +
                  ": the stage is 8192 by 300 pixels, more than 4096 on a side; --size WxH draws it at another size\n");
    EXPECT_FALSE(std::filesystem::exists(png));
    RenderRun sized = SwfRender(wide + " --size 400x15 -o " + png);
    ASSERT_EQ(sized.status, 0) << sized.err;
    RgbaImage image;
    ASSERT_TRUE(ReadPng(png, image));
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 15);
    // Exactly 4096 still draws. The run writes over the 400 pixel picture, so a stale file would
    // fail the width check.
    RenderRun edge = SwfRender(fits + " -o " + png);
    ASSERT_EQ(edge.status, 0) << edge.err;
    ASSERT_TRUE(ReadPng(png, image));
    EXPECT_EQ(image.width, 4096);
}
