#include "tests/support/bench_movies.h"

#include <zlib.h>

#include <cmath>
#include <vector>

#include "tests/support/shape_writer.h"

namespace {

constexpr int32_t kStageW = 800, kStageH = 600;

// A PlaceObject2 with a matrix of scale, rotation and translation (twips),
// and a colour transform when mult is given.
void Place(SwfTags& t, uint16_t depth, int id, double scale, double degrees, int32_t tx, int32_t ty,
           const int32_t* mult = nullptr, const int32_t* add = nullptr) {
    SwfBits b;
    b.U8(uint8_t(0x04 | (id >= 0 ? 0x02 : 0x01) | (mult ? 0x08 : 0)));
    b.U16(depth);
    if (id >= 0) b.U16(uint16_t(id));
    const double a = degrees * M_PI / 180;
    const int32_t c = int32_t(std::lround(scale * std::cos(a) * 65536));
    const int32_t s = int32_t(std::lround(scale * std::sin(a) * 65536));
    b.Matrix(c != 65536, c, c, s != 0, s, -s, tx, ty);
    if (mult) b.Cxform(true, true, mult, true, add);
    t.Tag(26, b.Data());
}

void AddShapes(SwfTags& t) {
    {   // a radial-gradient disc, 16 pixels across
        SwfShape s;
        SwfFill f = SwfFill::Gradient(0x12, {{0, 255, 240, 120, 255}, {160, 230, 90, 40, 255}, {255, 90, 20, 60, 255}});
        f.sx = f.sy = int32_t(std::lround(16 * 20.0 / 32768.0 * 65536.0));
        s.fills = {f};
        const int32_t r = 160;
        s.Change({true, r, 0, 0, 1});
        int32_t x = r, y = 0;
        for (int i = 1; i <= 8; ++i) {
            const double a = M_PI / 4 * i, c = a - M_PI / 8, rc = r / std::cos(M_PI / 8);
            const int32_t cx = int32_t(std::lround(rc * std::cos(c))), cy = int32_t(std::lround(rc * std::sin(c)));
            const int32_t nx = i == 8 ? r : int32_t(std::lround(r * std::cos(a)));
            const int32_t ny = i == 8 ? 0 : int32_t(std::lround(r * std::sin(a)));
            s.Curve(cx - x, cy - y, nx - cx, ny - cy);
            x = nx, y = ny;
        }
        AddDefineShape(t, 1, 3, -r, r, -r, r, s);
    }
    {   // a linear-gradient box with rounded corners, 24 by 14 pixels
        SwfShape s;
        SwfFill f = SwfFill::Gradient(0x10, {{0, 40, 90, 200, 255}, {255, 160, 220, 255, 200}});
        f.sx = f.sy = int32_t(std::lround(24 * 20.0 / 32768.0 * 65536.0));
        s.fills = {f};
        const int32_t w = 240, h = 140, k = 60;
        s.Change({true, -w + k, -h, 0, 1});
        s.Line(2 * (w - k), 0).Curve(k, 0, 0, k).Line(0, 2 * (h - k)).Curve(0, k, -k, 0);
        s.Line(-2 * (w - k), 0).Curve(-k, 0, 0, -k).Line(0, -2 * (h - k)).Curve(0, -k, k, 0);
        AddDefineShape(t, 2, 3, -w, w, -h, h, s);
    }
    {   // a solid triangle with one curved side
        SwfShape s;
        s.fills = {SwfFill::Solid(60, 170, 90)};
        const int32_t r = 120;
        s.Change({true, -r, r, 0, 1});
        s.Curve(r, -2 * r, r, 0).Line(0, 2 * r).Line(-2 * r, 0);
        AddDefineShape(t, 3, 3, -r, r, -r, r, s);
    }
}

Bytes Zlib(const Bytes& plain) {
    uLongf n = compressBound(uLong(plain.size()));
    Bytes packed(n);
    compress(packed.data(), &n, plain.data(), uLong(plain.size()));
    packed.resize(n);
    return packed;
}

Bytes Finish(const SwfTags& t, int frames) {
    SwfHeader h;
    h.xMax = kStageW * 20;
    h.yMax = kStageH * 20;
    h.frameRate88 = 30 << 8;
    h.frameCount = uint16_t(frames);
    return BuildSwf(h, t);
}

}  // namespace

Bytes MovingSpritesMovie(int sprites, int frames) {
    SwfTags t;
    t.SetBackgroundColor(250, 248, 240);
    AddShapes(t);
    SwfTags inner;
    Place(inner, 1, 1, 1, 0, -200, 0);
    Place(inner, 2, 2, 1, 0, 120, 60);
    Place(inner, 3, 3, 1, 0, 60, -120);
    inner.ShowFrame().End();
    t.DefineSprite(10, 1, inner);
    constexpr int kTurnFrames = 60;
    SwfTags outer;
    for (int f = 0; f < kTurnFrames; ++f) {
        const double a = 2 * M_PI * f / kTurnFrames;
        Place(outer, 1, f == 0 ? 10 : -1, 0.8, f * 6.0, int32_t(std::lround(100 * std::cos(a))),
              int32_t(std::lround(100 * std::sin(a))));
        outer.ShowFrame();
    }
    outer.End();
    t.DefineSprite(11, kTurnFrames, outer);
    const int columns = 25;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < sprites; ++i) {
            const int32_t x = (i % columns) * 640 + 320 + int32_t(std::lround(200 * std::sin((f + i) * 0.05)));
            const int32_t y = (i / columns % 20) * 600 + 300 + int32_t(std::lround(150 * std::cos((f + 2 * i) * 0.04)));
            Place(t, uint16_t(i + 1), f == 0 ? 11 : -1, 1, 0, x, y);
        }
        t.ShowFrame();
    }
    t.End();
    return Finish(t, frames);
}

Bytes TransformedBitmapsMovie(int count, bool transformed) {
    SwfTags t;
    t.SetBackgroundColor(250, 248, 240);
    // A 32 by 32 picture: rings of colour whose alpha falls off outwards.
    Bytes plain;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5) / 22.0;
            const int a = d >= 1 ? 0 : int(std::lround(255 * (1 - d)));
            const int r = (x * 8) & 255, g = (y * 8) & 255, b = ((x + y) * 4) & 255;
            // Lossless2 pixels are premultiplied ARGB.
            plain.push_back(uint8_t(a));
            plain.push_back(uint8_t(r * a / 255));
            plain.push_back(uint8_t(g * a / 255));
            plain.push_back(uint8_t(b * a / 255));
        }
    }
    SwfBits b;
    b.U16(1);
    b.U8(5);
    b.U16(32);
    b.U16(32);
    b.Append(Zlib(plain));
    t.Tag(36, b.Data());
    SwfShape s;
    SwfFill f = SwfFill::Bitmap(0x41, 1, 0, 0);
    f.sx = f.sy = 20 * 65536;  // one picture pixel a screen pixel
    s.fills = {f};
    s.Polygon({{0, 0}, {640, 0}, {640, 640}, {0, 640}}, 0, 1);
    AddDefineShape(t, 2, 3, 0, 640, 0, 640, s);
    for (int i = 0; i < count; ++i) {
        const int32_t mult[4] = {256, 200 + i % 56, 256, 128 + i % 128};
        const int32_t add[4] = {i % 64, 0, 32, 0};
        Place(t, uint16_t(i + 1), 2, 1, 0, (i % 25) * 620, (i / 25 % 19) * 600,
              transformed ? mult : nullptr, transformed ? add : nullptr);
    }
    t.ShowFrame().End();
    return Finish(t, 1);
}
