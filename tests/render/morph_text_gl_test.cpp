// Morph shapes and static text drawn headless through the OpenGL backend:
// morphs against shapes drawn directly at the interpolated coordinates,
// text against golden images, and the reference player's morph screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "tests/render/headless_scene.h"
#include "swf/reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/font_writer.h"
#include "tests/support/memory_stream.h"
#include "tests/support/png.h"

namespace {

// Each test writes a small movie into memory tag by tag, opens it in a headless scene, draws a
// frame and judges the pixels; the screenshot test reads its movies from disk instead. Definitions
// go into the tag list before the placements that use their ids, and Movie comes last, because it
// closes the list. Geometry is in twips, 20 to the pixel, until an image is probed. The morph
// comparison draws two movies through the same backend, so it needs no stored picture.
constexpr int32_t kW = 120, kH = 90;  // pixels

struct Rendered : HeadlessScene {
    bool Open(const Bytes& swf, int32_t w = kW, int32_t h = kH) { return HeadlessScene::Open(swf, w, h); }
};

Bytes Movie(SwfTags& tags, int32_t w = kW, int32_t h = kH) {
    // Appends to the caller's list, so a tag list goes through here once, after its last
    // placement.
    tags.ShowFrame().End();
    SwfHeader header;
    header.xMax = w * 20;
    header.yMax = h * 20;
    return BuildSwf(header, tags);
}

// Writes a PlaceObject2 tag. A negative ratio leaves the ratio field and its flag out, as for a
// plain shape, while 0 is still written. The fields must follow in the order depth, id, matrix,
// ratio.
void Place(SwfTags& t, uint16_t depth, uint16_t id, int ratio, int32_t tx = 0, int32_t ty = 0) {
    SwfBits b;
    b.U8(uint8_t(0x02 | 0x04 | (ratio >= 0 ? 0x10 : 0)));
    b.U16(depth);
    b.U16(id);
    b.Translate(tx, ty);
    if (ratio >= 0) b.U16(uint16_t(ratio));
    t.Tag(26, b.Data());
}

// A quadrilateral (twips, absolute corners) with a curved top edge.
struct Quad {
    int32_t p[4][2];
    int32_t control[2];  // of the edge from corner 0 to corner 1
};

// The end edges of a morph take their styles from the start edges, so they are built with styled
// false and only move the pen. Both outlines must have the same edges in the same order to pair
// up.
SwfShape QuadEdges(const Quad& q, bool styled) {
    SwfShape s;
    if (styled) {
        s.Change({true, q.p[0][0], q.p[0][1], -1, 1, -1});
    } else {
        s.MoveTo(q.p[0][0], q.p[0][1]);
    }
    // Curve takes the control relative to the pen, then the end relative to the control: corners
    // (200, 200) and (1000, 300) with control (600, 100) give (400, -100) and (400, 200).
    s.Curve(q.control[0] - q.p[0][0], q.control[1] - q.p[0][1], q.p[1][0] - q.control[0], q.p[1][1] - q.control[1]);
    for (int i = 1; i < 4; ++i) {
        const int* a = q.p[i];
        // The remainder wraps the last side from corner 3 back to corner 0, closing the outline.
        const int* b = q.p[(i + 1) % 4];
        s.Line(b[0] - a[0], b[1] - a[1]);
    }
    return s;
}

// The expected value of a morphed coordinate or colour channel. The ratio is rounded to float
// before the blend, and the result is cut toward zero: 255 to 0 at ratio 32768 gives 127.498, so
// 127. Ratios 0 and 65535 return a and b exactly.
int32_t Lerp(int32_t a, int32_t b, uint16_t ratio) {
    const double t = float(double(ratio) / 65535.0);
    return int32_t(double(a) * (1 - t) + double(b) * t);
}

}  // namespace

