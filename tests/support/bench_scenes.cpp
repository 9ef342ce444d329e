/*
 * Builds scenes of many small shapes, of one shape with many edges, or of nested animated sprites,
 * each returned as a finished SWF file. Scene and NestedSprites first call AddShapes, which takes
 * ids 1 to 16, then define their sprites from id 100 up, and place them last, since a character
 * must be defined before it is used. Fixed seeds make repeated runs of one build give the same
 * scene.
 */
#include "tests/support/bench_scenes.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/support/shape_writer.h"

namespace bench_scenes {

namespace {

constexpr int kShapeKinds = 16;
constexpr int kPerSprite = 10000;

// Shape kinds 1..16: circles of eight curves and triangles with one curved
// side, 6 to 20 pixels across, in assorted solid colours.
void AddShapes(SwfTags& t) {
    for (int k = 0; k < kShapeKinds; ++k) {
        SwfShape s;
        s.fills = {SwfFill::Solid(uint8_t(40 + k * 13), uint8_t(200 - k * 9), uint8_t(90 + k * 7))};
        // The radius runs from 3 to 10 pixels and repeats after eight kinds, so k = 1 and k = 9
        // are triangles of one size in different colours.
        const int32_t r = (3 + k % 8) * 20;
        if (k % 2 == 0) {
            AddCirclePath(s, r, 1);
        } else {
            s.Change({true, -r, r, 0, 1});
            s.Curve(r, -2 * r, r, 0);
            s.Line(0, 2 * r);
            s.Line(-2 * r, 0);
        }
        AddDefineShape(t, uint16_t(k + 1), 3, -r, r, -r, r, s);
    }
}

Bytes Build(const SwfTags& t, uint16_t frames = 1) {
    SwfHeader h;
    h.xMax = kWidth * 20;
    h.yMax = kHeight * 20;
    h.frameCount = frames;
    return BuildSwf(h, t);
}

// PlaceObject2 moving the character at depth to (x, y) twips, turned.
void Move(SwfTags& t, uint16_t depth, int id, int32_t x, int32_t y, double degrees) {
    SwfBits b;
    b.U8(uint8_t(0x04 | (id >= 0 ? 0x02 : 0x01)));
    b.U16(depth);
    if (id >= 0) b.U16(uint16_t(id));
    const double a = degrees * M_PI / 180;
    const int32_t c = int32_t(std::lround(std::cos(a) * 65536)), s = int32_t(std::lround(std::sin(a) * 65536));
    // The scale is written even when it is 1, while the rotation is left out when s rounds to 0.
    // At 180 degrees s is 0 but c is -65536, so the turn then rests on the scale alone.
    b.Matrix(true, c, c, s != 0, s, -s, x, y);
    t.Tag(26, b.Data());
}

}  // namespace

Bytes Scene(int shapes) {
    SwfTags t;
    t.SetBackgroundColor(250, 250, 245);
    AddShapes(t);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> x(0, kWidth * 20), y(0, kHeight * 20);
    std::uniform_int_distribution<int> kind(1, kShapeKinds);
    // shapes must be at least 1, because the sprite count below divides by this. The cap also
    // keeps the depths inside the sprite within 16 bits.
    const int perSprite = std::min(shapes, kPerSprite);
    SwfTags sprite;
    for (int i = 0; i < perSprite; ++i) sprite.PlaceObject2(uint16_t(i + 1), kind(random), x(random), y(random));
    sprite.ShowFrame().End();
    t.DefineSprite(100, 1, sprite);
    // Rounded up, and every copy is a full one: 25000 shapes give 3 sprites of 10000, so 30000 are
    // drawn. Copies are shifted by 10 pixels across and 7.5 down.
    const int sprites = (shapes + perSprite - 1) / perSprite;
    for (int s = 0; s < sprites; ++s) t.PlaceObject2(uint16_t(s + 1), 100, (s % 3) * 200, (s / 3) * 150);
    t.PlaceObject2(kMoverDepth, 1, 400 * 20, 300 * 20);
    t.ShowFrame().End();
    return Build(t);
}

Bytes ManyEdges(int edges) {
    SwfTags t;
    t.SetBackgroundColor(250, 250, 245);
    SwfShape s;
    s.fills = {SwfFill::Solid(0x20, 0x60, 0xC0), SwfFill::Solid(0xC0, 0x40, 0x20)};
    // Two rings of teeth, each tooth two edges: the outer in one style, the
    // inner in the other.
    for (int ring = 0; ring < 2; ++ring) {
        // Two rings of two-edge teeth use four edges a step, so 1000 edges give 250 teeth a ring.
        // A remainder below four is dropped.
        const int teeth = edges / 4;
        const double r0 = ring == 0 ? 280 : 180, r1 = ring == 0 ? 240 : 140;
        auto at = [&](double angle, double r) {
            return std::pair<int32_t, int32_t>{int32_t(std::lround((400 + r * std::cos(angle)) * 20)),
                                               int32_t(std::lround((300 + r * std::sin(angle)) * 20))};
        };
        auto start = at(0, r0), cur = start;
        s.Change({true, start.first, start.second, 0, ring + 1});
        for (int i = 0; i < teeth; ++i) {
            const double a = 2 * M_PI * (i + 0.5) / teeth, b = 2 * M_PI * (i + 1) / teeth;
            const auto inner = at(a, r1);
            // The last tooth ends on the stored start point rather than a newly computed one, so
            // rounding can't leave the ring open.
            const auto outer = i + 1 == teeth ? start : at(b, r0);
            s.Line(inner.first - cur.first, inner.second - cur.second);
            if (i % 2) {
                const auto c = at((a + b) / 2, (r0 + r1) / 2 + 8);
                s.Curve(c.first - inner.first, c.second - inner.second, outer.first - c.first, outer.second - c.second);
            } else {
                s.Line(outer.first - inner.first, outer.second - inner.second);
            }
            cur = outer;
        }
    }
    AddDefineShape(t, 1, 3, 0, kWidth * 20, 0, kHeight * 20, s);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame().End();
    return Build(t);
}

Bytes NestedSprites(int sprites) {
    constexpr int kFrames = 30;
    SwfTags t;
    t.SetBackgroundColor(250, 250, 245);
    AddShapes(t);
    // The inner sprite turns a shape around its middle.
    SwfTags inner;
    for (int f = 0; f < kFrames; ++f) {
        // Thirty steps of 12 degrees make one full turn, so the loop has no jump. After frame 0
        // the id is -1, which moves the shape already there.
        Move(inner, 1, f == 0 ? 3 : -1, 0, 0, 12.0 * f);
        inner.ShowFrame();
    }
    inner.End();
    t.DefineSprite(100, kFrames, inner);
    // The outer one moves the inner one around a small circle.
    SwfTags outer;
    for (int f = 0; f < kFrames; ++f) {
        const double a = 2 * M_PI * f / kFrames;
        // Moving the inner sprite rather than placing it anew lets its own timeline run on instead
        // of starting over each frame.
        Move(outer, 1, f == 0 ? 100 : -1, int32_t(std::lround(300 * std::cos(a))), int32_t(std::lround(300 * std::sin(a))), 0);
        outer.ShowFrame();
    }
    outer.End();
    t.DefineSprite(101, kFrames, outer);
    std::mt19937 random(11);
    // The circle's 300 twips are 15 pixels and shape 3 has a radius of 5, so a sprite reaches 20
    // pixels from its place and the margin of 40 keeps it whole on the stage.
    std::uniform_int_distribution<int32_t> x(40 * 20, (kWidth - 40) * 20), y(40 * 20, (kHeight - 40) * 20);
    for (int i = 0; i < sprites; ++i) t.PlaceObject2(uint16_t(i + 1), 101, x(random), y(random));
    t.ShowFrame().End();
    // The main timeline has a single frame; the movement comes from the sprites' own 30-frame
    // timelines.
    return Build(t);
}

}  // namespace bench_scenes
