// The OpenGL backend drawn headless: golden scenes, masks, partial redraw
// against forced full frames, the emitter's geometry rules, calibration,
// texture names, and the reference player's screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl_view.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "tests/render/headless_scene.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "tests/support/bench_movies.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/png.h"
#include "tests/support/shape_writer.h"

namespace {

// ---------------------------------------------------------------------------
// Fixtures

constexpr int32_t kStageW = 80, kStageH = 60;  // pixels

// Filled in by position throughout the scenes, so the order of the fields matters. Offsets are in
// twips, 20 to a pixel, hence the products with 20 at the calls. A clip depth other than 0 makes
// the object a mask for the depths above its own up to that one.
struct Place {
    uint16_t depth;
    int id = -1;  // -1: move only
    float sx = 1, sy = 1;
    int32_t tx = 0, ty = 0;
    bool move = false;
    uint16_t clipDepth = 0;
    int32_t alphaMult = 256;  // a colour transform of this alpha multiplier when not 256
};

// PlaceObject2 with the fields the scenes need.
void AddPlace(SwfTags& tags, const Place& p) {
    SwfBits b;
    // The matrix bit is always set, so even a plain move states the full placement.
    uint8_t flags = 0x04;
    // The bits are those of PlaceObject2: 0x01 move, 0x02 character, 0x08 colour transform, 0x40
    // clip depth. A field is present in the tag exactly when its bit is set, so the conditions
    // here have to match the ones that write the fields below.
    if (p.move) flags |= 0x01;
    if (p.id >= 0) flags |= 0x02;
    if (p.alphaMult != 256) flags |= 0x08;
    if (p.clipDepth) flags |= 0x40;
    b.U8(flags);
    // The format fixes the order of what follows: depth, character, matrix, colour transform, clip
    // depth. A field out of turn would shift everything after it.
    b.U16(p.depth);
    if (p.id >= 0) b.U16(uint16_t(p.id));
    const bool scaled = p.sx != 1 || p.sy != 1;
    // Scales are 16.16 fixed point, so 1 is 65536 and a mirrored instance writes -65536. They are
    // left out when both are 1.
    b.Matrix(scaled, int32_t(std::lround(p.sx * 65536)), int32_t(std::lround(p.sy * 65536)), false, 0, 0,
             p.tx, p.ty);
    if (p.alphaMult != 256) {
        // 256 is one, so 128 halves the alpha and leaves the colours alone.
        const int32_t mult[4] = {256, 256, 256, p.alphaMult};
        const int32_t add[4] = {0, 0, 0, 0};
        b.Cxform(true, true, mult, false, add);
    }
    if (p.clipDepth) b.U16(p.clipDepth);
    tags.Tag(26, b.Data());
}

// A closed polygon (pixels, clockwise on the screen) filled with one colour.
void AddPolygon(SwfTags& tags, uint16_t id, const std::vector<std::pair<int32_t, int32_t>>& pixels,
                SwfFill fill) {
    SwfShape s;
    s.fills = {fill};
    std::vector<std::pair<int32_t, int32_t>> twips;
    // Starts inside out, so the first point sets all four limits.
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (auto [x, y] : pixels) {
        twips.push_back({x * 20, y * 20});
        x0 = std::min(x0, x * 20), x1 = std::max(x1, x * 20);
        y0 = std::min(y0, y * 20), y1 = std::max(y1, y * 20);
    }
    // Fill 0 lies on the left of the direction of travel and fill 1 on the right. Clockwise on a
    // screen whose y runs down has the inside on the right, so the style goes there; points given
    // the other way round would put the colour outside the outline.
    s.Polygon(twips, 0, 1);
    AddDefineShape(tags, id, 3, x0, x1, y0, y1, s);
}

// The corners run clockwise, as the polygon needs. The right and bottom edges are exclusive in
// pixels: from 5 to 35 the rectangle covers columns 5 to 34.
void AddRect(SwfTags& tags, uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, SwfFill fill) {
    AddPolygon(tags, id, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fill);
}

// A circle of eight quadratic curves around (cx, cy), radius r (pixels).
void AddCircle(SwfTags& tags, uint16_t id, int32_t cx, int32_t cy, int32_t r, SwfFill fill) {
    SwfShape s;
    s.fills = {fill};
    const int32_t R = r * 20;
    // Points are relative to the centre and rounded to whole twips, the unit in which the file
    // stores edges.
    auto pt = [&](int i, double scale) {
        const double a = M_PI / 4 * i;
        return std::pair<int32_t, int32_t>{int32_t(std::lround(R * scale * std::cos(a))),
                                           int32_t(std::lround(R * scale * std::sin(a)))};
    };
    // Begins at angle 0, the rightmost point. The centre enters here alone, since the curves that
    // follow are stored as differences. Angles grow clockwise with y down, so the disc lies on the
    // right, the side of fill 1.
    s.Change({true, cx * 20 + R, cy * 20, 0, 1});
    std::pair<int32_t, int32_t> at = pt(0, 1);
    for (int i = 0; i < 8; ++i) {
        // The control point lies where the tangents at both ends meet.
        const double a = M_PI / 4 * i + M_PI / 8;
        // The tangents meet at distance R / cos(22.5 degrees), about 1.082 R. For a radius of 20
        // pixels, R is 400 twips and the first control point lies at (400, 166).
        const std::pair<int32_t, int32_t> c{int32_t(std::lround(R / std::cos(M_PI / 8) * std::cos(a))),
                                            int32_t(std::lround(R / std::cos(M_PI / 8) * std::sin(a)))};
        // The last curve returns to the very point the first one left, so rounding at a full turn
        // cannot leave the outline open.
        const std::pair<int32_t, int32_t> next = i == 7 ? pt(0, 1) : pt(i + 1, 1);
        // The control point is stored relative to the current point, and the end point relative to
        // the control point.
        s.Curve(c.first - at.first, c.second - at.second, next.first - c.first, next.second - c.second);
        at = next;
    }
    AddDefineShape(tags, id, 3, cx * 20 - R, cx * 20 + R, cy * 20 - R, cy * 20 + R, s);
}

// The stage is 1600 by 1200 twips, so in a window of the default size one pixel is exactly 20
// twips and the checks can name whole pixels.
Bytes Movie(const SwfTags& tags, uint16_t frames = 1) {
    SwfHeader h;
    h.xMax = kStageW * 20;
    h.yMax = kStageH * 20;
    h.frameCount = frames;
    return BuildSwf(h, tags);
}

// The colour has to stay equal to the background constant that the pixel checks compare with
// exactly.
SwfTags WithBackground() {
    SwfTags t;
    t.SetBackgroundColor(0xF0, 0xF0, 0xE0);
    return t;
}

// Adds defaults: given just the movie, the window has the size of the stage and calibration is on.
struct Rendered : HeadlessScene {
    bool Open(const Bytes& swf, int32_t w = kStageW, int32_t h = kStageH, bool calibrate = true) {
        return HeadlessScene::Open(swf, w, h, calibrate);
    }
};

const Rgb kBackground{0xF0, 0xF0, 0xE0};


// ---------------------------------------------------------------------------
// Golden scenes, drawn with and without sub-pixel skipping

struct GoldenScene {
    // Names the golden image as well as the trace message, so renaming a scene means renaming its
    // image.
    const char* name;
    SwfTags (*build)();
    void (*check)(const RgbaImage&);
};

// The emitter and frame tests below use this scene too and rely on the place of its first
// rectangle.
SwfTags SolidShapes() {
    SwfTags t = WithBackground();
    AddRect(t, 1, 5, 5, 35, 25, SwfFill::Solid(0xC0, 0x20, 0x20));
    AddPolygon(t, 2, {{40, 5}, {75, 30}, {45, 55}}, SwfFill::Solid(0x20, 0x60, 0xC0));
    AddRect(t, 3, 10, 30, 30, 55, SwfFill::Solid(0x20, 0xA0, 0x40));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    AddPlace(t, {3, 3});
    t.ShowFrame();
    return t;
}

void CheckSolid(const RgbaImage& im) {
    ExpectPixel(im, 20, 15, {0xC0, 0x20, 0x20}, "rectangle");
    ExpectPixel(im, 50, 30, {0x20, 0x60, 0xC0}, "triangle");
    ExpectPixel(im, 20, 40, {0x20, 0xA0, 0x40}, "second rectangle");
    ExpectPixel(im, 2, 2, kBackground, "background");
    // Pixels count by their centres: 4.5 and 35.5 lie outside the rectangle from 5 to 35, and 5.5
    // and 34.5 inside, so the four checks pin both edges to the exact column.
    ExpectPixel(im, 4, 15, kBackground, "left of the rectangle");
    ExpectPixel(im, 5, 15, {0xC0, 0x20, 0x20}, "its first column");
    ExpectPixel(im, 34, 15, {0xC0, 0x20, 0x20}, "its last column");
    ExpectPixel(im, 35, 15, kBackground, "right of it");
}

SwfTags Curves() {
    SwfTags t = WithBackground();
    AddCircle(t, 1, 25, 30, 20, SwfFill::Solid(0x80, 0x30, 0xA0));
    AddCircle(t, 2, 65, 20, 8, SwfFill::Solid(0xE0, 0x90, 0x10));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    t.ShowFrame();
    return t;
}

void CheckCurves(const RgbaImage& im) {
    ExpectPixel(im, 25, 30, {0x80, 0x30, 0xA0}, "centre of the circle");
    ExpectPixel(im, 25, 12, {0x80, 0x30, 0xA0}, "near its top");
    // Within the circle's bounding box but outside its arc: the centre of this pixel is 15.5 away
    // on both axes, about 21.9 in all against a radius of 20. Drawing the box or a coarse outline
    // would fail here.
    ExpectPixel(im, 9, 14, kBackground, "outside its upper-left arc");
    ExpectPixel(im, 65, 20, {0xE0, 0x90, 0x10}, "small circle");
    ExpectPixel(im, 58, 13, kBackground, "outside the small circle's arc");
}

// A 4 by 3 checkerboard of cells 15 pixels wide in one shape: every
// inner edge is shared by two cells and carries both fills.
SwfTags Cells() {
    SwfTags t = WithBackground();
    SwfShape s;
    s.fills = {SwfFill::Solid(0x30, 0x30, 0x30), SwfFill::Solid(0xD0, 0xD0, 0x40)};
    // Gives the fill index of a cell, where 0 is no fill and styles count from 1. The range test
    // comes first, so cells outside the board never reach the remainder.
    auto cell = [](int cx, int cy) { return (cx < 0 || cx > 3 || cy < 0 || cy > 2) ? 0 : 1 + (cx + cy) % 2; };
    const int32_t size = 300;
    // Each edge names the cell on either side; outside the board is none.
    for (int y = 0; y <= 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // These edges run to the right, so the cell above is on the left of travel and the one
            // below on the right. At y = 0 the upper cell is outside the board and gives 0.
            s.Change({true, x * size, y * size, cell(x, y - 1), cell(x, y)});
            s.Line(size, 0);
        }
    }
    for (int x = 0; x <= 4; ++x) {
        for (int y = 0; y < 3; ++y) {
            // These edges run downwards, so the left of travel is the cell with the higher x, and
            // the order of the two fills is turned round from the horizontal ones.
            s.Change({true, x * size, y * size, cell(x, y), cell(x - 1, y)});
            s.Line(0, size);
        }
    }
    AddDefineShape(t, 1, 3, 0, 4 * size, 0, 3 * size, s);
    AddPlace(t, {1, 1});
    t.ShowFrame();
    return t;
}

