// The raster backend: fills, strokes, gradients, bitmaps, colour
// transforms, masks and partial redraw, drawn with no GL context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/render/headless_scene.h"
#include "tests/render/raster_scene.h"
#include "tests/support/shape_writer.h"

namespace {

// A movie of w by h pixels on a white stage with the given tags.
Bytes Movie(int32_t w, int32_t h, const SwfTags& body, uint16_t frames = 1) {
    SwfTags tags;
    tags.SetBackgroundColor(255, 255, 255);
    tags.Raw(body.Data());
    SwfHeader header;
    header.xMax = w * 20;
    header.yMax = h * 20;
    header.frameCount = frames;
    return BuildSwf(header, tags);
}

TEST(RasterDraw, SolidSquareWithAntiAliasedEdges) {
    SwfTags body;
    SwfShape s;
    s.fills = {SwfFill::Solid(200, 0, 0)};
    // 10.5 .. 30.5 pixels: the square's edges fall in the middle of pixels.
    s.Polygon({{210, 210}, {610, 210}, {610, 610}, {210, 610}}, 0, 1);
    AddDefineShape(body, 1, 1, 210, 610, 210, 610, s);
    body.PlaceObject2(1, 1, 0, 0);
    body.ShowFrame();
    RasterScene r;
    ASSERT_TRUE(r.Open(Movie(40, 40, body), 40, 40));
    const RgbaImage image = r.StepAndDraw();
    ExpectPixel(image, 20, 20, {200, 0, 0}, "inside");
    ExpectPixel(image, 5, 5, {255, 255, 255}, "outside");
    // Half covered: half way between red and white.
    ExpectNear(image, 10, 20, {228, 128, 128}, 3, "left edge");
    ExpectNear(image, 30, 20, {228, 128, 128}, 3, "right edge");
    EXPECT_TRUE(r.draw->stats.drew);
    EXPECT_FALSE(r.draw->stats.partial);
}

}  // namespace
