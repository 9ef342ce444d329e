// Text drawn on both renderers: a real DefineFont3 movie, and text fields.
#include <gtest/gtest.h>

#include <string>

#include "tests/render/headless_scene.h"
#include "tests/render/raster_scene.h"
#include "tests/support/fixtures.h"

namespace {

// The box around every pixel that is far from white, or an empty box.
struct Ink {
    int32_t xMin = 1 << 30, yMin = 1 << 30, xMax = -1, yMax = -1;
    int64_t pixels = 0;
};

Ink InkOf(const RgbaImage& image) {
    Ink ink;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[0] + p[1] + p[2] > 3 * 200) continue;
            ink.xMin = std::min(ink.xMin, x), ink.xMax = std::max(ink.xMax, x);
            ink.yMin = std::min(ink.yMin, y), ink.yMax = std::max(ink.yMax, y);
            ++ink.pixels;
        }
    return ink;
}

}  // namespace

// The corpus's "hello world": a DefineFont3 font (glyphs in an em of 20480
// units) under a text of height 600 twips placed at (2019, 3245). Its ink
// lies in the text's own bounds, (10, 78) to (3710, 655) twips: 101 to 286
// pixels across and 166 to 195 down, filling them from top to bottom; the
// advances add up to 3307 twips, so the "!" ends within its own advance
// (10 pixels) of pixel 266. Glyphs drawn in a 1024-unit em would be 20
// times too large. Both renderers, in blue.
TEST(TextScenes, HelloWorldOfTheCorpusFillsItsTextBounds) {
    const std::string dir = CorpusDir("movies/hello-world");
    if (dir.empty()) GTEST_SKIP() << "corpus folder movies/hello-world is absent";
    const Bytes swf = ReadFileBytes(dir + "/main.swf");
    RgbaImage images[2];
    RasterScene raster;
    ASSERT_TRUE(raster.Open(swf, 400, 400));
    images[0] = raster.StepAndDraw();
    HeadlessScene gl;
    gl.smooth = true;
    if (gl.Open(swf, 400, 400)) images[1] = gl.StepAndDraw();
    for (int i = 0; i < 2; ++i) {
        const char* what = i == 0 ? "raster" : "gl";
        if (images[i].width == 0) continue;  // no GL context
        const Ink ink = InkOf(images[i]);
        EXPECT_NEAR(ink.xMin, 101, 2) << what;
        EXPECT_LE(ink.xMax, 266) << what;
        EXPECT_GE(ink.xMax, 256) << what;
        EXPECT_NEAR(ink.yMin, 166, 2) << what;
        EXPECT_NEAR(ink.yMax, 195, 2) << what;
        EXPECT_GT(ink.pixels, 800) << what;
        int64_t blue = 0;
        for (int32_t y = 160; y < 200; ++y)
            for (int32_t x = 95; x < 290; ++x) {
                const uint8_t* p = images[i].At(x, y);
                blue += p[0] < 30 && p[1] < 30 && p[2] > 225;
            }
        EXPECT_GT(blue, 200) << what;
    }
}