void CheckCells(const RgbaImage& im) {
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Has to follow the same parity as the cell function in the builder: an odd sum takes
            // the second, yellow style.
            const Rgb want = (x + y) % 2 ? Rgb{0xD0, 0xD0, 0x40} : Rgb{0x30, 0x30, 0x30};
            // Both sides of every shared edge, so no gap and no overlap.
            ExpectPixel(im, x * 15, y * 15, want, "cell's first pixel");
            ExpectPixel(im, x * 15 + 14, y * 15 + 14, want, "cell's last pixel");
        }
    }
    ExpectPixel(im, 0, 45, kBackground, "below the board");
    ExpectPixel(im, 60, 0, kBackground, "right of the board");
}

// A circle masks a sprite that holds a rectangle and a sprite with a
// second rectangle; a shape above the mask's depth range is not masked.
SwfTags MaskOverSprites() {
    SwfTags t = WithBackground();
    AddCircle(t, 1, 30, 30, 20, SwfFill::Solid(0, 0, 0));
    AddRect(t, 2, 0, 0, 40, 60, SwfFill::Solid(0x20, 0x60, 0xC0));
    AddRect(t, 3, 0, 0, 40, 60, SwfFill::Solid(0xC0, 0x20, 0x20));
    SwfTags inner;
    // Moves the rectangle 40 pixels right, so it covers x from 40 to 80 and meets the other one
    // without overlap.
    AddPlace(inner, {1, 3, 1, 1, 40 * 20, 0});
    inner.ShowFrame().End();
    // Sprites are defined innermost first, because the outer sprite's list places this one by its
    // id.
    t.DefineSprite(4, 1, inner);
    SwfTags outer;
    AddPlace(outer, {1, 2});
    AddPlace(outer, {2, 4});
    outer.ShowFrame().End();
    t.DefineSprite(5, 1, outer);
    AddRect(t, 6, 60, 45, 78, 58, SwfFill::Solid(0x20, 0xA0, 0x40));
    // Depth 1 with clip depth 3: it masks depths 2 and 3, and the shape at depth 4 is free of it.
    AddPlace(t, {1, 1, 1, 1, 0, 0, false, 3});
    AddPlace(t, {2, 5});
    AddPlace(t, {4, 6});
    t.ShowFrame();
    return t;
}

// The circle's own black must not show anywhere, since a mask shapes what is above it without
// being painted. The last point lies outside the circle, so its green proves that masking ended
// after depth 3.
void CheckMask(const RgbaImage& im) {
    ExpectPixel(im, 20, 30, {0x20, 0x60, 0xC0}, "left rectangle inside the circle");
    ExpectPixel(im, 45, 30, {0xC0, 0x20, 0x20}, "nested sprite's rectangle inside the circle");
    ExpectPixel(im, 2, 2, kBackground, "left rectangle outside the circle");
    ExpectPixel(im, 55, 5, kBackground, "nested rectangle outside the circle");
    ExpectPixel(im, 70, 50, {0x20, 0xA0, 0x40}, "shape beyond the mask's range");
}

// The same triangle as drawn and mirrored about a vertical line.
SwfTags Mirrored() {
    SwfTags t = WithBackground();
    AddPolygon(t, 1, {{0, 5}, {30, 30}, {0, 55}}, SwfFill::Solid(0x20, 0x60, 0xC0));
    AddPlace(t, {1, 1, 1, 1, 5 * 20, 0});
    // A scale of -1 gives x' = 75 - x, so the triangle covers 45 to 75 against 5 to 35 for the
    // plain one, a reflection about x = 40. It also swaps the left and right sides of the shape,
    // which the drawing has to survive.
    AddPlace(t, {2, 1, -1, 1, 75 * 20, 0});
    t.ShowFrame();
    return t;
}

void CheckMirrored(const RgbaImage& im) {
    ExpectPixel(im, 10, 30, {0x20, 0x60, 0xC0}, "triangle");
    ExpectPixel(im, 69, 30, {0x20, 0x60, 0xC0}, "mirrored triangle");
    ExpectPixel(im, 40, 30, kBackground, "between them");
    for (int y = 0; y < kStageH; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint8_t* a = im.At(x, y);
            // Column x and column 79 - x have their centres equally far from x = 40.
            const uint8_t* b = im.At(79 - x, y);
            if (a[0] != b[0] || a[2] != b[2]) {
                ADD_FAILURE() << "the mirror image differs at " << x << "," << y;
                // Stops at the first difference, so that a shifted edge reports once and not for
                // every pixel.
                return;
            }
        }
    }
}

