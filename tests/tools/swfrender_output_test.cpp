// Runs swfrender as a user would: the PNG it writes for a movie made by
// ffmpeg, frame ranges, sizes, the benchmark and the one-line failures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/png.h"
#include "tests/support/shape_writer.h"
#include "tests/support/swf_writer.h"

namespace {

// What one run of the tool left behind: its exit status, or -1 when it did not exit by itself, and
// the start of its standard error.
struct Outcome {
    int status = -1;
    std::string err;
};

// The process id in the name keeps test processes that run at the same time from sharing files;
// within one process the same name gives the same path.
std::string Temp(const std::string& name) { return testing::TempDir() + std::to_string(getpid()) + "_" + name; }

// The arguments go through the shell as they stand, so paths in them must need no quoting. Only
// standard error is caught; each run overwrites the file of the run before.
Outcome SwfRenderRun(const std::string& args) {
    const std::string errFile = Temp("swfrender_stderr.txt");
    const std::string cmd = std::string(PELLIX_BINARY_DIR) + "/tools/swfrender " + args + " 2>" + errFile;
    Outcome r;
    const int raw = std::system(cmd.c_str());
    // A tool ended by a signal gives -1, which matches none of the statuses the tests expect.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (FILE* f = std::fopen(errFile.c_str(), "r")) {
        char buffer[4096];
        // At most 4096 bytes are kept, enough for the short messages looked for here.
        r.err.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    return r;
}

// Lets a test skip on a machine that cannot give a GL context, while other failures with status 1
// still count.
bool NoContext(const Outcome& r) { return r.status == 1 && r.err.find("no GL context") != std::string::npos; }

TEST(SwfRenderOutput, TheFfmpegMovieGivesAPngOfTheStageSize) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string movie = Temp("swfrender_ffmpeg.swf");
    // One second at 10 frames a second makes ten frames, so frame 3 exists.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 1 -f swf " + movie).c_str()), 0);
    const std::string png = Temp("swfrender_ffmpeg.png");
    const Outcome r = SwfRenderRun(movie + " --frame 3 -o " + png);
    if (NoContext(r)) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(png, image, &error)) << error;
    EXPECT_EQ(image.width, 160);
    EXPECT_EQ(image.height, 120);
}

// A frame large enough to be packed in strips on several threads: our
// reader and ffmpeg's decoder both read back every pixel as written.
TEST(SwfRenderOutput, ALargePngPackedInStripsReadsBackExactly) {
    RgbaImage image;
    image.width = 900, image.height = 700;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
    // Noisy rows, each repeated three times: the packer matches a row with
    // the one above, across the edges of strips too.
    const size_t stride = size_t(image.width) * 4;
    uint32_t noise = 1;
    // Row 0 is noise, so the copy from the row above never reaches before the buffer. Rows 1 and 2
    // repeat row 0, row 3 is new noise, and so on.
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* row = &image.pixels[size_t(y) * stride];
        if (y % 3 != 0) {
            std::copy(row - stride, row, row);
            continue;
        }
        for (size_t i = 0; i < stride; ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after a few
            // steps. The fixed seed gives the same picture on each run.
            row[i] = uint8_t(noise >> 24);
        }
    }
    const std::string png = Temp("strips.png"), raw = Temp("strips.rgba");
    ASSERT_TRUE(WritePng(png, image));
    RgbaImage back;
    std::string error;
    ASSERT_TRUE(ReadPng(png, back, &error)) << error;
    EXPECT_TRUE(back.width == image.width && back.height == image.height && back.pixels == image.pixels);
    // Skipping only here means our own reader has been checked even without ffmpeg.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + png + " -f rawvideo -pix_fmt rgba " + raw).c_str()), 0);
    // One byte more than the picture needs: output that is too long then fills it and differs in
    // size, just as output that is too short does after the resize.
    std::vector<uint8_t> decoded(image.pixels.size() + 1);
    FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    decoded.resize(std::fread(decoded.data(), 1, decoded.size(), f));
    std::fclose(f);
    EXPECT_TRUE(decoded == image.pixels);
}