TEST(MorphGL, RatiosDrawLikeShapesAtTheInterpolatedCoordinates) {
    // The curved top bulges upward at the start and sags into the figure at the end, so its
    // control point crosses the edge on the way.
    const Quad start{{{200, 200}, {1000, 300}, {900, 1200}, {300, 1000}}, {600, 100}};
    const Quad end{{{1400, 300}, {2200, 200}, {2300, 1600}, {1200, 1500}}, {1800, 900}};
    const SwfFill red = SwfFill::Solid(255, 0, 0), blue = SwfFill::Solid(0, 0, 255);
    for (uint16_t ratio : {0, 32768, 65535}) {
        SCOPED_TRACE(ratio);
        SwfMorph m;
        m.fills = {{red, blue}};
        m.startEdges = QuadEdges(start, true);
        m.endEdges = QuadEdges(end, false);
        SwfTags morph;
        morph.Tag(46, DefineMorphShapeBody(m), true);
        Place(morph, 1, 1, ratio);
        Quad at;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 2; ++k) at.p[i][k] = Lerp(start.p[i][k], end.p[i][k], ratio);
        for (int k = 0; k < 2; ++k) at.control[k] = Lerp(start.control[k], end.control[k], ratio);
        SwfShape s = QuadEdges(at, true);
        s.fills = {SwfFill::Solid(uint8_t(Lerp(255, 0, ratio)), 0, uint8_t(Lerp(0, 255, ratio)))};
        SwfTags shape;
        AddDefineShape(shape, 1, 3, 0, kW * 20, 0, kH * 20, s);
        Place(shape, 1, 1, -1);
        Rendered a, b;
        OPEN_OR_SKIP(a, Movie(morph));
        OPEN_OR_SKIP(b, Movie(shape));
        const RgbaImage morphImage = a.StepAndDraw();
        const RgbaImage shapeImage = b.StepAndDraw();
        // A tolerance of 0 counts every pixel that differs at all, edges included, so a rounding
        // difference that moves an edge across a pixel shows up.
        const ImageDifference d = CompareImages(morphImage, shapeImage, 0);
        ASSERT_TRUE(d.sameSize);
        EXPECT_EQ(d.pixelsOutside, 0) << "by up to " << d.maxChannel;
        // The fill is the interpolated colour, inside the quadrilateral.
        const int32_t cx = (at.p[0][0] + at.p[2][0]) / 40, cy = (at.p[0][1] + at.p[2][1]) / 40;
        // Dividing by 40 halves the sum of two opposite corners and turns twips into pixels: at
        // ratio 0 this probes (27, 35).
        const uint8_t* p = morphImage.At(cx, cy);
        EXPECT_EQ(p[0], Lerp(255, 0, ratio));
        EXPECT_EQ(p[2], Lerp(0, 255, ratio));
    }
}

TEST(MorphGL, EachInstanceDrawsTheGradientOfItsOwnRatio) {
    // A square whose gradient turns from red to blue, placed three times.
    SwfMorph m;
    // Both stops of each gradient have the same colour, so a square is flat and the probe's place
    // within it does not matter.
    m.fills = {{SwfFill::Gradient(0x10, {{0, 255, 0, 0, 255}, {255, 255, 0, 0, 255}}),
                SwfFill::Gradient(0x10, {{0, 0, 0, 255, 255}, {255, 0, 0, 255, 255}})}};
    m.startEdges.Change({true, 0, 0, -1, 1, -1}).Line(600, 0).Line(0, 600).Line(-600, 0).Line(0, -600);
    // The end outline equals the start one, so only the colour depends on the ratio.
    m.endEdges.MoveTo(0, 0).Line(600, 0).Line(0, 600).Line(-600, 0).Line(0, -600);
    SwfTags t;
    t.Tag(46, DefineMorphShapeBody(m), true);
    // One character at three depths: a gradient kept per character instead of per instance would
    // give the squares the same colour. They are 30 pixels wide and start at x 10, 50 and 90, so
    // the probes at 25, 65 and 105 hit their centres.
    Place(t, 1, 1, 0, 200, 200);
    Place(t, 2, 1, 32768, 1000, 200);
    Place(t, 3, 1, 65535, 1800, 200);
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    const RgbaImage image = r.StepAndDraw();
    struct Probe {
        int x;
        uint8_t red, blue;
    } probes[] = {{25, 255, 0}, {65, 127, 127}, {105, 0, 255}};
    for (const Probe& p : probes) {
        const uint8_t* px = image.At(p.x, 25);
        EXPECT_NEAR(px[0], p.red, 2) << "at " << p.x;
        EXPECT_EQ(px[1], 0) << "at " << p.x;
        EXPECT_NEAR(px[2], p.blue, 2) << "at " << p.x;
    }
}

// ---- static text ----

// Glyphs in the 1024-unit em square, y down from the baseline: a block, a
// triangle and an L.
std::vector<Bytes> TestGlyphs() {
    // The order of the returned list sets the glyph indices that the text records use: 0 block, 1
    // triangle, 2 L.
    SwfShape block, triangle, ell;
    block.Change({true, 0, -700, -1, 1, -1}).Line(600, 0).Line(0, 700).Line(-600, 0).Line(0, -700);
    triangle.Change({true, 0, 0, -1, 1, -1}).Line(350, -700).Line(350, 700).Line(-700, 0);
    ell.Change({true, 0, -700, -1, 1, -1}).Line(200, 0).Line(0, 500).Line(400, 0).Line(0, 200).Line(-600, 0).Line(0, -700);
    return {GlyphRecords(block), GlyphRecords(triangle), GlyphRecords(ell)};
}