// A half-transparent colour, and an opaque shape made half-transparent by
// its colour transform, over an opaque rectangle.
SwfTags Translucent() {
    SwfTags t = WithBackground();
    AddRect(t, 1, 10, 10, 70, 50, SwfFill::Solid(0x00, 0x00, 0xFF));
    AddRect(t, 2, 0, 0, 30, 30, SwfFill::Solid(0xFF, 0x00, 0x00, 0x80));
    AddRect(t, 3, 0, 0, 30, 30, SwfFill::Solid(0x00, 0xFF, 0x00));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2, 1, 1, 5 * 20, 5 * 20});
    // The shape's fill is opaque; the translucency comes from the transform alone, a different
    // route into blending from the fill with alpha 0x80.
    AddPlace(t, {3, 3, 1, 1, 45 * 20, 25 * 20, false, 0, 128});
    t.ShowFrame();
    return t;
}

void CheckTranslucent(const RgbaImage& im) {
    // Alpha 0x80 / 255 of red over blue and over the background.
    ExpectNear(im, 20, 20, {0x80, 0x00, 0x7F}, 2, "red over blue");
    // Here the blue rectangle has not begun. With a weight of 128 / 255, red is 128 + 119.5, green
    // 119.5 and blue 111.6. The tolerance of 2 leaves room for rounding in the blend.
    ExpectNear(im, 7, 7, {0xF8, 0x77, 0x70}, 2, "red over the background");
    // The transform gives the green alpha 255 * 128 / 256 = 127.
    ExpectNear(im, 60, 40, {0x00, 0x7F, 0x80}, 2, "green over blue");
    ExpectPixel(im, 40, 40, {0x00, 0x00, 0xFF}, "blue alone");
}

// DefineShape4 strokes 4 pixels wide: zigzags with no caps and bevel
// joins, square caps and miter joins, round caps and joins; a triangle of
// no caps and miter joins, closed; a square stroked 1 pixel wide placed
// three times as wide as high.
SwfTags Shape4Strokes() {
    SwfTags t = WithBackground();
    const uint8_t caps[3] = {1, 2, 0}, joins[3] = {1, 2, 0};
    for (uint16_t i = 0; i < 3; ++i) {
        SwfShape s;
        s.Change({true, (6 + 25 * i) * 20, 6 * 20, 0, 0, 1}).Line(120, 200).Line(120, -200).Line(120, 200);
        SwfLine l(80, 0x20, 0x40, 0x90);
        l.startCap = l.endCap = caps[i], l.join = joins[i];
        s.lines = {l};
        AddDefineShape(t, uint16_t(1 + i), 4, 0, 1600, 0, 1200, s);
        AddPlace(t, {uint16_t(1 + i), 1 + i});
    }
    SwfShape triangle;
    triangle.Change({true, 10 * 20, 30 * 20, 0, 0, 1}).Line(500, 0).Line(-250, 400).Line(-250, -400);
    SwfLine l(80, 0x90, 0x30, 0x20);
    l.startCap = l.endCap = 1, l.join = 2;
    triangle.lines = {l};
    AddDefineShape(t, 4, 4, 0, 1600, 0, 1200, triangle);
    AddPlace(t, {4, 4});
    SwfShape square;
    square.Change({true, 0, 0, 0, 0, 1}).Line(200, 0).Line(0, 200).Line(-200, 0).Line(0, -200);
    square.lines = {SwfLine(20, 0x10, 0x80, 0x30)};
    AddDefineShape(t, 5, 4, 0, 200, 0, 200, square);
    AddPlace(t, {5, 5, 3, 1, 45 * 20, 35 * 20});
    // The same square with a stroke 2 pixels wide that does not scale,
    // placed three times as large.
    SwfShape fixed;
    fixed.Change({true, 0, 0, 0, 0, 1}).Line(100, 0).Line(0, 100).Line(-100, 0).Line(0, -100);
    SwfLine l2(40, 0x10, 0x30, 0x80);
    l2.noHScale = l2.noVScale = true;
    fixed.lines = {l2};
    AddDefineShape(t, 6, 4, 0, 100, 0, 100, fixed);
    AddPlace(t, {6, 6, 3, 3, 62 * 20, 48 * 20});
    t.ShowFrame();
    return t;
}

void CheckShape4Strokes(const RgbaImage& im) {
    // A pixel and a half behind each zigzag's start, along its first edge:
    // only the square and round caps reach there.
    ExpectNear(im, 5, 4, {0xF0, 0xF0, 0xE0}, 24, "no cap");
    ExpectNear(im, 30, 4, {0x20, 0x40, 0x90}, 40, "square cap");
    ExpectNear(im, 55, 4, {0x20, 0x40, 0x90}, 40, "round cap");
    // The closed triangle's first corner is joined, not left notched.
    ExpectNear(im, 10, 29, {0x90, 0x30, 0x20}, 40, "the closing corner's join");
    // The square's sides are 3 pixels wide, its top and bottom 1.
    ExpectNear(im, 45, 40, {0x10, 0x80, 0x30}, 40, "a side, scaled three times");
    ExpectNear(im, 60, 36, {0xF0, 0xF0, 0xE0}, 24, "below the top, not scaled up");
    // The non-scaling square's left side runs down x = 62, 2 pixels wide.
    ExpectNear(im, 62, 55, {0x10, 0x30, 0x80}, 40, "a side that does not scale");
    ExpectNear(im, 64, 55, {0xF0, 0xF0, 0xE0}, 24, "two pixels in");
    ExpectNear(im, 52, 37, {0xF0, 0xF0, 0xE0}, 24, "inside the square");
}

const GoldenScene kScenes[] = {
    {"shape4_strokes", Shape4Strokes, CheckShape4Strokes},
    {"solid_shapes", SolidShapes, CheckSolid},   {"curves", Curves, CheckCurves},
    {"shared_edge_cells", Cells, CheckCells},    {"mask_over_sprites", MaskOverSprites, CheckMask},
    {"mirrored_instance", Mirrored, CheckMirrored}, {"translucent_colour", Translucent, CheckTranslucent},
};