TEST(SwfRenderOutput, RangesSizesTheBenchmarkAndFailures) {
    SwfTags t;
    t.SetBackgroundColor(10, 20, 30);
    t.DefineRectShape(1, 0, 0, 400, 400, 200, 30, 30);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame();
    t.PlaceObject2(1, -1, 200, 0, "", true);
    t.ShowFrame().End();
    SwfHeader h;
    // In twips, 20 to a pixel: a stage of 40 by 30 pixels. The 80x30 asked for below has other
    // proportions, and the files must still have exactly that size.
    h.xMax = 800, h.yMax = 600, h.frameCount = 2;
    const std::string movie = Temp("swfrender_small.swf");
    ASSERT_TRUE(WriteFile(movie, BuildSwf(h, t)));
    const std::string dir = Temp("swfrender_frames");
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);

    Outcome r = SwfRenderRun(movie + " --frames 1-2 --out-dir " + dir + " --size 80x30");
    // The runs after this one rely on the context found here and do not test for it again.
    if (NoContext(r)) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"/frame00001.png", "/frame00002.png"}) {
        RgbaImage image;
        ASSERT_TRUE(ReadPng(dir + name, image)) << name;
        EXPECT_EQ(image.width, 80);
        EXPECT_EQ(image.height, 30);
        EXPECT_EQ(image.At(79, 29)[2], 30) << "background";
    }

    EXPECT_EQ(SwfRenderRun(movie + " --bench --frames 1-2").status, 0);

    r = SwfRenderRun(Temp("no_such_movie.swf") + " -o " + dir + "/x.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("swfrender: cannot load"), 0u) << r.err;
    // The first newline is also the last character, so the message is a single line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;

    const std::string garbage = Temp("swfrender_garbage.swf");
    // A valid signature and version, but the data ends inside the eight-byte file header.
    ASSERT_TRUE(WriteFile(garbage, Bytes{'F', 'W', 'S', 6, 1, 2}));
    r = SwfRenderRun(garbage + " -o " + dir + "/x.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;

    // Wrong usage gives status 2, apart from the 1 of a run that failed.
    EXPECT_EQ(SwfRenderRun(movie).status, 2) << "no output named";
}

}  // namespace

namespace {

// The raster renderer draws with no GL context at all (with no EGL vendor
// left to give one) and smooths a slanted edge; the GL one is chosen by
// name, and an unknown name is a usage error.
TEST(SwfRenderOutput, TheRendererIsChosenByName) {
    SwfTags t;
    t.SetBackgroundColor(255, 255, 255);
    SwfShape triangle;
    triangle.fills = {SwfFill::Solid(0, 0, 0)};
    // Black below the diagonal of an 80 by 60 pixel stage, white above it.
    triangle.Polygon({{0, 0}, {1600, 1200}, {0, 1200}}, 0, 1);
    AddDefineShape(t, 1, 1, 0, 1600, 0, 1200, triangle);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame().End();
    SwfHeader h;
    h.xMax = 1600, h.yMax = 1200;
    const std::string movie = Temp("swfrender_renderer.swf");
    ASSERT_TRUE(WriteFile(movie, BuildSwf(h, t)));
    const std::string png = Temp("swfrender_raster.png");
    const std::string noGL = "env __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json " + std::string(PELLIX_BINARY_DIR) +
                             "/tools/swfrender " + movie;
    ASSERT_EQ(std::system((noGL + " --renderer raster -o " + png).c_str()), 0);
    // Written under another name, so the raster picture read next cannot be touched by this run.
    EXPECT_NE(std::system((noGL + " --renderer gl -o " + png + ".gl 2>/dev/null").c_str()), 0)
        << "the GL renderer had a context after all";
    RgbaImage image;
    ASSERT_TRUE(ReadPng(png, image));
    int greys = 0;  // pixels the slanted edge covers in part
    // Row 30 meets the diagonal at x = 30 * 80 / 60 = 40, so pixels near there are partly covered.
    // Without smoothing each would be 0 or 255.
    for (int32_t x = 0; x < image.width; ++x) {
        const uint8_t v = image.At(x, 30)[0];
        greys += v > 0 && v < 255;
    }
    EXPECT_GT(greys, 0) << "the edge is smoothed";

    const Outcome gl = SwfRenderRun(movie + " --renderer gl -o " + Temp("swfrender_gl.png"));
    // With the usual environment either outcome is right, since the machine may have no GL.
    EXPECT_TRUE(gl.status == 0 || NoContext(gl)) << gl.err;
    EXPECT_EQ(SwfRenderRun(movie + " --renderer vector -o " + png).status, 2);
}

}  // namespace