SwfTags TextScene(bool rotated) {
    SwfTags t;
    t.SetBackgroundColor(0xF0, 0xF0, 0xE0);
    t.Tag(10, DefineFontBody(1, TestGlyphs()));
    SwfText text;
    text.id = 2;
    text.xMin = 0, text.xMax = 2000, text.yMin = -600, text.yMax = 400;
    SwfTextRecord big;
    big.fontId = 1, big.height = 480, big.hasColor = true, big.r = 200, big.g = 30, big.b = 30;
    big.hasX = true, big.x = 0, big.hasY = true, big.y = 0;
    // Pairs of glyph index and advance in twips. The advances add up to 1480, which is where the
    // next record's pen starts.
    big.glyphs = {{0, 360}, {1, 400}, {2, 360}, {0, 360}};
    // Sets no x, so it tests that the pen carries over from the record before. Its baseline is 300
    // twips below the first one's.
    SwfTextRecord small;
    small.fontId = 1, small.height = 240, small.hasColor = true, small.r = 20, small.g = 60, small.b = 200;
    small.hasY = true, small.y = 300;
    small.glyphs = {{2, 180}, {1, 200}, {0, 180}};
    text.records = {big, small};
    t.Tag(33, DefineTextBody(text, true));
    // Written by hand because Place can only translate.
    SwfBits b;
    b.U8(0x02 | 0x04);
    b.U16(1);
    b.U16(2);
    // The scale and skew terms are 16.16 fixed point: 56756 / 65536 is 0.866 and 32768 / 65536 is
    // 0.5, the cosine and sine of the angle.
    if (rotated) {
        // A quarter turn's half: 30 degrees.
        b.Matrix(true, 56756, 56756, true, 32768, -32768, 500, 700);
    } else {
        b.Translate(200, 900);
    }
    t.Tag(26, b.Data());
    return t;
}


TEST(TextGL, TwoSizesAndColours) {
    SwfTags t = TextScene(false);
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    const RgbaImage image = r.StepAndDraw();
    ExpectGolden(image, "text_two_sizes");
    // The first big block spans 10 to 24 pixels across, 10 to 45 down
    // (480 / 1024 of 600 by 700 units, at (200, 900) twips).
    const uint8_t* p = image.At(16, 40);
    // Exact colours at points inside a glyph hold whatever the golden image contains.
    EXPECT_TRUE(p[0] == 200 && p[1] == 30 && p[2] == 30) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    // The second record moves only down: its small L starts where the pen
    // stopped, 1480 twips on, at x 84 pixels.
    p = image.At(85, 58);
    EXPECT_TRUE(p[0] == 20 && p[1] == 60 && p[2] == 200) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

TEST(TextGL, UnderARotatedMatrix) {
    SwfTags t = TextScene(true);
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    ExpectGolden(r.StepAndDraw(), "text_rotated");
}

TEST(MorphGL, ReferenceScreenshotsOfMorphMovies) {
    const std::string dir = CorpusDir("swfdec-image");
    if (dir.empty()) GTEST_SKIP() << "corpus folder swfdec-image is absent";
    for (const char* name : {"morph-end-4", "morph-end-5", "morph-end-6", "morph-end-7"}) {
        SCOPED_TRACE(name);
        RgbaImage reference;
        std::string error;
        // Read before the movie is opened, because the scene takes its size from the reference
        // picture.
        ASSERT_TRUE(ReadPng(dir + "/" + name + ".swf.png", reference, &error)) << error;
        Rendered r;
        OPEN_OR_SKIP(r, ReadFileBytes(dir + "/" + name + ".swf"), reference.width, reference.height);
        const ImageDifference d = CompareImages(r.StepAndDraw(10), reference, 24);
        ASSERT_TRUE(d.sameSize);
        // Aliased edges against the reference's smoothed ones.
        EXPECT_GE(d.shareWithin, 0.97) << d.pixelsOutside << " pixels off, by up to " << d.maxChannel;
        // Printed on a pass too, so the margin above the 0.97 limit can be seen.
        std::printf("%-12s %.4f of pixels within 24, max difference %d\n", name, d.shareWithin, d.maxChannel);
    }
}