TEST(GLDrawGolden, ScenesMatchTheirGoldenImagesWithAndWithoutCalibration) {
    for (const GoldenScene& scene : kScenes) {
        // Both passes are held to the same golden image, so calibration may change how much is
        // drawn but not the picture.
        for (bool calibrate : {true, false}) {
            SCOPED_TRACE(std::string(scene.name) + (calibrate ? " calibrated" : " uncalibrated"));
            Rendered r;
            OPEN_OR_SKIP(r, Movie(scene.build()), kStageW, kStageH, calibrate);
            // The step advances the player and the frame draws the state it left, so a frame
            // without a step before it has nothing new to show.
            r.Step();
            r.Frame();
            EXPECT_TRUE(r.draw->stats.drew);
            EXPECT_EQ(r.draw->Calibrated(), calibrate) << "llvmpipe samples rows at a fixed height";
            const RgbaImage image = r.Image();
            scene.check(image);
            // The goldens are the calibrated drawings; uncalibrated ones
            // must match them too.
            if (calibrate || !std::getenv("PELLIX_UPDATE_GOLDEN")) ExpectGolden(image, scene.name);
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Partial redraw

// Frames in which objects move (also inside a sprite), appear, disappear,
// change colour transform, and one in which nothing changes.
Bytes MovingScene() {
    SwfTags t = WithBackground();
    AddRect(t, 1, 0, 0, 80, 8, SwfFill::Solid(0x40, 0x40, 0x40));
    AddCircle(t, 2, 0, 0, 6, SwfFill::Solid(0xC0, 0x20, 0x20));
    AddRect(t, 3, 0, 0, 10, 10, SwfFill::Solid(0x20, 0x60, 0xC0, 0xA0));
    AddPolygon(t, 4, {{0, 0}, {12, 6}, {0, 12}}, SwfFill::Solid(0x20, 0xA0, 0x40));
    SwfTags spin;
    for (int f = 0; f < 4; ++f) {
        // The first frame places the triangle and the later ones move it by 60 and 40 twips, that
        // is 3 and 2 pixels a frame. The motion is inside the sprite, so the main list itself does
        // not report it.
        AddPlace(spin, {1, f == 0 ? 4 : -1, 1, 1, f * 60, f * 40, f != 0});
        spin.ShowFrame();
    }
    spin.End();
    t.DefineSprite(5, 4, spin);
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2, 1, 1, 10 * 20, 20 * 20});
    AddPlace(t, {5, 5, 1, 1, 50 * 20, 30 * 20});
    t.ShowFrame();  // 1
    AddPlace(t, {2, -1, 1, 1, 14 * 20, 22 * 20, true});
    AddPlace(t, {3, 3, 1, 1, 30 * 20, 40 * 20});
    t.ShowFrame();  // 2: moves, one appears
    AddPlace(t, {2, -1, 1, 1, 20 * 20, 25 * 20, true});
    // A move that also brings a colour transform, so position and look change in one step.
    AddPlace(t, {3, -1, 1, 1, 32 * 20, 41 * 20, true, 0, 128});
    t.ShowFrame();  // 3: moves, a colour transform
    // Removal leaves no object to redraw, yet the place it covered has to be painted again with
    // what lies under it.
    t.RemoveObject2(2);
    t.ShowFrame();  // 4: one disappears
    t.RemoveObject2(5);
    t.ShowFrame();  // 5: the sprite goes
    t.ShowFrame();  // 6: nothing changes
    // Depth 2 was emptied at frame 4, so this is a fresh placement without the move flag. At twice
    // the size the circle reaches from y = -2 to 22, across the bar and past the stage's top edge.
    AddPlace(t, {2, 2, 2, 2, 60 * 20, 10 * 20});
    t.ShowFrame();  // 7: back, scaled, over the bar
    return Movie(t, 7);
}

TEST(GLDrawPartial, EveryStepEqualsAForcedFullRedrawAndAStillFrameDrawsNothing) {
  const Bytes swf = MovingScene();
  // Aliased, and multisampled at high quality.
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth);
    Rendered partial, full;
    partial.smooth = full.smooth = smooth;
    OPEN_OR_SKIP(partial, swf);
    OPEN_OR_SKIP(full, swf);
    RgbaImage last;
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        partial.Step();
        full.Step();
        partial.Frame();
        full.Frame(true);
        EXPECT_FALSE(full.draw->stats.partial);
        EXPECT_EQ(partial.draw->stats.partial, step > 1) << "the first frame is drawn whole";
        // Step 6 changes nothing (the sprite's own frames ended with it).
        EXPECT_EQ(partial.draw->stats.drew, step != 6);
        const RgbaImage a = partial.Image(), b = full.Image();
        ASSERT_TRUE(a.pixels == b.pixels) << CompareImages(a, b, 0).pixelsOutside << " pixels differ";
        if (step == 6) {
            EXPECT_TRUE(a.pixels == last.pixels) << "nothing was presented";
        }
        if (!smooth && (step == 3 || step == 7)) ExpectGolden(a, "partial_redraw_step" + std::to_string(step));
        last = a;
    }
  }
}

TEST(GLDrawPartial, ForcedFullAndFullRedrawFlagDrawWhole) {
    Rendered r;
    OPEN_OR_SKIP(r, MovingScene());
    r.Step();
    r.Frame();
    // The flag works once: set before a frame, cleared by it. If it stayed up, the next frame
    // without a step would draw again, which the check after it rules out.
    EXPECT_FALSE(r.draw->fullRedraw) << "cleared after the frame";
    r.Frame();
    EXPECT_FALSE(r.draw->stats.drew) << "nothing changed";
    r.Frame(true);
    EXPECT_TRUE(r.draw->stats.drew);
    EXPECT_FALSE(r.draw->stats.partial);
    // The same request made through the flag instead of the argument; both have to lead to a whole
    // redraw even when nothing has changed.
    r.draw->fullRedraw = true;
    r.Frame();
    EXPECT_TRUE(r.draw->stats.drew);
    EXPECT_FALSE(r.draw->stats.partial);
}

// ---------------------------------------------------------------------------
// Masks

TEST(GLDrawMask, ClipDepthBeyondTheListMasksEverythingAfterIt) {
    SwfTags t = WithBackground();
    AddRect(t, 1, 20, 0, 60, 60, SwfFill::Solid(0, 0, 0));
    AddRect(t, 2, 0, 0, 80, 30, SwfFill::Solid(0xC0, 0x20, 0x20));
    AddRect(t, 3, 0, 30, 80, 60, SwfFill::Solid(0x20, 0x60, 0xC0));
    // The highest depth in use is 3, so no entry ever passes 500 and the mask is still open when
    // the list ends. It has to cover the last shape and then be closed. It shows columns 20 to 59.
    AddPlace(t, {1, 1, 1, 1, 0, 0, false, 500});
    AddPlace(t, {2, 2});
    AddPlace(t, {3, 3});
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    r.Step();
    r.Frame();
    const RgbaImage im = r.Image();
    ExpectPixel(im, 40, 10, {0xC0, 0x20, 0x20}, "first masked shape inside the mask");
    ExpectPixel(im, 40, 50, {0x20, 0x60, 0xC0}, "last masked shape inside the mask");
    ExpectPixel(im, 10, 10, kBackground, "first masked shape outside");
    ExpectPixel(im, 70, 50, kBackground, "last masked shape outside");
}

TEST(GLDrawMask, AMaskInsideAMaskIsNoMaskAndItsContentMasksInstead) {
    // The mask is a sprite whose own list starts with a mask (left half)
    // over a rectangle (right third): drawn into the stencil, the inner
    // mask is skipped and the rectangle is drawn as an ordinary entry.
    SwfTags t = WithBackground();
    AddRect(t, 1, 0, 0, 40, 60, SwfFill::Solid(0, 0, 0));
    AddRect(t, 2, 55, 0, 80, 60, SwfFill::Solid(0, 0, 0));
    SwfTags maskSprite;
    // Taken as a real mask, this would confine the rectangle at 55 to 80 to the left 40 columns
    // and leave nothing of it, so the outer mask would be empty.
    AddPlace(maskSprite, {1, 1, 1, 1, 0, 0, false, 2});
    AddPlace(maskSprite, {2, 2});
    maskSprite.ShowFrame().End();
    t.DefineSprite(3, 1, maskSprite);
    AddRect(t, 4, 0, 0, 80, 60, SwfFill::Solid(0x20, 0xA0, 0x40));
    // The outer mask covers depth 2, where a green rectangle fills the stage, so green shows
    // exactly where the stencil was set.
    AddPlace(t, {1, 3, 1, 1, 0, 0, false, 2});
    AddPlace(t, {2, 4});
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    r.Step();
    r.Frame();
    const RgbaImage im = r.Image();
    ExpectPixel(im, 70, 30, {0x20, 0xA0, 0x40}, "inside the inner content");
    // Would be green if the inner mask's shape were drawn into the stencil along with the content.
    ExpectPixel(im, 20, 30, kBackground, "inside the inner mask only");
    ExpectPixel(im, 47, 30, kBackground, "in neither");
}

TEST(GLDrawMask, AMaskInsideMaskedContentDrawsOnlyWhereBothMasksLetThrough) {
    // The left half masks a sprite whose own list masks a green rectangle
    // over the whole stage with the top half, then draws a blue one in the
    // lower third under the outer mask alone; a red bar above both masks'
    // ranges shows that the stencil is left as it was.
    SwfTags t = WithBackground();
    AddRect(t, 1, 0, 0, 40, 60, SwfFill::Solid(0, 0, 0));
    AddRect(t, 2, 0, 0, 80, 30, SwfFill::Solid(0, 0, 0));
    AddRect(t, 3, 0, 0, 80, 60, SwfFill::Solid(0x20, 0xA0, 0x40));
    AddRect(t, 4, 0, 40, 80, 60, SwfFill::Solid(0x20, 0x40, 0xC0));
    AddRect(t, 5, 0, 25, 80, 35, SwfFill::Solid(0xC0, 0x20, 0x20));
    SwfTags inner;
    AddPlace(inner, {1, 2, 1, 1, 0, 0, false, 2});
    AddPlace(inner, {2, 3});
    AddPlace(inner, {3, 4});
    inner.ShowFrame().End();
    t.DefineSprite(6, 1, inner);
    AddPlace(t, {1, 1, 1, 1, 0, 0, false, 2});
    AddPlace(t, {2, 6});
    AddPlace(t, {3, 5});
    t.ShowFrame();
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        Rendered r;
        r.smooth = smooth;
        OPEN_OR_SKIP(r, Movie(t));
        const RgbaImage im = r.StepAndDraw();
        ExpectPixel(im, 20, 10, {0x20, 0xA0, 0x40}, "inside both masks");
        ExpectPixel(im, 60, 10, kBackground, "inside the inner mask only");
        ExpectPixel(im, 20, 22, {0x20, 0xA0, 0x40}, "inside both, near the inner mask's edge");
        ExpectPixel(im, 60, 50, kBackground, "outside the outer mask");
        ExpectPixel(im, 20, 50, {0x20, 0x40, 0xC0}, "after the inner mask, under the outer one");
        ExpectPixel(im, 60, 30, {0xC0, 0x20, 0x20}, "above both masks' ranges");
        if (smooth) ExpectGolden(im, "nested_masks");
    }
}

