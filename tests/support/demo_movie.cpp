/*
 * Builds the demo movie in memory. Characters are defined first, under ids that the later
 * placements use, then 48 frames are written and the header is wrapped around the tags. The first
 * frame places everything by id and depth, and later frames only move the two squares by naming
 * their depths. Coordinates are in twips, twenty to a pixel.
 */
#include "tests/support/demo_movie.h"

#include <cmath>

#include "tests/support/button_writer.h"
#include "tests/support/shape_writer.h"

namespace {

// The gradient square spans -16384..16384 twips: scaled to cover `half`.
SwfFill Scaled(SwfFill fill, int32_t halfX, int32_t halfY) {
    // The scale is a 16.16 fixed-point number: a half width of 4000 gives 4000 * 65536 / 16384 =
    // 16000, about 0.244. The product is taken in 64 bits because it passes the 32-bit range once
    // the half width reaches 32768.
    fill.sx = int32_t(int64_t(halfX) * 65536 / 16384);
    fill.sy = int32_t(int64_t(halfY) * 65536 / 16384);
    return fill;
}

// A disc of eight quadratic curves around (0, 0), filled with fill 1 inside.
SwfShape Disc(int32_t r, SwfFill fill) {
    SwfShape s;
    s.fills.push_back(Scaled(fill, r, r));
    s.lines.push_back(SwfLine{40, 0xFF, 0xFF, 0xFF, 0xFF});
    s.Change({true, r, 0, 0, 1, 1});
    const double step = 3.14159265358979 / 4;
    // The tangents at both ends of an arc meet at this distance from the centre, so neighbouring
    // curves join without a corner. For r = 1200 it is about 1299: the first control point is
    // (1200, 497) and the first end point (849, 849).
    const double reach = r / std::cos(step / 2);
    int32_t x = r, y = 0;
    for (int i = 0; i < 8; ++i) {
        double mid = step * (i + 0.5), end = step * (i + 1);
        int32_t cx = int32_t(std::lround(reach * std::cos(mid)));
        int32_t cy = int32_t(std::lround(reach * std::sin(mid)));
        // The last curve ends on the start point itself, so the outline closes exactly whatever
        // the rounding did.
        int32_t ax = i == 7 ? r : int32_t(std::lround(r * std::cos(end)));
        int32_t ay = i == 7 ? 0 : int32_t(std::lround(r * std::sin(end)));
        // Deltas are taken between points already rounded, so rounding errors don't add up around
        // the disc.
        s.Curve(cx - x, cy - y, ax - cx, ay - cy);
        x = ax;
        y = ay;
    }
    return s;
}

}  // namespace

Bytes BuildDemoMovie() {
    constexpr int kFrames = 48;
    SwfTags t;
    t.SetBackgroundColor(0x20, 0x30, 0x48);
    t.DefineRectShape(1, 0, 0, 1600, 1600, 0xE0, 0x40, 0x40);
    t.DefineRectShape(2, 0, 0, 1000, 1000, 0x40, 0xC0, 0x60);
    t.DefineRectShape(3, -400, -400, 400, 400, 0xF0, 0xD0, 0x30);
    // A radial gradient disc with a white outline, and a bar with a linear
    // gradient that fades out to the right.
    AddDefineShape(t, 4, 3, -1240, 1240, -1240, 1240,
                   Disc(1200, SwfFill::Gradient(0x12, {{0, 0xFF, 0xFF, 0xFF, 0xFF}, {255, 0x20, 0x60, 0xE0, 0xFF}})));
    {
        SwfShape bar;
        bar.fills.push_back(
            Scaled(SwfFill::Gradient(0x10, {{0, 0xF0, 0x80, 0x20, 0xFF}, {255, 0xF0, 0x80, 0x20, 0x00}}), 4000, 300));
        bar.Polygon({{-4000, -300}, {4000, -300}, {4000, 300}, {-4000, 300}}, 0, 1);
        AddDefineShape(t, 5, 3, -4000, 4000, -300, 300, bar);
    }

    // A push button: lighter under the mouse, darker while pressed; a click
    // jumps to the frame labelled "middle" and plays on.
    t.DefineRectShape(6, 0, 0, 1400, 700, 0x60, 0x68, 0x78);
    t.DefineRectShape(7, 0, 0, 1400, 700, 0x90, 0xA0, 0xB8);
    t.DefineRectShape(8, 0, 0, 1400, 700, 0x40, 0x48, 0x58);
    // The hit state reuses the up shape, so the active area is the visible one. In the action
    // bytes 0x07, 0x00 is a length, low byte first: six letters and the closing zero. A longer
    // label needs a new length here.
    t.Tag(7, DefineButtonBody(20, {{0x01, 6, 1}, {0x02, 7, 1}, {0x04, 8, 1}, {0x08, 6, 1}},
                              {0x8C, 0x07, 0x00, 'm', 'i', 'd', 'd', 'l', 'e', 0x00, 0x06, 0x00}));

    SwfTags sprite;
    sprite.PlaceObject2(1, 3, 0, 0);
    sprite.ShowFrame();
    // One frame is already shown, so seven more make the eight declared to DefineSprite. The
    // square ends 840 twips right of its start.
    for (int i = 1; i < 8; ++i) {
        sprite.PlaceObject2(1, -1, i * 120, 0, "", true);
        sprite.ShowFrame();
    }
    sprite.End();
    t.DefineSprite(10, 8, sprite);

    t.FrameLabel("start");
    t.PlaceObject2(1, 1, 800, 800);
    t.PlaceObject2(2, 2, 8000, 5000);
    t.PlaceObject2(3, 10, 5500, 2000, "spinner");
    t.PlaceObject2(4, 4, 3000, 5600);
    t.PlaceObject2(5, 5, 5500, 7300);
    t.PlaceObject2(6, 20, 9200, 6000);
    t.ShowFrame();
    // Starts at 1 because the opening frame is written above. At f = 47 the first square stands at
    // 800 + 8460 = 9260, and its right edge at 10860 is still inside the 11000 wide stage.
    for (int f = 1; f < kFrames; ++f) {
        t.PlaceObject2(1, -1, 800 + f * 180, 800, "", true);
        t.PlaceObject2(2, -1, 8000 - f * 120, 5000 - f * 60, "", true);
        // A label belongs to the frame whose ShowFrame follows it, so it must be written before
        // that call.
        if (f == kFrames / 2) t.FrameLabel("middle");
        if (f == kFrames - 1) t.DoAction({0x8C, 0x06, 0x00, 's', 't', 'a', 'r', 't', 0x00, 0x06, 0x00});
        t.ShowFrame();
    }
    t.End();

    SwfHeader h;
    h.version = 4;
    h.xMax = 11000;
    h.yMax = 8000;
    h.frameCount = kFrames;
    return BuildSwf(h, t, true);
}
