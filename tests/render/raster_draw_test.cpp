// The raster backend drawn with no GL context: golden scenes (curves, thin
// strokes, gradients, rotated bitmaps, a mask), edge coverage, colour
// transforms, nested masks, partial redraw against full frames, buttons'
// hit areas, targets, and hostile numbers.
#include <gtest/gtest.h>

#include <set>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/button_clip.h"
#include "player/drawn_frame.h"
#include "player/headless_frame.h"
#include "tests/render/headless_scene.h"
#include "tests/render/raster_scene.h"
#include "tests/support/button_movie.h"
#include "tests/support/font_writer.h"
#include "tests/support/bitmap_writer.h"
#include "tests/support/shape_writer.h"
#include "tests/support/sound_movie.h"

namespace {

constexpr int32_t kW = 200, kH = 150;  // the stage, pixels
const Rgb kBackground{0xF0, 0xF0, 0xE0};

Bytes Movie(const SwfTags& body, uint16_t frames = 1, int32_t w = kW, int32_t h = kH, uint8_t version = 6) {
    SwfTags tags;
    tags.SetBackgroundColor(0xF0, 0xF0, 0xE0);
    tags.Raw(body.Data());
    SwfHeader header;
    header.version = version;
    header.xMax = w * 20;
    header.yMax = h * 20;
    header.frameCount = frames;
    return BuildSwf(header, tags);
}

struct Place {
    uint16_t depth;
    int id = -1;  // -1: move the character at the depth
    double scale = 1, degrees = 0;
    double tx = 0, ty = 0;  // pixels
    uint16_t clipDepth = 0;
    bool cxform = false;
    int32_t mult[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
};

void AddPlace(SwfTags& tags, const Place& p) {
    SwfBits b;
    b.U8(uint8_t(0x04 | (p.id >= 0 ? 0x02 : 0x01) | (p.cxform ? 0x08 : 0) | (p.clipDepth ? 0x40 : 0)));
    b.U16(p.depth);
    if (p.id >= 0) b.U16(uint16_t(p.id));
    const double a = p.degrees * M_PI / 180;
    const int32_t c = int32_t(std::lround(p.scale * std::cos(a) * 65536));
    const int32_t s = int32_t(std::lround(p.scale * std::sin(a) * 65536));
    b.Matrix(c != 65536, c, c, s != 0, s, -s, int32_t(std::lround(p.tx * 20)), int32_t(std::lround(p.ty * 20)));
    if (p.cxform) b.Cxform(true, true, p.mult, true, p.add);
    if (p.clipDepth) b.U16(p.clipDepth);
    tags.Tag(26, b.Data());
}

// A polygon from points in pixels, with one fill and optionally a line.
void AddPolygon(SwfTags& tags, uint16_t id, const std::vector<std::pair<double, double>>& pixels, SwfFill fill,
                std::vector<SwfLine> lines = {}) {
    SwfShape s;
    s.fills = {fill};
    s.lines = lines;
    std::vector<std::pair<int32_t, int32_t>> twips;
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (auto [x, y] : pixels) {
        const int32_t tx = int32_t(std::lround(x * 20)), ty = int32_t(std::lround(y * 20));
        twips.push_back({tx, ty});
        x0 = std::min(x0, tx), x1 = std::max(x1, tx), y0 = std::min(y0, ty), y1 = std::max(y1, ty);
    }
    s.Polygon(twips, 0, 1, lines.empty() ? 0 : 1);
    AddDefineShape(tags, id, 3, x0, x1, y0, y1, s);
}

void AddRect(SwfTags& tags, uint16_t id, double x0, double y0, double x1, double y1, SwfFill fill) {
    AddPolygon(tags, id, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fill);
}

// An ellipse of eight quadratic curves around (cx, cy), radii in pixels,
// appended to s with the given styles.
void Ellipse(SwfShape& s, double cx, double cy, double rx, double ry, int fill1, int line) {
    const double k = 1 / std::cos(M_PI / 8);
    auto at = [&](double angle, double scale) {
        return std::pair<int32_t, int32_t>{int32_t(std::lround((cx + rx * scale * std::cos(angle)) * 20)),
                                           int32_t(std::lround((cy + ry * scale * std::sin(angle)) * 20))};
    };
    auto start = at(0, 1);
    s.Change({true, start.first, start.second, 0, fill1, line});
    auto cur = start;
    for (int i = 0; i < 8; ++i) {
        const auto c = at((i + 0.5) * M_PI / 4, k);
        const auto p = i == 7 ? start : at((i + 1) * M_PI / 4, 1);
        s.Curve(c.first - cur.first, c.second - cur.second, p.first - c.first, p.second - c.second);
        cur = p;
    }
}

void AddEllipse(SwfTags& tags, uint16_t id, double cx, double cy, double rx, double ry, SwfFill fill) {
    SwfShape s;
    s.fills = {fill};
    Ellipse(s, cx, cy, rx, ry, 1, 0);
    AddDefineShape(tags, id, 3, int32_t((cx - rx) * 20), int32_t((cx + rx) * 20), int32_t((cy - ry) * 20),
                   int32_t((cy + ry) * 20), s);
}

// Gradient square (32768 units) shrunk to `pixels` wide, centred on (cx, cy)
// pixels, turned by degrees and squeezed vertically by squeeze.
SwfFill Gradient(uint8_t type, std::vector<SwfFill::Stop> stops, double pixels, double cx, double cy,
                 double degrees = 0, double squeeze = 1) {
    SwfFill f = SwfFill::Gradient(type, std::move(stops), int32_t(cx * 20), int32_t(cy * 20));
    const double scale = pixels * 20 / 32768 * 65536, a = degrees * M_PI / 180;
    f.sx = int32_t(std::lround(scale * std::cos(a)));
    f.r0 = int32_t(std::lround(scale * std::sin(a)));
    f.r1 = int32_t(std::lround(-scale * squeeze * std::sin(a)));
    f.sy = int32_t(std::lround(scale * squeeze * std::cos(a)));
    return f;
}

// A bitmap fill whose pixels are `pixels` screen pixels wide, turned by
// degrees about (tx, ty) pixels.
SwfFill BitmapFill(uint8_t type, uint16_t id, double pixels, double tx, double ty, double degrees) {
    SwfFill f = SwfFill::Bitmap(type, id, int32_t(tx * 20), int32_t(ty * 20));
    const double scale = pixels * 20 * 65536, a = degrees * M_PI / 180;
    f.sx = f.sy = int32_t(std::lround(scale * std::cos(a)));
    f.r0 = int32_t(std::lround(scale * std::sin(a)));
    f.r1 = -f.r0;
    return f;
}

RgbaImage DrawOnce(const Bytes& swf, int32_t w = kW, int32_t h = kH) {
    RasterScene r;
    if (!r.Open(swf, w, h)) return RgbaImage();
    return r.StepAndDraw();
}

// ---------------------------------------------------------------------------
// Golden scenes

SwfTags Curves() {
    SwfTags t;
    AddEllipse(t, 1, 50, 50, 40, 40, SwfFill::Solid(0xC0, 0x20, 0x20));
    AddEllipse(t, 2, 110, 70, 60, 25, SwfFill::Solid(0x20, 0x60, 0xC0, 0xA0));
    AddEllipse(t, 3, 0, 0, 30, 12, SwfFill::Solid(0x20, 0xA0, 0x40));
    // A ring: two ellipses of one style, the inner one cut out.
    SwfShape ring;
    ring.fills = {SwfFill::Solid(0x60, 0x30, 0x90)};
    Ellipse(ring, 160, 110, 30, 30, 1, 0);
    Ellipse(ring, 160, 110, 18, 18, 1, 0);
    AddDefineShape(t, 4, 3, 2600, 3800, 1600, 2800, ring);
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    AddPlace(t, {3, 3, 1, 25, 60, 120});
    AddPlace(t, {4, 4});
    t.ShowFrame();
    return t;
}

SwfTags ThinStrokes() {
    SwfTags t;
    SwfShape s;
    // Widths from a twentieth of a pixel to six pixels, each a line at a
    // slant, then a curve and a zigzag whose joins are round.
    const uint16_t widths[] = {1, 10, 20, 30, 60, 120};
    for (uint16_t w : widths) s.lines.push_back(SwfLine{w, 0x20, 0x20, 0x60, 255});
    s.lines.push_back(SwfLine{40, 0xC0, 0x20, 0x20, 0x80});
    for (int i = 0; i < 6; ++i) {
        s.Change({true, (10 + 30 * i) * 20, 10 * 20, 0, 0, i + 1});
        s.Line(20 * 20, 50 * 20);
    }
    s.Change({true, 10 * 20, 100 * 20, 0, 0, 3});
    s.Curve(40 * 20, -40 * 20, 40 * 20, 40 * 20);
    s.Change({true, 100 * 20, 130 * 20, 0, 0, 5});
    for (int i = 0; i < 4; ++i) s.Line(20 * 20, (i % 2 ? 30 : -30) * 20);
    s.Change({true, 10 * 20, 80 * 20, 0, 0, 7});
    s.Line(180 * 20, 10 * 20);
    AddDefineShape(t, 1, 3, 0, kW * 20, 0, kH * 20, s);
    AddPlace(t, {1, 1});
    t.ShowFrame();
    return t;
}

SwfTags Gradients() {
    SwfTags t;
    const std::vector<SwfFill::Stop> three = {{0, 255, 0, 0, 255}, {128, 255, 255, 0, 255}, {255, 0, 0, 255, 255}};
    AddRect(t, 1, 5, 5, 95, 70, Gradient(0x10, three, 80, 50, 37, 30));
    AddRect(t, 2, 105, 5, 195, 70,
            Gradient(0x12, {{0, 255, 255, 255, 255}, {100, 255, 160, 0, 255}, {200, 160, 0, 60, 255}, {255, 30, 0, 60, 255}},
                     80, 150, 37, -35, 0.5));
    AddRect(t, 3, 20, 80, 80, 145, SwfFill::Solid(0x20, 0x60, 0xC0));
    AddRect(t, 4, 5, 95, 195, 130, Gradient(0x10, {{0, 255, 0, 0, 0}, {255, 255, 200, 0, 255}}, 190, 100, 112));
    AddEllipse(t, 5, 0, 0, 25, 25, Gradient(0x12, {{0, 255, 255, 255, 255}, {255, 0, 0, 0, 255}}, 50, 0, 0));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    AddPlace(t, {3, 3});
    AddPlace(t, {4, 4});
    Place tinted{5, 5, 1, 0, 160, 115};
    tinted.cxform = true;
    tinted.mult[0] = 128, tinted.mult[1] = 256, tinted.mult[2] = 64;
    tinted.add[2] = 120;
    AddPlace(t, tinted);
    t.ShowFrame();
    return t;
}

// An 8 by 8 picture: four coloured quarters with a white diagonal.
std::vector<uint32_t> Picture() {
    std::vector<uint32_t> p(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t quarter[4] = {0xFFC02020, 0xFF2060C0, 0xFF20A040, 0xFFE0C020};
            p[size_t(y * 8 + x)] = x == y ? 0xFFFFFFFF : quarter[(y / 4) * 2 + x / 4];
        }
    return p;
}

SwfTags RotatedBitmaps() {
    SwfTags t;
    AddArgbBitmap(t, 1, 8, 8, Picture());
    // Repeating, turned 30 degrees, each picture pixel 3 screen pixels.
    AddPolygon(t, 2, {{5, 5}, {95, 5}, {95, 145}, {5, 145}}, BitmapFill(0x40, 1, 3, 50, 75, 30));
    // Clamped, turned -20 degrees, 6 screen pixels a picture pixel: beyond
    // the picture its edge pixels go on.
    AddPolygon(t, 3, {{105, 5}, {195, 5}, {195, 145}, {105, 145}}, BitmapFill(0x41, 1, 6, 125, 45, -20));
    AddPlace(t, {1, 2});
    AddPlace(t, {2, 3});
    t.ShowFrame();
    return t;
}

// The four bitmap fill types side by side, each turned 30 degrees: the
// smoothed ones (0x40 repeating, 0x41 clipped) and those taking the nearest
// texel (0x42, 0x43). Drawn as SWF 8 and as SWF 6, where every type takes
// the nearest texel.
SwfTags BitmapFillTypes() {
    SwfTags t;
    AddArgbBitmap(t, 1, 8, 8, Picture());
    const uint8_t types[4] = {0x40, 0x41, 0x42, 0x43};
    for (int i = 0; i < 4; ++i) {
        const int32_t x = 5 + 48 * i;
        AddPolygon(t, uint16_t(2 + i), {{x, 5}, {x + 44, 5}, {x + 44, 145}, {x, 145}},
                   BitmapFill(types[i], 1, 3, x + 22, 75, 30));
        AddPlace(t, {uint16_t(1 + i), uint16_t(2 + i)});
    }
    t.ShowFrame();
    return t;
}

// DefineShape4 strokes. Top: zigzags 8 pixels wide with no caps and bevel
// joins, square caps and miter joins (limit 3), round caps and joins.
// Middle: triangles with no caps and miter joins, closed and with the
// close flag (a notch at the start). Bottom: a hairline, a stroke painted
// by a gradient, and a square stroked 2 pixels wide placed three times as
// wide as high (its pen scaled with it: sides 6 pixels, top and bottom 2).
SwfTags Shape4Strokes() {
    SwfTags t;
    auto zigzag = [](int32_t x, int32_t y) {
        SwfShape s;
        s.Change({true, x * 20, y * 20, 0, 0, 1}).Line(300, 500).Line(300, -500).Line(300, 500);
        return s;
    };
    const uint8_t caps[3] = {1, 2, 0}, joins[3] = {1, 2, 0};
    uint16_t id = 1;
    for (int i = 0; i < 3; ++i, ++id) {
        SwfShape s = zigzag(10 + 62 * i, 10);
        SwfLine l(160, 0x20, 0x40, 0x90);
        l.startCap = l.endCap = caps[i], l.join = joins[i];
        s.lines = {l};
        AddDefineShape(t, id, 4, 0, 4000, 0, 3000, s);
        AddPlace(t, {id, id});
    }
    for (int i = 0; i < 2; ++i, ++id) {
        SwfShape s;
        const int32_t x = (20 + 90 * i) * 20, y = 65 * 20;
        s.Change({true, x, y, 0, 0, 1}).Line(1000, 0).Line(-500, 600).Line(-500, -600);
        SwfLine l(160, 0x90, 0x30, 0x20);
        l.startCap = l.endCap = 1, l.join = 2, l.noClose = i == 1;
        s.lines = {l};
        AddDefineShape(t, id, 4, 0, 4000, 0, 3000, s);
        AddPlace(t, {id, id});
    }
    {
        SwfShape s;
        s.Change({true, 10 * 20, 110 * 20, 0, 0, 1}).Line(50 * 20, 30 * 20).Line(-50 * 20, 0);
        s.lines = {SwfLine(0, 0, 0, 0)};
        AddDefineShape(t, id, 4, 0, 4000, 0, 3000, s);
        AddPlace(t, {id, id});
        ++id;
    }
    {
        SwfShape s;
        s.Change({true, 75 * 20, 125 * 20, 0, 0, 1}).Line(50 * 20, 0);
        SwfLine l(240);
        l.hasFill = true;
        SwfFill g = SwfFill::Gradient(0x10, {{0, 255, 0, 0, 255}, {255, 0, 0, 255, 255}}, 100 * 20, 0);
        g.sx = g.sy = int32_t(50 * 20 * 65536 / 32768);
        l.fill = {g};
        s.lines = {l};
        AddDefineShape(t, id, 4, 0, 4000, 0, 3000, s);
        AddPlace(t, {id, id});
        ++id;
    }
    {
        SwfShape s;
        s.Change({true, 0, 0, 0, 0, 1}).Line(300, 0).Line(0, 300).Line(-300, 0).Line(0, -300);
        s.lines = {SwfLine(40, 0x10, 0x80, 0x30)};
        AddDefineShape(t, id, 4, 0, 300, 0, 300, s);
        SwfBits b;
        b.U8(0x06);
        b.U16(id);
        b.U16(id);
        b.Matrix(true, 3 << 16, 1 << 16, false, 0, 0, 140 * 20, 105 * 20);
        t.Tag(26, b.Data());
    }
    t.ShowFrame();
    return t;
}

// SWF 8 gradients: red to blue over 40 pixels in the middle of a band,
// padded, reflected and repeated; yellow to blue mixed in sRGB and in
// linear light; a radial gradient and a focal one (focal point 0.75 to the
// right).
SwfTags Swf8Gradients() {
    SwfTags t;
    const uint8_t spreads[3] = {0x00, 0x40, 0x80};
    for (int i = 0; i < 3; ++i) {
        SwfFill g = Gradient(0x10, {{0, 255, 0, 0, 255}, {255, 0, 0, 255, 255}}, 40, 100, 0);
        g.gradientModes = spreads[i];
        AddRect(t, uint16_t(1 + i), 5, 5 + 20 * i, 195, 20 + 20 * i, g);
        AddPlace(t, {uint16_t(1 + i), uint16_t(1 + i)});
    }
    for (int i = 0; i < 2; ++i) {
        SwfFill g = Gradient(0x10, {{0, 255, 255, 0, 255}, {255, 0, 0, 255, 255}}, 190, 100, 0);
        g.gradientModes = i ? 0x10 : 0x00;
        AddRect(t, uint16_t(4 + i), 5, 65 + 15 * i, 195, 78 + 15 * i, g);
        AddPlace(t, {uint16_t(4 + i), uint16_t(4 + i)});
    }
    for (int i = 0; i < 2; ++i) {
        SwfFill g = Gradient(i ? 0x13 : 0x12, {{0, 255, 255, 255, 255}, {255, 0, 0, 80, 255}}, 50, 50 + 100 * i, 122);
        g.focal = int16_t(i ? 192 : 0);
        AddRect(t, uint16_t(6 + i), 25 + 100 * i, 97, 75 + 100 * i, 147, g);
        AddPlace(t, {uint16_t(6 + i), uint16_t(6 + i)});
    }
    t.ShowFrame();
    return t;
}

// Spread modes and linear-RGB mixing, pixel by pixel.
TEST(RasterDraw, Swf8GradientsSpreadAndMixInLinearLight) {
    const RgbaImage im = DrawOnce(Movie(Swf8Gradients(), 1, kW, kH, 8));
    // The ramp runs from x 80 (red) to 120 (blue).
    const uint8_t* padded = im.At(150, 12);
    EXPECT_GE(padded[2], 250) << "padded: blue after the end";
    EXPECT_LE(padded[0], 5);
    const uint8_t* repeated = im.At(130, 52);  // a quarter into the second ramp
    const uint8_t* first = im.At(90, 52);
    EXPECT_NEAR(repeated[0], first[0], 8) << "repeated";
    const uint8_t* reflected = im.At(130, 32);  // a quarter back from the end, mirrored
    const uint8_t* mirror = im.At(110, 32);
    EXPECT_NEAR(reflected[0], mirror[0], 8) << "reflected";
    EXPECT_GT(std::abs(repeated[0] - reflected[0]), 60) << "repeat and reflect differ";
    const uint8_t* srgb = im.At(100, 71);
    const uint8_t* linear = im.At(100, 86);
    EXPECT_NEAR(srgb[0], 127, 6);
    EXPECT_NEAR(linear[0], 188, 6) << "linear light";
    // The focal gradient (radius 25 about x 150, focal point 0.75 to the
    // right): white there, 1.5 of the 1.75 to the circle at -0.75.
    ExpectNear(im, 168, 122, {255, 255, 255}, 40, "at the focal point");
    ExpectNear(im, 131, 122, {36, 36, 105}, 12, "far from it");
}

// A circle masks a sprite of stripes and a nested sprite; a shape above the
// mask's depths is not masked.
SwfTags Mask() {
    SwfTags t;
    AddEllipse(t, 1, 80, 75, 60, 60, SwfFill::Solid(0, 0, 0));
    for (int i = 0; i < 8; ++i)
        AddRect(t, uint16_t(10 + i), i * 25, 0, i * 25 + 12, 150, SwfFill::Solid(uint8_t(30 * i), 0x60, 0xC0));
    SwfTags inner;
    AddRect(t, 3, 0, 0, 60, 60, SwfFill::Solid(0xC0, 0x20, 0x20, 0xC0));
    AddPlace(inner, {1, 3, 1, 45});
    inner.ShowFrame().End();
    t.DefineSprite(4, 1, inner);
    SwfTags outer;
    for (int i = 0; i < 8; ++i) AddPlace(outer, {uint16_t(1 + i), 10 + i});
    AddPlace(outer, {20, 4, 1, 0, 100, 30});
    outer.ShowFrame().End();
    t.DefineSprite(5, 1, outer);
    AddRect(t, 6, 150, 110, 195, 145, SwfFill::Solid(0x20, 0xA0, 0x40));
    AddPlace(t, {1, 1, 1, 0, 0, 0, 3});
    AddPlace(t, {2, 5});
    AddPlace(t, {4, 6});
    t.ShowFrame();
    return t;
}

TEST(RasterDraw, GoldenScenes) {
    struct Scene {
        const char* name;
        SwfTags (*build)();
    };
    const Scene scenes[] = {{"raster_curves", Curves},
                            {"raster_thin_strokes", ThinStrokes},
                            {"raster_gradients", Gradients},
                            {"raster_rotated_bitmaps", RotatedBitmaps},
                            {"raster_mask", Mask},
                            {"raster_shape4_strokes", Shape4Strokes},
                            {"raster_swf8_gradients", Swf8Gradients}};
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        ExpectGolden(DrawOnce(Movie(scene.build(), 1, kW, kH, 8)), scene.name);
    }
    ExpectGolden(DrawOnce(Movie(BitmapFillTypes(), 1, kW, kH, 8)), "raster_bitmap_types_swf8");
    ExpectGolden(DrawOnce(Movie(BitmapFillTypes(), 1, kW, kH, 6)), "raster_bitmap_types_swf6");
}

// Sampling by fill type and version: only 0x40 and 0x41 in SWF 8 blend
// neighbouring texels; the others show exactly the picture's colours.
TEST(RasterDraw, OnlySmoothedFillsOfSwf8BlendTexels) {
    const std::vector<uint32_t> picture = Picture();
    std::set<uint32_t> colours;
    for (uint32_t argb : picture) colours.insert(argb & 0xFFFFFF);
    for (uint8_t version : {6, 8}) {
        const RgbaImage im = DrawOnce(Movie(BitmapFillTypes(), 1, kW, kH, version));
        for (int i = 0; i < 4; ++i) {
            int32_t blended = 0;
            for (int32_t y = 10; y < 140; ++y)
                for (int32_t x = 10 + 48 * i; x < 44 + 48 * i; ++x) {
                    const uint8_t* p = im.At(x, y);
                    blended += !colours.count(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                }
            const bool smoothed = version >= 8 && i < 2;
            if (smoothed) {
                EXPECT_GT(blended, 500) << "type " << 0x40 + i << " in SWF " << int(version);
            } else {
                EXPECT_EQ(blended, 0) << "type " << 0x40 + i << " in SWF " << int(version);
            }
        }
    }
}

// A bitmap's fully transparent pixels stay transparent under a colour
// transform that adds alpha; a translucent one takes the added alpha.
TEST(RasterDraw, TransparentBitmapPixelsStayTransparentWhenAlphaIsAdded) {
    SwfTags t;
    AddArgbBitmap(t, 1, 2, 1, {0x80000080, 0x00000000});
    AddRect(t, 2, 0, 0, 20, 10, BitmapFill(0x43, 1, 10, 0, 0, 0));
    Place p{1, 2};
    p.cxform = true;
    const int32_t mult[4] = {256, 256, 256, 256}, add[4] = {0, 0, 0, 128};
    std::copy(mult, mult + 4, p.mult);
    std::copy(add, add + 4, p.add);
    AddPlace(t, p);
    t.ShowFrame();
    const RgbaImage im = DrawOnce(Movie(t, 1, 20, 10), 20, 10);
    ExpectNear(im, 5, 5, {0, 0, 255}, 2, "translucent blue made opaque");
    ExpectNear(im, 15, 5, {0xF0, 0xF0, 0xE0}, 2, "transparent stays transparent");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Coverage and colour

TEST(RasterDraw, EdgesAreCoveredByTheirShareOfEachPixel) {
    SwfTags t;
    // 10.5 .. 30.5 pixels across, 10 .. 30 down: the left and right edges
    // cut pixels in half, the top and bottom ones lie on pixel borders.
    AddRect(t, 1, 10.5, 10, 30.5, 30, SwfFill::Solid(200, 0, 0));
    AddPlace(t, {1, 1});
    t.ShowFrame();
    const RgbaImage im = DrawOnce(Movie(t, 1, 40, 40), 40, 40);
    ExpectPixel(im, 20, 20, {200, 0, 0}, "inside");
    ExpectPixel(im, 20, 9, kBackground, "above the top edge");
    ExpectPixel(im, 20, 10, {200, 0, 0}, "below the top edge");
    // Half covered: half way between the fill and the background.
    ExpectNear(im, 10, 20, {220, 120, 112}, 2, "left edge");
    ExpectNear(im, 30, 20, {220, 120, 112}, 2, "right edge");
}

TEST(RasterDraw, ColourTransformsApplyToSolidsGradientsAndBitmaps) {
    SwfTags t;
    AddArgbBitmap(t, 1, 8, 8, std::vector<uint32_t>(64, 0xFF406080));
    AddRect(t, 2, 0, 0, 20, 20, SwfFill::Solid(0x40, 0x60, 0x80));
    AddRect(t, 3, 20, 0, 40, 20, Gradient(0x10, {{0, 0x40, 0x60, 0x80, 255}, {255, 0x40, 0x60, 0x80, 255}}, 20, 30, 10));
    AddRect(t, 4, 40, 0, 60, 20, BitmapFill(0x40, 1, 1, 40, 0, 0));
    struct Case {
        const char* what;
        int32_t mult[4], add[4];
        Rgb want;
    } cases[] = {
        {"multipliers", {128, 256, 512, 256}, {0, 0, 0, 0}, {0x20, 0x60, 0xFF}},
        {"add terms", {256, 256, 256, 256}, {-0x40, 0x10, 0x20, 0}, {0, 0x70, 0xA0}},
        {"half alpha", {256, 256, 256, 128}, {0, 0, 0, 0}, {0x98, 0xA8, 0xB0}},
        {"both, with alpha added", {0, 0, 0, 0}, {0xFF, 0, 0, 0xFF}, {0xFF, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwfTags body;
        body.Raw(t.Data());
        for (uint16_t id = 2; id <= 4; ++id) {
            Place p{id, id};
            p.cxform = true;
            std::copy(c.mult, c.mult + 4, p.mult);
            std::copy(c.add, c.add + 4, p.add);
            AddPlace(body, p);
        }
        body.ShowFrame();
        const RgbaImage im = DrawOnce(Movie(body, 1, 60, 20), 60, 20);
        ExpectNear(im, 10, 10, c.want, 2, "solid");
        ExpectNear(im, 30, 10, c.want, 2, "gradient");
        ExpectNear(im, 50, 10, c.want, 2, "bitmap");
    }
}

// One gradient under several colour transforms in one frame, a transform
// coming back after another: each instance shows its own transform.
TEST(RasterDraw, OneGradientKeepsEachInstancesColourTransform) {
    SwfTags t;
    AddRect(t, 1, 0, 0, 20, 20, Gradient(0x10, {{0, 0x40, 0x60, 0x80, 255}, {255, 0x40, 0x60, 0x80, 255}}, 20, 10, 10));
    const struct {
        bool transformed;
        int32_t mult[4], add[4];
        Rgb want;
    } instances[] = {
        {false, {256, 256, 256, 256}, {0, 0, 0, 0}, {0x40, 0x60, 0x80}},
        {true, {128, 256, 512, 256}, {0, 0, 0, 0}, {0x20, 0x60, 0xFF}},
        {true, {256, 256, 256, 256}, {-0x40, 0x10, 0x20, 0}, {0, 0x70, 0xA0}},
        {true, {128, 256, 512, 256}, {0, 0, 0, 0}, {0x20, 0x60, 0xFF}},
        {false, {256, 256, 256, 256}, {0, 0, 0, 0}, {0x40, 0x60, 0x80}},
    };
    constexpr int kCount = int(sizeof instances / sizeof instances[0]);
    for (int i = 0; i < kCount; ++i) {
        Place p{uint16_t(i + 1), 1};
        p.tx = 20 * i;
        p.cxform = instances[i].transformed;
        std::copy(instances[i].mult, instances[i].mult + 4, p.mult);
        std::copy(instances[i].add, instances[i].add + 4, p.add);
        AddPlace(t, p);
    }
    t.ShowFrame();
    const RgbaImage im = DrawOnce(Movie(t, 1, 20 * kCount, 20), 20 * kCount, 20);
    for (int i = 0; i < kCount; ++i) ExpectNear(im, 10 + 20 * i, 10, instances[i].want, 2, "instance");
}

// A mask inside masked content masks too: only where both cover is drawn.
TEST(RasterDraw, NestedMasksIntersect) {
    SwfTags t;
    AddRect(t, 1, 0, 0, 40, 80, SwfFill::Solid(0, 0, 0));   // the left half
    AddRect(t, 2, 0, 0, 80, 40, SwfFill::Solid(0, 0, 0));   // the top half
    AddRect(t, 3, 0, 0, 80, 80, SwfFill::Solid(0x20, 0x60, 0xC0));
    SwfTags inner;
    AddPlace(inner, {1, 2, 1, 0, 0, 0, 2});
    AddPlace(inner, {2, 3});
    inner.ShowFrame().End();
    t.DefineSprite(4, 1, inner);
    AddPlace(t, {1, 1, 1, 0, 0, 0, 2});
    AddPlace(t, {2, 4});
    t.ShowFrame();
    const RgbaImage im = DrawOnce(Movie(t, 1, 80, 80), 80, 80);
    ExpectPixel(im, 20, 20, {0x20, 0x60, 0xC0}, "inside both masks");
    ExpectPixel(im, 60, 20, kBackground, "inside the inner mask only");
    ExpectPixel(im, 20, 60, kBackground, "inside the outer mask only");
    ExpectPixel(im, 60, 60, kBackground, "outside both");
}

// ---------------------------------------------------------------------------
// Partial redraw

// A small square moves over a still scene: each frame redraws only the
// area that changed, and the result is a full frame of the same step.
TEST(RasterDraw, PartialRedrawMatchesFullFrames) {
    SwfTags t;
    AddEllipse(t, 1, 100, 75, 70, 50, Gradient(0x12, {{0, 255, 255, 255, 255}, {255, 0x20, 0x60, 0xC0, 255}}, 140, 100, 75));
    AddRect(t, 2, 0, 0, 12, 12, SwfFill::Solid(0xC0, 0x20, 0x20, 0xC0));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2, 1, 0, 10.3, 20});
    t.ShowFrame();
    for (int i = 1; i < 8; ++i) {
        Place move{2};
        move.degrees = 10 * i;
        move.tx = 10.3 + 17.4 * i, move.ty = 20 + 9.1 * i;
        AddPlace(t, move);
        t.ShowFrame();
    }
    const Bytes swf = Movie(t, 8);
    RasterScene partial, full;
    ASSERT_TRUE(partial.Open(swf, kW, kH));
    ASSERT_TRUE(full.Open(swf, kW, kH));
    full.alwaysFull = true;
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        const RgbaImage a = partial.StepAndDraw(), b = full.StepAndDraw();
        // cairo's scan converter starts its sample rows at the clip, so an
        // edge pixel may come out a unit or so apart when the area redrawn
        // cuts through it.
        const ImageDifference d = CompareImages(a, b, 4);
        EXPECT_EQ(d.pixelsOutside, 0) << "differs by up to " << d.maxChannel;
        const VqRasterFrameStats& s = partial.draw->stats;
        EXPECT_EQ(s.partial, step > 1);
        if (step > 1) {
            EXPECT_LT(int64_t(s.areaWidth) * s.areaHeight, kW * kH / 10) << "the changed area is small";
            EXPECT_GT(s.areaWidth, 12);
        }
    }
    // A frame with no step between changes nothing and draws nothing.
    partial.Frame();
    EXPECT_FALSE(partial.draw->stats.drew);
}

// ---------------------------------------------------------------------------
// Buttons

struct After {
    bool handled;
    const void* current;  // the current button clip's class of place: null or not
    int32_t state;
    int32_t rootFrame;
    bool operator==(const After&) const = default;
};

After TickOnce(VqPlayer& p, VqFrameDrawer& frame, int32_t x, int32_t y, bool down) {
    After a;
    a.handled = p.Tick(&frame, x, y, down, true);
    a.current = p.currentButton ? &frame : nullptr;
    a.state = p.currentButton ? int32_t(p.currentButton->currentFrame) : -1;
    a.rootFrame = p.rootClip ? int32_t(p.rootClip->currentFrame) : -1;
    return a;
}

// A walk of the mouse over the stage, pressed and released at random, finds
// the same buttons in the same states through the raster backend's hit test
// as through the headless one, and the shown state is in the pixels.
TEST(RasterDraw, ButtonHitTestsAgreeWithTheHeadlessFrame) {
    namespace bm = button_movie;
    RasterScene r;
    ASSERT_TRUE(r.Open(bm::Build(), bm::kStageW, bm::kStageH));
    VqDrawnFrame drawn(*r.draw);
    VqPlayer other;
    other.loop = true;
    {
        const Bytes swf = bm::Build();
        MemoryStream stream(swf);
        VqSwfReader reader;
        ASSERT_TRUE(other.Init() && reader.LoadMovie(stream, other));
    }
    VqHeadlessFrame headless(other, bm::kStageW, bm::kStageH);
    uint32_t seed = 777;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int32_t over = 0;
    for (int i = 0; i < 300; ++i) {
        const int32_t x = int32_t(next(bm::kStageW + 10)) - 5, y = int32_t(next(bm::kStageH + 10)) - 5;
        const bool down = next(3) == 0;
        After a = TickOnce(*r.player, drawn, x, y, down);
        After b = TickOnce(other, headless, x, y, down);
        a.current = a.current ? &headless : nullptr;  // compared as present or not
        ASSERT_EQ(a, b) << "step " << i << " at " << x << "," << y << (down ? " down" : "");
        over += a.state >= 0;
    }
    EXPECT_GT(over, 10) << "the walk hardly met the button";
}

// The states a user walks the button through show in the pixels, one
// frame after the tick that changes them, and a release over the hit area
// runs the button's action.
TEST(RasterDraw, ButtonStatesShowInThePixels) {
    namespace bm = button_movie;
    RasterScene r;
    ASSERT_TRUE(r.Open(bm::Build(), bm::kStageW, bm::kStageH));
    VqDrawnFrame drawn(*r.draw);
    struct Step {
        const char* what;
        int32_t x, y;
        bool down;
        const uint8_t* shown;
        bool marker;
    } steps[] = {
        {"outside", -1, -1, false, bm::kUp, false},
        {"over the shown square", 30, 20, false, bm::kUp, false},
        {"still over it", 30, 20, false, bm::kOver, false},
        {"pressed", 30, 20, true, bm::kOver, false},
        {"held", 30, 20, true, bm::kDown, false},
        {"released over the hit area only", 45, 35, false, bm::kDown, false},
        {"the action has run", 45, 35, false, bm::kOver, true},
        {"off the hit area", 55, 35, false, bm::kOver, true},
        {"gone", 55, 35, false, bm::kUp, true},
    };
    for (const Step& s : steps) {
        r.player->Tick(&drawn, s.x, s.y, s.down, true);
        const RgbaImage im = r.Image();
        ExpectPixel(im, 30, 20, {s.shown[0], s.shown[1], s.shown[2]}, s.what);
        ExpectPixel(im, 45, 35, {255, 255, 255}, std::string(s.what) + ", the hit area is not drawn");
        const uint8_t* m = s.marker ? bm::kMarker : bm::kBackground;
        ExpectPixel(im, 5, 55, {m[0], m[1], m[2]}, std::string(s.what) + ", marker");
    }
}

// ---------------------------------------------------------------------------
// Targets

TEST(RasterDraw, TargetsAreCheckedAndTheCallersBufferIsDrawnInto) {
    SwfTags t;
    AddRect(t, 1, 0, 0, 10, 10, SwfFill::Solid(0x20, 0x60, 0xC0, 0x80));
    AddPlace(t, {1, 1});
    t.ShowFrame();
    RasterScene r;
    ASSERT_TRUE(r.Open(Movie(t, 1, 20, 20), 20, 20));
    EXPECT_FALSE(r.draw->SetSize(0, 10));
    EXPECT_FALSE(r.draw->SetSize(10, VqRasterDraw::kMaxSide + 1));
    EXPECT_EQ(r.draw->Pixels(), nullptr) << "a refused size leaves no target";
    r.Frame();  // draws nothing and does not crash
    EXPECT_FALSE(r.draw->stats.drew);

    std::vector<uint32_t> buffer(24 * 20, 0x12345678);
    EXPECT_FALSE(r.draw->SetTarget(buffer.data(), 20, 20, 79)) << "a stride that is not whole pixels";
    EXPECT_FALSE(r.draw->SetTarget(buffer.data(), 20, 20, 76)) << "a stride shorter than a row";
    ASSERT_TRUE(r.draw->SetTarget(buffer.data(), 20, 20, 96));
    r.Step();
    r.Frame();
    EXPECT_TRUE(r.draw->stats.drew);
    EXPECT_FALSE(r.draw->stats.partial) << "a new target is drawn in full";
    // Half-transparent blue over the background, premultiplied and opaque.
    EXPECT_EQ(buffer[5 * 24 + 5], 0xFF88A8D0u);
    EXPECT_EQ(buffer[15 * 24 + 15], 0xFFF0F0E0u);
    EXPECT_EQ(buffer[5 * 24 + 22], 0x12345678u) << "past the row's pixels the buffer is left alone";
    EXPECT_EQ(r.Image().At(5, 5)[2], 0xD0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Hostile numbers

// Huge coordinates and strokes, degenerate gradient and bitmap matrices, a
// gradient without stops, a bitmap fill naming no bitmap (a bitmap of no
// pixels does not load): each draws what it can or nothing, in bounded time
// and memory, and the shape placed after them still draws.
TEST(RasterDraw, HostileNumbersDrawWithoutHarm) {
    SwfTags t;
    AddArgbBitmap(t, 1, 8, 8, Picture());
    constexpr int32_t kHuge = 1 << 28;  // twips
    {
        // A triangle reaching far beyond the stage, stroked a mile wide.
        SwfShape s;
        s.fills = {SwfFill::Solid(0x20, 0x60, 0xC0)};
        s.lines = {SwfLine{65535, 0xC0, 0x20, 0x20, 0x80}};
        s.Change({true, -kHuge, -kHuge, 0, 1, 1});
        s.Line(2 * kHuge, 0);
        s.Curve(0, kHuge, -kHuge, kHuge);
        s.Line(-kHuge, -2 * kHuge);
        AddDefineShape(t, 3, 3, -kHuge, kHuge, -kHuge, kHuge, s);
    }
    SwfFill flatGradient = Gradient(0x10, {{0, 255, 0, 0, 255}, {255, 0, 255, 0, 255}}, 0, 50, 50);
    flatGradient.sx = flatGradient.sy = flatGradient.r0 = flatGradient.r1 = 0;
    AddRect(t, 4, 0, 0, 50, 50, flatGradient);
    AddRect(t, 5, 50, 0, 100, 50, SwfFill::BareType(0x12));
    SwfFill flatBitmap = BitmapFill(0x40, 1, 0, 0, 0, 0);
    AddRect(t, 6, 100, 0, 150, 50, flatBitmap);
    AddRect(t, 7, 150, 0, 200, 50, BitmapFill(0x41, 2, 1, 150, 0, 0));
    SwfFill hugeBitmap = BitmapFill(0x40, 1, 1, 0, 0, 0);
    hugeBitmap.sx = hugeBitmap.sy = INT32_MAX;
    hugeBitmap.tx = -kHuge;
    AddRect(t, 8, 0, 50, 100, 100, hugeBitmap);
    SwfFill tinyBitmap = BitmapFill(0x40, 1, 1, 0, 0, 0);
    tinyBitmap.sx = tinyBitmap.sy = 1;
    AddRect(t, 9, 100, 50, 200, 100, tinyBitmap);
    AddRect(t, 10, 90, 120, 110, 140, SwfFill::Solid(0x20, 0xA0, 0x40));
    for (uint16_t id = 3; id <= 9; ++id) AddPlace(t, {id, id});
    // Scaled as far as a matrix goes.
    Place far{20, 3};
    far.scale = 32767;
    AddPlace(t, far);
    AddPlace(t, {30, 10});
    t.ShowFrame();

    RasterScene r;
    ASSERT_TRUE(r.Open(Movie(t), kW, kH));
    const RgbaImage im = r.StepAndDraw();
    EXPECT_TRUE(r.draw->stats.drew);
    EXPECT_EQ(r.draw->stats.shapesFailed, 0);
    ExpectPixel(im, 100, 130, {0x20, 0xA0, 0x40}, "the last shape");
    // A gradient squeezed to a line leaves the plane beyond its ends,
    // under its last colour; beneath it lies the triangle.
    ExpectPixel(im, 25, 25, {0, 255, 0}, "the flat gradient");
    r.Step();
    r.Frame(true);
    EXPECT_TRUE(r.draw->stats.drew) << "the next frame draws too";
    ExpectPixel(r.Image(), 100, 130, {0x20, 0xA0, 0x40}, "the last shape, again");
}

}  // namespace

namespace {

// Static text: each glyph of the font drawn where the pen puts it, in the
// record's colour through the placement's colour transform.
TEST(RasterDraw, TextGlyphsAreFilledInTheirColour) {
    SwfTags t;
    t.Tag(10, DefineFontBody(1, {SquareGlyph(512), SquareGlyph(1024)}));
    SwfText text;
    text.id = 2;
    text.tx = 400, text.ty = 400;
    SwfTextRecord record;
    record.fontId = 1, record.height = 400, record.hasColor = true, record.r = 200;
    record.glyphs = {{0, 600}, {1, 0}};  // 10 pixels square, then 20 a little further on
    text.records = {record};
    t.Tag(11, DefineTextBody(text, false));
    Place p{1, 2};
    p.cxform = true;
    p.add[2] = 100;
    AddPlace(t, p);
    t.ShowFrame();
    const RgbaImage im = DrawOnce(Movie(t, 1, 80, 60), 80, 60);
    ExpectPixel(im, 25, 25, {200, 0, 100}, "the first glyph");
    ExpectPixel(im, 35, 25, kBackground, "between the glyphs");
    ExpectPixel(im, 60, 35, {200, 0, 100}, "the second glyph");
    ExpectPixel(im, 25, 35, kBackground, "below the first glyph");
}

// Gradients whose colours agree in their top five bits share the first
// one's ramp, and draw its colours, as they do through the OpenGL backend.
TEST(RasterDraw, GradientsThatLookTheSameShareTheFirstOnesColours) {
    SwfTags t;
    AddRect(t, 1, 0, 0, 40, 20, Gradient(0x10, {{0, 0xF8, 0, 0, 255}, {255, 0xF8, 0, 0, 255}}, 40, 20, 10));
    AddRect(t, 2, 40, 0, 80, 20, Gradient(0x10, {{0, 0xFF, 0, 0, 255}, {255, 0xFF, 0, 0, 255}}, 40, 60, 10));
    AddRect(t, 3, 0, 20, 80, 40, Gradient(0x10, {{0, 0xF0, 0, 0, 255}, {255, 0xF0, 0, 0, 255}}, 80, 40, 30));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    AddPlace(t, {3, 3});
    t.ShowFrame();
    const RgbaImage im = DrawOnce(Movie(t, 1, 80, 40), 80, 40);
    ExpectPixel(im, 20, 10, {0xF8, 0, 0}, "the first gradient");
    ExpectPixel(im, 60, 10, {0xF8, 0, 0}, "a gradient differing below the top five bits");
    ExpectPixel(im, 40, 30, {0xF0, 0, 0}, "one differing in them");
}

}  // namespace

namespace {

// Forgotten bitmaps are converted again from the characters when drawn.
TEST(RasterDraw, BitmapsForgottenAreConvertedAgain) {
    SwfTags t;
    AddArgbBitmap(t, 1, 8, 8, std::vector<uint32_t>(64, 0xFF406080));
    AddRect(t, 2, 0, 0, 20, 20, BitmapFill(0x41, 1, 1, 0, 0, 0));
    AddPlace(t, {1, 2});
    t.ShowFrame();
    RasterScene r;
    ASSERT_TRUE(r.Open(Movie(t, 1, 20, 20), 20, 20));
    ExpectPixel(r.StepAndDraw(), 10, 10, {0x40, 0x60, 0x80}, "first drawn");
    r.draw->DeleteTextures();
    r.Frame(true);
    ExpectPixel(r.Image(), 10, 10, {0x40, 0x60, 0x80}, "drawn again");
}

}  // namespace

namespace {

// The edges of one line style are stroked as one: where two of them cross,
// a translucent line is no darker than along its length.
TEST(RasterDraw, ATranslucentLineStyleDoesNotDarkenWhereItCrossesItself) {
    SwfTags t;
    SwfShape s;
    s.lines = {SwfLine{100, 0x20, 0x40, 0xC0, 0x80}};
    s.Change({true, 10 * 20, 30 * 20, 0, 0, 1});
    s.Line(60 * 20, 0);
    s.Change({true, 40 * 20, 0, 0, 0, 1});
    s.Line(0, 60 * 20);
    AddDefineShape(t, 1, 3, 0, 80 * 20, 0, 60 * 20, s);
    AddPlace(t, {1, 1});
    t.ShowFrame();
    const RgbaImage im = DrawOnce(Movie(t, 1, 80, 60), 80, 60);
    const uint8_t* along = im.At(20, 30);
    ExpectPixel(im, 40, 30, {along[0], along[1], along[2]}, "the crossing");
    EXPECT_NE(along[0], kBackground.r) << "the line is drawn";
}

}  // namespace

namespace {

bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A square outlined 16 pixels wide moves across the stage, its tag's bounds
// around the edges only (as many writers give them): each frame's redrawn
// area holds the outline, so partial frames are the full frames, with no
// corner of the outline cut off nor left behind.
TEST(RasterDraw, PartialRedrawHoldsThickOutlinesBeyondTheBounds) {
    SwfTags t;
    SwfShape s;
    s.lines = {SwfLine{16 * 20, 0x20, 0x40, 0xC0, 0xFF}};
    s.Change({true, 0, 0, 0, 0, 1});
    s.Line(30 * 20, 0).Line(0, 30 * 20).Line(-30 * 20, 0).Line(0, -30 * 20);
    AddDefineShape(t, 1, 3, 0, 30 * 20, 0, 30 * 20, s);
    AddPlace(t, {1, 1, 1, 0, 20, 30});
    t.ShowFrame();
    for (int i = 1; i < 8; ++i) {
        Place move{1};
        move.tx = 20 + 13.5 * i, move.ty = 30 + 7.25 * i;
        AddPlace(t, move);
        t.ShowFrame();
    }
    const Bytes swf = Movie(t, 8);
    RasterScene partial, full;
    ASSERT_TRUE(partial.Open(swf, kW, kH));
    ASSERT_TRUE(full.Open(swf, kW, kH));
    full.alwaysFull = true;
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        const RgbaImage a = partial.StepAndDraw(), b = full.StepAndDraw();
        const ImageDifference d = CompareImages(a, b, 4);
        EXPECT_EQ(d.pixelsOutside, 0) << "differs by up to " << d.maxChannel;
        EXPECT_EQ(partial.draw->stats.partial, step > 1);
    }
}

}  // namespace

// ffmpeg's movies free their one picture and define it again every frame:
// each frame shows its own picture, the one ffmpeg itself decodes there.
TEST(RasterDraw, AnFfmpegMoviePlaysAsVideo) {
    if (!RunQuietly("ffmpeg -version")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string movie = TempPath("video.swf"), raw = TempPath("video.rgb");
    // A test picture whose hues turn a third of the way round each frame.
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=64x32:rate=10:duration=0.3 -vf hue=H=2*PI*t*3.3 "
                           "-f swf -c:v mjpeg -q:v 2 " + movie));
    ASSERT_TRUE(RunQuietly("ffmpeg -y -i " + movie + " -f rawvideo -pix_fmt rgb24 " + raw));
    Bytes file = ReadFileBytes(movie);
    const Bytes pictures = ReadFileBytes(raw);
    std::remove(movie.c_str());
    std::remove(raw.c_str());
    ASSERT_EQ(pictures.size(), 3u * 64 * 32 * 3);
    // ffmpeg leaves the frame count at 0: written in, all three are read.
    const size_t countAt = 8 + (5 + 4 * size_t(file[8] >> 3) + 7) / 8 + 2;
    file[countAt] = 3;
    RasterScene r;
    ASSERT_TRUE(r.Open(file, 64, 32));
    for (int frame = 0; frame < 3; ++frame) {
        const RgbaImage im = r.StepAndDraw();
        double own = 0, other = 0;
        const int otherFrame = (frame + 1) % 3;
        for (int32_t i = 0; i < 64 * 32; ++i)
            for (int c = 0; c < 3; ++c) {
                own += std::abs(im.pixels[size_t(i) * 4 + size_t(c)] - pictures[size_t(frame * 64 * 32 + i) * 3 + size_t(c)]);
                other += std::abs(im.pixels[size_t(i) * 4 + size_t(c)] -
                                  pictures[size_t(otherFrame * 64 * 32 + i) * 3 + size_t(c)]);
            }
        own /= 64 * 32 * 3, other /= 64 * 32 * 3;
        EXPECT_LT(own, 3.0) << "frame " << frame;
        EXPECT_GT(other, own + 20) << "frame " << frame << " is told apart from the next";
    }
}

// A stroke whose style keeps it from scaling keeps its width under a
// placement three times as large; one that scales grows with it.
TEST(RasterDraw, NonScalingStrokesKeepTheirWidth) {
    for (bool scales : {true, false}) {
        SCOPED_TRACE(scales);
        SwfTags t;
        SwfShape s;
        s.Change({true, 0, 0, 0, 0, 1}).Line(400, 0).Line(0, 400).Line(-400, 0).Line(0, -400);
        SwfLine l(40, 0x10, 0x80, 0x30);  // 2 pixels
        l.noHScale = l.noVScale = !scales;
        s.lines = {l};
        AddDefineShape(t, 1, 4, 0, 400, 0, 400, s);
        AddPlace(t, {1, 1, 3, 0, 30, 30});
        t.ShowFrame();
        const RgbaImage im = DrawOnce(Movie(t, 1, 100, 100, 8), 100, 100);
        // The left side runs down x = 30: 6 pixels wide scaled, else 2.
        ExpectNear(im, 30, 60, {0x10, 0x80, 0x30}, 30, "on the side");
        const Rgb beside = scales ? Rgb{0x10, 0x80, 0x30} : Rgb{0xF0, 0xF0, 0xE0};
        ExpectNear(im, 32, 60, beside, 30, "two pixels in");
    }
}