// ---------------------------------------------------------------------------
// Multisampling

// A rectangle on whole pixels, a circle and a square turned by 30 degrees.
SwfTags SmoothShapes() {
    SwfTags t = WithBackground();
    AddRect(t, 1, 4, 4, 24, 24, SwfFill::Solid(0x20, 0x60, 0xC0));
    AddCircle(t, 2, 46, 16, 12, SwfFill::Solid(0xC0, 0x30, 0x20));
    std::vector<std::pair<int32_t, int32_t>> square;
    for (int i = 0; i < 4; ++i) {
        const double a = M_PI / 6 + M_PI / 2 * i;
        square.push_back({int32_t(std::lround(30 + 13 * std::cos(a))), int32_t(std::lround(44 + 13 * std::sin(a)))});
    }
    AddPolygon(t, 3, square, SwfFill::Solid(0x20, 0x90, 0x40));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    AddPlace(t, {3, 3});
    t.ShowFrame();
    return t;
}

// Pixels in the box that are neither background nor the fill: the circle's
// rim (the circle's box by default).
int32_t BlendedPixels(const RgbaImage& im, Rgb fill = {0xC0, 0x30, 0x20}, int32_t x0 = 32, int32_t y0 = 2,
                      int32_t x1 = 60, int32_t y1 = 30) {
    int32_t blended = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t* p = im.At(x, y);
            const bool background = p[0] == 0xF0 && p[1] == 0xF0 && p[2] == 0xE0;
            const bool inside = p[0] == fill.r && p[1] == fill.g && p[2] == fill.b;
            blended += !background && !inside;
        }
    }
    return blended;
}

TEST(GLDrawMultisample, HighQualitySmoothsEdgesWithoutAFringeOutsideAlignedOnes) {
    Rendered r;
    r.smooth = true;
    OPEN_OR_SKIP(r, Movie(SmoothShapes()));
    const RgbaImage im = r.StepAndDraw();
    if (!r.draw->stats.multisampled) GTEST_SKIP() << "the context has no multisampling";
    ExpectGolden(im, "multisampled_shapes");
    // Edges on pixel boundaries: the pixels either side are exact.
    for (int32_t i = 5; i < 23; i += 4) {
        ExpectPixel(im, 3, i, kBackground, "left of the rectangle");
        ExpectPixel(im, 24, i, kBackground, "right of the rectangle");
        ExpectPixel(im, i, 3, kBackground, "above the rectangle");
        ExpectPixel(im, i, 24, kBackground, "below the rectangle");
        ExpectPixel(im, 4, i, {0x20, 0x60, 0xC0}, "the rectangle's left column");
        ExpectPixel(im, 23, i, {0x20, 0x60, 0xC0}, "the rectangle's right column");
    }
    // The circle's rim and the turned square's edges are blended all round
    // (of 75 and 73 pixels that their edges cross, some are covered whole).
    EXPECT_GT(BlendedPixels(im), 40);
    EXPECT_GT(BlendedPixels(im, {0x20, 0x90, 0x40}, 14, 28, 46, 60), 40);
    EXPECT_EQ(r.draw->stats.strokeLines, 0) << "no smoothing lines";
}

TEST(GLDrawMultisample, LowQualityAndContextsWithoutItDrawAsBefore) {
    for (bool multisample : {false, true}) {
        SCOPED_TRACE(multisample);
        // Low quality is aliased: the circle's rim has no blended pixels.
        Rendered low;
        OPEN_OR_SKIP(low, Movie(SmoothShapes()));
        low.draw->multisampleEnabled = multisample;
        const RgbaImage aliased = low.StepAndDraw();
        EXPECT_FALSE(low.draw->stats.multisampled);
        EXPECT_EQ(BlendedPixels(aliased), 0);
    }
    // High quality without multisampling smooths with lines along the edges.
    Rendered lines;
    lines.smooth = true;
    OPEN_OR_SKIP(lines, Movie(SmoothShapes()));
    lines.draw->multisampleEnabled = false;
    const RgbaImage im = lines.StepAndDraw();
    EXPECT_FALSE(lines.draw->stats.multisampled);
    EXPECT_GT(lines.draw->stats.strokeLines, 0);
    EXPECT_GT(BlendedPixels(im), 40);
}

// As swfrender opens its context while the movie loads: on another thread,
// at a small size, the resolve warmed up there; then resized and drawn here.
TEST(GLDrawMultisample, AViewOpenedAndWarmedUpOnAnotherThreadDrawsTheSame) {
    Rendered r;
    r.smooth = true;
    ASSERT_TRUE(r.Load(Movie(SmoothShapes())));
    EXPECT_FALSE(r.headless.WarmUpResolve(VqGLDraw::kSamples)) << "no view yet";
    int32_t opened = -1;
    bool warmed = false;
    std::thread([&] {
        opened = r.headless.Open(16, 16);
        warmed = opened == 0 && r.headless.WarmUpResolve(VqGLDraw::kSamples);
        r.headless.ReleaseCurrent();
    }).join();
    if (opened != 0) GTEST_SKIP() << "no headless GL context";
    EXPECT_TRUE(warmed);
    ASSERT_TRUE(r.headless.Resize(kStageW, kStageH));
    ASSERT_TRUE(r.Attach());
    const RgbaImage im = r.StepAndDraw();
    if (!r.draw->stats.multisampled) GTEST_SKIP() << "the context has no multisampling";
    ExpectGolden(im, "multisampled_shapes");
}

// ---------------------------------------------------------------------------
// The emitter's rules

TEST(GLDrawEmitter, CurvedSidesWithinAPixelOfTheirChordAreStraight) {
    struct Case {
        float cx, cy;  // control point of a side from (0, 0) to (0, 100)
        bool straight;
        int32_t points;
    } cases[] = {
        {0, 50, false, 0},     {0.9f, 50, false, 0}, {1.0f, 50, false, 0},
        {4, 50, false, 3},     {100, 50, false, 19}, {5, 50, true, 0},
        {1e12f, 50, false, VqGLDraw::kMaxCurvePoints},
    };
    for (const Case& c : cases) {
        VqTrapezoidSide side;
        // Both ends are at x = 0, so the chord is vertical and the control point's distance from
        // it is simply its x. A distance of exactly 1 still needs no points, a side marked
        // straight gets none whatever its control point, and a huge distance stops at the maximum.
        side.xTop = 0, side.xBottom = 0, side.cx = c.cx, side.cy = c.cy, side.straight = c.straight;
        EXPECT_EQ(VqGLDraw::CurvePoints(side, 0, 100), c.points) << c.cx;
    }
    VqTrapezoidSide flat;
    flat.straight = false;
    flat.cx = 50, flat.cy = 10;
    // Top and bottom are the same row, a case in which anything divided by the chord's length
    // would break down.
    EXPECT_EQ(VqGLDraw::CurvePoints(flat, 10, 10), 0) << "a chord of no length";
}

TEST(GLDrawEmitter, HitTestIsStrictlyInsideTopAndBottomAndInclusiveOnTheSides) {
    VqTrapezoid t;
    t.top = 10, t.bottom = 20;
    // At y = 15 the left side is halfway, at x = 5, so 5 is a hit and 4.9 is not.
    t.left.xTop = 0, t.left.xBottom = 10;     // leans right
    t.right.xTop = 30, t.right.xBottom = 30;
    VqTrapezoid curved = t;
    curved.right.straight = false;
    // Bulges to the right: halfway down, x is 0.25 * 30 + 0.5 * 50 + 0.25 * 30 = 40, so 39 is
    // inside and 41 outside. At y = 10.5 the parameter is 0.05 and x about 31.9, which lies
    // between the two points tested there.
    curved.right.xTop = 30, curved.right.xBottom = 30, curved.right.cx = 50, curved.right.cy = 15;
    struct Case {
        const VqTrapezoid* t;
        float x, y;
        bool hit;
    } cases[] = {
        {&t, 15, 15, true},       {&t, 15, 10, false},       {&t, 15, 20, false},
        {&t, 5, 15, true},        {&t, 4.9f, 15, false},     {&t, 30, 15, true},
        {&t, 30.1f, 15, false},   {&curved, 39, 15, true},   {&curved, 41, 15, false},
        {&curved, 31, 10.5f, true}, {&curved, 33, 10.5f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VqGLDraw::TrapezoidContains(*c.t, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(GLDrawEmitter, HitTestModeDrawsNothingAndReportsTheButton) {
    Rendered r;
    OPEN_OR_SKIP(r, Movie(SolidShapes()));
    // Serves for its address alone, as the identity the hit should report.
    int button = 0;
    VqTrapezoid t;
    VqFillStyle fill;
    t.top = 0, t.bottom = 10, t.right.xTop = t.right.xBottom = 10, t.fill = &fill;
    r.draw->hitTestMode = true;
    r.draw->hitTestButton = &button;
    // Right of the 10 by 10 square on a row inside it, so the miss is decided by the sides. A miss
    // still returns true: the walk goes on and just leaves the result null.
    r.draw->mouseXf = 20, r.draw->mouseYf = 5;
    EXPECT_TRUE(r.draw->EmitTrapezoid(VqMatrix(), nullptr, t));
    EXPECT_EQ(r.draw->hitResult, nullptr);
    r.draw->mouseXf = 5;
    EXPECT_TRUE(r.draw->EmitTrapezoid(VqMatrix(), nullptr, t));
    EXPECT_EQ(r.draw->hitResult, &button);
    // Hit testing shares the emitter with drawing, so the count shows that no geometry was queued
    // along the way.
    EXPECT_EQ(r.draw->stats.quads, 0);
}

TEST(GLDrawEmitter, ATranslucentColourBlendsTheWholeBatchOfItsGroup) {
    struct Case {
        uint8_t alpha;
        int64_t blended;
    } cases[] = {{255, 0}, {0x80, 1}};
    for (const Case& c : cases) {
        // One group: an opaque rectangle and a second one of alpha c.alpha.
        SwfTags t = WithBackground();
        SwfShape s;
        // Two styles in one shape, which go out as one batch. Blending applies to a whole batch,
        // so a single translucent style turns it on for the opaque one as well.
        s.fills = {SwfFill::Solid(0x20, 0x60, 0xC0), SwfFill::Solid(0xC0, 0x20, 0x20, c.alpha)};
        s.Polygon({{0, 0}, {400, 0}, {400, 400}, {0, 400}}, 0, 1);
        s.Polygon({{600, 0}, {1000, 0}, {1000, 400}, {600, 400}}, 0, 2);
        AddDefineShape(t, 1, 3, 0, 1000, 0, 400, s);
        AddPlace(t, {1, 1});
        t.ShowFrame();
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        r.Step();
        r.Frame();
        EXPECT_EQ(r.draw->stats.batches, 1) << int(c.alpha);
        EXPECT_EQ(r.draw->stats.blendedBatches, c.blended) << int(c.alpha);
        // Both squares have straight sides, so no curve geometry is expected.
        EXPECT_EQ(r.draw->stats.fans + r.draw->stats.strips, 0);
        // Checked exactly: with alpha 255 a blended pixel has to keep its colour to the last bit.
        ExpectPixel(r.Image(), 10, 10, {0x20, 0x60, 0xC0}, "the opaque one, blended or not");
    }
}

TEST(GLDrawEmitter, CurvesBecomeFansAndStripsAndLargeCirclesMore) {
    Rendered r;
    OPEN_OR_SKIP(r, Movie(Curves()));
    r.Step();
    r.Frame();
    // Either kind may appear, depending on how a curved side is cut up, so the sum is tested and
    // not each count.
    EXPECT_GT(r.draw->stats.fans + r.draw->stats.strips, 0);
    EXPECT_GT(r.draw->stats.trapezoids, 0);
    EXPECT_EQ(r.draw->stats.shapesFailed, 0);
}

// ---------------------------------------------------------------------------
// The frame

TEST(GLDrawFrame, AClientAreaOfOnePixelEitherWayDrawsNothing) {
    // One side is enough to stop the frame: 1 by 40 and 40 by 1 both draw nothing, while the 2 by
    // 2 window below is drawn.
    for (auto [w, h] : {std::pair{1, 40}, std::pair{40, 1}}) {
        Rendered r;
        OPEN_OR_SKIP(r, Movie(SolidShapes()), w, h);
        r.Step();
        r.Frame();
        EXPECT_FALSE(r.draw->stats.drew) << w << "x" << h;
    }
    Rendered two;
    OPEN_OR_SKIP(two, Movie(SolidShapes()), 2, 2);
    two.Step();
    two.Frame();
    EXPECT_TRUE(two.draw->stats.drew);
}

TEST(GLDrawFrame, TheStageIsStretchedOverTheClientArea) {
    Rendered r;
    // Twice the stage's width and half its height. The first rectangle, 5 to 35 by 5 to 25,
    // becomes 10 to 70 by 2.5 to 12.5, so column 9 is background and column 10 is red.
    OPEN_OR_SKIP(r, Movie(SolidShapes()), 160, 30);
    r.Step();
    r.Frame();
    const RgbaImage im = r.Image();
    ExpectPixel(im, 40, 7, {0xC0, 0x20, 0x20}, "rectangle at twice the width, half the height");
    ExpectPixel(im, 9, 7, kBackground, "left of the stretched rectangle");
    ExpectPixel(im, 10, 7, {0xC0, 0x20, 0x20}, "its first column");
}

TEST(GLDrawFrame, CalibrationFindsTheRowSampleOrStaysOffOnATinyDrawable) {
    Rendered r;
    OPEN_OR_SKIP(r, Movie(SolidShapes()));
    r.Step();
    r.Frame();
    EXPECT_TRUE(r.draw->CalibrationAttempted());
    ASSERT_TRUE(r.draw->Calibrated());
    EXPECT_NEAR(r.draw->SampleOffset(), 0.5f, 0.03f) << "rows are sampled at their centre";
    EXPECT_NEAR(r.draw->SampleColumn(), 0.5f, 0.03f) << "and so are columns";

    Rendered tiny;
    OPEN_OR_SKIP(tiny, Movie(SolidShapes()), 8, 8);
    tiny.Step();
    tiny.Frame();
    EXPECT_TRUE(tiny.draw->CalibrationAttempted());
    EXPECT_FALSE(tiny.draw->Calibrated());
    EXPECT_TRUE(tiny.draw->stats.drew);
}

// The calibration's answer is kept in the user's cache directory, one line
// per GL driver, and taken from there by later drawing objects; a garbled
// file is measured over and rewritten.
// XDG_CACHE_HOME pointed at a fresh folder for the test's length.
struct TemporaryCacheHome {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pellix_cache_test_" + std::to_string(getpid()));
    std::string saved;
    bool had = false;
    TemporaryCacheHome() {
        std::filesystem::remove_all(dir);
        const char* value = std::getenv("XDG_CACHE_HOME");
        had = value != nullptr;
        if (value) saved = value;
        setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        // Mesa keeps its shader cache under XDG_CACHE_HOME too, written by a
        // thread of its own: removing the folder under it made the driver
        // fail its writes, and the leak checker's stop of that thread at exit
        // crash now and then.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
    ~TemporaryCacheHome() {
        std::filesystem::remove_all(dir);
        unsetenv("MESA_SHADER_CACHE_DISABLE");
        if (had) {
            setenv("XDG_CACHE_HOME", saved.c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
    }
};

TEST(GLDrawFrame, CalibrationIsKeptPerDriverInTheCacheDirectory) {
    TemporaryCacheHome home;
    const std::filesystem::path& dir = home.dir;
    const std::filesystem::path file = dir / "pellix-player" / "gl-sample-rows";
    float column = 0;
    auto draw = [&column](int32_t size, bool& recalled, float& offset) {
        Rendered r;
        if (!r.Open(Movie(SolidShapes()), size, size)) return false;
        r.Step();
        r.Frame();
        recalled = r.draw->CalibrationRecalled();
        offset = r.draw->SampleOffset();
        column = r.draw->SampleColumn();
        return r.draw->Calibrated();
    };
    bool recalled = false;
    float measured = 0, offset = 0;
    if (!draw(64, recalled, measured)) GTEST_SKIP() << "no GL context or no stable calibration";
    const float measuredColumn = column;
    EXPECT_FALSE(recalled) << "nothing was kept yet";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(draw(64, recalled, offset));
    EXPECT_TRUE(recalled);
    EXPECT_EQ(offset, measured) << "the kept answer is exact";
    EXPECT_EQ(column, measuredColumn);

    WriteFile(file.string(), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'n', 'e'});
    EXPECT_TRUE(draw(64, recalled, offset));
    EXPECT_FALSE(recalled) << "a garbled file is measured over";
    EXPECT_TRUE(draw(64, recalled, offset));
    EXPECT_TRUE(recalled) << "and the new answer kept";

    // A line of the older form, the row offset alone, is measured over too.
    Bytes kept = ReadFileBytes(file.string());
    const auto space = std::find(kept.begin(), kept.end(), uint8_t(' '));
    ASSERT_NE(space, kept.end());
    kept.erase(space, std::find(space, kept.end(), uint8_t('\n')));
    WriteFile(file.string(), kept);
    EXPECT_TRUE(draw(64, recalled, offset));
    EXPECT_FALSE(recalled) << "an old line is measured over";
    EXPECT_EQ(column, measuredColumn);

    // Too narrow for the probes side by side: one column at a time finds
    // the same offset.
    std::filesystem::remove_all(file.parent_path());
    EXPECT_TRUE(draw(16, recalled, offset));
    EXPECT_FALSE(recalled);
    EXPECT_EQ(offset, measured);
}

TEST(GLDrawFrame, InitBuildsTheAlphaTableAndNeedsAView) {
    VqPlayer player;
    VqPlayerScene scene(player);
    // Built without a view: initialisation reports failure, and a later frame must be harmless,
    // even a forced one with no surface.
    VqGLDraw noView(&player, &scene, nullptr);
    EXPECT_FALSE(noView.Init());
    noView.RenderFrame(nullptr, 0, 0, true);
    EXPECT_FALSE(noView.stats.drew);

    Rendered r;
    OPEN_OR_SKIP(r, Movie(SolidShapes()));
    const uint8_t* table = r.draw->AlphaTable();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[128], 64);  // (128/255)^2 * 255 = 64.25
    EXPECT_EQ(table[255], 255);
    // After this the drawer is in the same position as one that never had a view, so the next
    // frame is a no-op.
    r.draw->ReleaseView();
    EXPECT_EQ(r.draw->View(), nullptr);
    r.Frame();
    EXPECT_FALSE(r.draw->stats.drew);
}

TEST(GLDrawTextures, NamesAreNeverReusedAndQueuedDeletionsHappenNextFrame) {
    Rendered r;
    OPEN_OR_SKIP(r, Movie(SolidShapes()));
    // Creating texture names needs a current GL context. It is let go again afterwards because the
    // frame below makes its own arrangements.
    ASSERT_TRUE(r.draw->View()->MakeCurrent(r.headless.Surface()));
    EXPECT_EQ(r.draw->NewTexture(), 1u);
    EXPECT_EQ(r.draw->NewTexture(), 2u);
    EXPECT_EQ(r.draw->NewTexture(), 3u);
    r.draw->View()->ReleaseCurrent();
    // Called with no context current: it puts the name in a queue, and the live count stays at 3
    // until a frame deletes it.
    VqGLDraw::QueueTextureDelete(r.draw.get(), 2);
    VqGLDraw::QueueTextureDelete(r.draw.get(), 99);  // not live: dropped
    EXPECT_EQ(r.draw->PendingDeleteCount(), 2);
    EXPECT_EQ(r.draw->LiveTextureCount(), 3);
    r.Step();
    r.Frame();
    EXPECT_EQ(r.draw->PendingDeleteCount(), 0);
    EXPECT_EQ(r.draw->LiveTextureCount(), 2);
    ASSERT_TRUE(r.draw->View()->MakeCurrent(r.headless.Surface()));
    // Name 2 has been freed by now, yet the counter goes on to 4. A holder of the old number
    // therefore cannot end up with another texture by mistake.
    EXPECT_EQ(r.draw->NewTexture(), 4u);
    // Deletes at once instead of queueing, so it has to run before the context is released.
    r.draw->DeleteTextures();
    r.draw->View()->ReleaseCurrent();
    EXPECT_EQ(r.draw->LiveTextureCount(), 0);
}

// ---------------------------------------------------------------------------
// The reference player's screenshots

TEST(GLDrawCorpus, SolidFillMoviesMatchTheReferenceAfterTenSteps) {
    const std::string dir = CorpusDir("swfdec-image");
    if (dir.empty()) GTEST_SKIP() << "corpus folder swfdec-image is absent";
    // Movies whose every feature is drawn by now: placement changes,
    // replaced shapes and a button that a moved sprite does not replace,
    // all solid fills. (fillstyle-order overlaps three
    // rectangles of one shape whose fills the reference combines per style;
    // that is the load-time fill-side fix-up's to settle, not drawing's.)
    const char* names[] = {"clip-change-backward-5", "clip-change-backward-6", "clip-change-backward-7",
                           "clip-change-forward-5",  "clip-change-forward-6",  "clip-change-forward-7",
                           "replace-shape-shape-5",  "replace-shape-shape-6",  "replace-shape-shape-7",
                           "replace-button-movie-5", "replace-button-movie-6", "replace-button-movie-7"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Bytes swf = ReadFileBytes(dir + "/" + name + ".swf");
        RgbaImage reference;
        std::string error;
        ASSERT_TRUE(ReadPng(dir + "/" + name + ".swf.png", reference, &error)) << error;
        Rendered r;
        OPEN_OR_SKIP(r, swf, reference.width, reference.height);
        for (int step = 0; step < 10; ++step) {
            r.Step();
            r.Frame();
        }
        const ImageDifference d = CompareImages(r.Image(), reference, 24);
        ASSERT_TRUE(d.sameSize);
        // Aliased edges differ from the reference's smoothed ones: at least
        // 97 % of the pixels within 24 per channel.
        EXPECT_GE(d.shareWithin, 0.97) << d.pixelsOutside << " pixels off, by up to " << d.maxChannel;
        std::printf("%-24s %.4f of pixels within 24, max difference %d\n", name, d.shareWithin, d.maxChannel);
    }
}

}  // namespace

// Circles in a grid, in alternating fills, holes in a translucent
// rectangle, and tall curved stripes between their columns: a shape of many
// edges, none crossing, with pieces reaching through every band of rows
// and a translucent area where a seam drawn twice or left out would show.
Bytes CirclesAndStripesMovie() {
    constexpr int32_t kColumns = 64, kRows = 34, kPitchX = 250, kPitchY = 350, kR = 80;
    constexpr int32_t kWidth = kColumns * kPitchX, kHeight = kRows * kPitchY;
    SwfShape s;
    s.fills = {SwfFill::Solid(200, 40, 40), SwfFill::Solid(40, 40, 200, 200), SwfFill::Solid(40, 160, 40, 160)};
    s.Change({true, 0, 0, 0, 3}).Line(kWidth, 0).Line(0, kHeight).Line(-kWidth, 0).Line(0, -kHeight);
    const double rc = kR / std::cos(M_PI / 8);
    for (int32_t i = 0; i < kColumns; ++i) {
        for (int32_t j = 0; j < kRows; ++j) {
            const int32_t cx = i * kPitchX + kPitchX / 2, cy = j * kPitchY + kPitchY / 2;
            s.Change({true, cx + kR, cy, 3, 1 + (i + j) % 2});
            int32_t x = kR, y = 0;
            for (int k = 1; k <= 8; ++k) {
                const double a = M_PI / 4 * k, c = a - M_PI / 8;
                const int32_t qx = int32_t(std::lround(rc * std::cos(c))), qy = int32_t(std::lround(rc * std::sin(c)));
                const int32_t nx = k == 8 ? kR : int32_t(std::lround(kR * std::cos(a)));
                const int32_t ny = k == 8 ? 0 : int32_t(std::lround(kR * std::sin(a)));
                s.Curve(qx - x, qy - y, nx - qx, ny - qy);
                x = nx, y = ny;
            }
        }
    }
    // Down the left side, along the bottom, up the right side: the inside
    // is on the left.
    const int32_t height = kHeight - 100, bulge = 20;
    for (int32_t i = 1; i < kColumns; ++i) {
        s.Change({true, i * kPitchX - 15, 50, 1, 3});
        s.Curve(bulge, height / 2, -bulge, height / 2);
        s.Line(30, 0);
        s.Curve(bulge, -height / 2, -bulge, -height / 2);
        s.Line(-30, 0);
    }
    SwfTags t = WithBackground();
    AddDefineShape(t, 1, 3, 0, kWidth, 0, kHeight, s);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame();
    SwfHeader h;
    h.xMax = 800 * 20;
    h.yMax = 600 * 20;
    return BuildSwf(h, t);
}

// Whether the pixel and its eight neighbours have one colour.
bool Uniform(const RgbaImage& im, int32_t x, int32_t y) {
    const uint8_t* p = &im.pixels[(size_t(y) * size_t(im.width) + size_t(x)) * 4];
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const uint8_t* q = &im.pixels[(size_t(y + dy) * size_t(im.width) + size_t(x + dx)) * 4];
            if (std::memcmp(p, q, 3) != 0) return false;
        }
    }
    return true;
}

// The movie drawn at 800 by 600 pixels, smooth or not, with one of the
// drawing object's switches off (pictures[0]) and on (pictures[1]); `after`
// sees each drawing object once it has drawn. False without a GL context.
bool DrawBothWays(const Bytes& movie, bool smooth, bool VqGLDraw::*option, RgbaImage pictures[2],
                  const std::function<void(int, const VqGLDraw&)>& after) {
    for (int on = 0; on < 2; ++on) {
        Rendered r;
        r.smooth = smooth;
        if (!r.Open(movie, 800, 600)) return false;
        (*r.draw).*option = on != 0;
        pictures[on] = r.StepAndDraw();
        after(on, *r.draw);
    }
    return true;
}

// How many of the pixels `counted` takes differ between the pictures in
// their first `bytes` channels; the first is reported.
int32_t ChangedPixels(const RgbaImage& a, const RgbaImage& b, size_t bytes,
                      const std::function<bool(int32_t, int32_t)>& counted) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size()) return -1;
    int32_t changed = 0;
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            if (!counted(x, y)) continue;
            const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 4;
            if (std::memcmp(&a.pixels[at], &b.pixels[at], bytes) == 0) continue;
            if (!changed++) ADD_FAILURE() << "first changed at (" << x << ", " << y << ")";
        }
    }
    return changed;
}

// A shape of many edges is swept in bands of rows on worker threads. The
// bands meet exactly: away from the edges (where a curved side cut at a
// band's edge is drawn through other points along it) every pixel is the
// one the sweep of the whole shape draws, aliased and multisampled; a seam
// in the translucent area would change a row of them.
TEST(GLDrawBands, ALargeShapeSweptInBandsDrawsAsOneSweep) {
    const Bytes movie = CirclesAndStripesMovie();
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "high quality" : "low quality");
        RgbaImage pictures[2];
        if (!DrawBothWays(movie, smooth, &VqGLDraw::bandedSweep, pictures, [](int banded, const VqGLDraw& draw) {
                EXPECT_EQ(draw.stats.bandedGroups, banded);
                EXPECT_EQ(draw.stats.shapesFailed, 0);
            }))
            GTEST_SKIP() << "no headless GL context";
        const RgbaImage& one = pictures[0];
        int32_t uniform = 0;
        const int32_t changed = ChangedPixels(one, pictures[1], 3, [&](int32_t x, int32_t y) {
            const bool inside = x > 0 && y > 0 && x + 1 < one.width && y + 1 < one.height;
            return inside && Uniform(one, x, y) && ++uniform;
        });
        EXPECT_GT(uniform, 100000);
        EXPECT_EQ(changed, 0);
    }
}

// A tangle of self-crossing polygons leaves many of its trapezoids as
// slivers that pass between the samples of the rows they reach, the pixel
// centres or a multisample buffer's samples; dropping them changes no
// pixel, whatever their sides do: crossed within the trapezoid, steep
// enough that a snapped corner moves them across, curved.
TEST(GLDrawSamples, SliversBetweenTheSamplesAreDroppedWithoutChangingAPixel) {
    const Bytes movie = BigShapeMovie(8000);
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "multisampled" : "aliased");
        RgbaImage pictures[2];
        int64_t trapezoids[2] = {};
        bool known = true;
        if (!DrawBothWays(movie, smooth, &VqGLDraw::sampleColumnSkipping, pictures,
                          [&](int skipping, const VqGLDraw& draw) {
                              known = known && (!smooth || draw.stats.multisampled) &&
                                      draw.SampleColumn() != VqGLDraw::kNoColumn;
                              trapezoids[skipping] = draw.stats.trapezoids;
                          }))
            GTEST_SKIP() << "no headless GL context";
        if (!known) GTEST_SKIP() << "no multisample buffer or no stable calibration across";
        EXPECT_LT(trapezoids[1] * 10, trapezoids[0] * 9) << trapezoids[1] << " of " << trapezoids[0];
        EXPECT_EQ(ChangedPixels(pictures[0], pictures[1], 4, [](int32_t, int32_t) { return true; }), 0);
    }
}

namespace {

// A square outlined 8 pixels wide, its tag's bounds around the edges only
// (as many writers give them), moves across the stage: each partial frame
// is the full frame, with no corner of the outline cut off nor left behind.
TEST(GLDrawPartial, ThickOutlinesBeyondTheTagsBoundsAreRedrawn) {
    SwfTags t;
    SwfShape s;
    s.lines = {SwfLine{8 * 20, 0x20, 0x40, 0xC0, 0xFF}};
    s.Change({true, 0, 0, 0, 0, 1});
    s.Line(16 * 20, 0).Line(0, 16 * 20).Line(-16 * 20, 0).Line(0, -16 * 20);
    AddDefineShape(t, 1, 3, 0, 16 * 20, 0, 16 * 20, s);
    AddPlace(t, {1, 1, 1, 1, 10 * 20, 12 * 20});
    t.ShowFrame();
    for (int i = 1; i < 6; ++i) {
        AddPlace(t, {1, -1, 1, 1, (10 + 9 * i) * 20, (12 + 5 * i) * 20, true});
        t.ShowFrame();
    }
    const Bytes swf = Movie(t, 6);
    Rendered partial, full;
    OPEN_OR_SKIP(partial, swf);
    OPEN_OR_SKIP(full, swf);
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        partial.Step();
        full.Step();
        partial.Frame();
        full.Frame(true);
        EXPECT_EQ(partial.draw->stats.partial, step > 1);
        const RgbaImage a = partial.Image(), b = full.Image();
        EXPECT_TRUE(a.pixels == b.pixels) << CompareImages(a, b, 0).pixelsOutside << " pixels differ";
    }
}

}  // namespace
