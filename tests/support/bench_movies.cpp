/*
 * Builds whole SWF movies in memory as loads for timing. The movie functions write their
 * definitions into a SwfTags list ahead of the tags that place them, then hand the list to
 * BuildSwf with a header from Stage. Coordinates are twips, 20 to a pixel, and matrix factors are
 * 16.16 fixed point, where 65536 is 1. Random generators are seeded from constants or from the
 * size asked for, so repeated calls with the same arguments give the same movie.
 */
#include "tests/support/bench_movies.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/shape_writer.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

SwfHeader Stage(int frames, int rate) {
    SwfHeader h;
    h.xMax = kWidth * 20;
    h.yMax = kHeight * 20;
    h.frameCount = uint16_t(frames);
    // The rate is 8.8 fixed point: 12 frames a second is stored as 12 << 8 = 3072.
    h.frameRate88 = uint16_t(rate << 8);
    return h;
}

// A PlaceObject2 with a matrix of scale, rotation and translation (twips),
// and a colour transform when mult is given.
void Place(SwfTags& t, uint16_t depth, int id, double scale, double degrees, int32_t tx, int32_t ty,
           const int32_t* mult = nullptr, const int32_t* add = nullptr) {
    SwfBits b;
    // An id of 0 or more places a new character. A negative one sets the move flag instead, which
    // changes what already stands at that depth, and no id is written.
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

Bytes Zlib(const Bytes& plain) {
    // compressBound gives the largest size the packed data can reach, so the buffer is allocated
    // for the worst case. compress then sets n to the bytes really used and the resize cuts off
    // the rest.
    uLongf n = compressBound(uLong(plain.size()));
    Bytes packed(n);
    compress(packed.data(), &n, plain.data(), uLong(plain.size()));
    packed.resize(n);
    return packed;
}

}  // namespace

SwfShape TangleShape(int edges) {
    std::mt19937 rng{uint32_t(edges)};
    std::uniform_int_distribution<int32_t> px(0, kWidth * 20), py(0, kHeight * 20), near(-300, 300),
        jitter(-100, 100);
    SwfShape s;
    s.fills = {SwfFill::Solid(200, 40, 40), SwfFill::Solid(40, 40, 200, 200)};
    // A path takes up to 19 random edges and one more that closes it. When edges is no multiple of
    // 20 the total comes out one higher: 50 gives 20 + 20 + 10 + 1 = 51.
    for (int done = 0; done < edges;) {
        const int32_t x0 = px(rng), y0 = py(rng);
        int32_t x = x0, y = y0;
        s.Change({true, x0, y0, 1, 2});
        for (int k = 0; k < 19 && done < edges; ++k, ++done) {
            // Offsets count from the path's first point, not from the previous one, so the path
            // can't wander: its corners stay within 300 twips each way.
            const int32_t nx = x0 + near(rng), ny = y0 + near(rng);
            if (k % 3 == 0) {
                const int32_t cx = (x + nx) / 2 + jitter(rng), cy = (y + ny) / 2 + jitter(rng);
                s.Curve(cx - x, cy - y, nx - cx, ny - cy);
            } else {
                s.Line(nx - x, ny - y);
            }
            x = nx, y = ny;
        }
        s.Line(x0 - x, y0 - y);
        ++done;
    }
    return s;
}

SwfShape ScatteredOctagons(int octagons, bool eitherWay) {
    std::mt19937 rng{uint32_t(octagons)};
    std::uniform_int_distribution<int32_t> jitter(-40, 40), turn(0, 44), way(0, 1);
    const int side = int(std::ceil(std::sqrt(double(octagons))));
    SwfShape s;
    s.fills = {SwfFill::Solid(30, 120, 200)};
    for (int i = 0; i < octagons; ++i) {
        // The middle lies at most 40 twips off the cell's centre and the radius is 150, so an
        // octagon reaches at most 190 of the 200 twips to the cell's edge and stays clear of its
        // neighbours.
        const int32_t cx = (i % side) * 400 + 200 + jitter(rng), cy = (i / side) * 400 + 200 + jitter(rng);
        const double start = turn(rng) * M_PI / 180;
        std::vector<std::pair<int32_t, int32_t>> points;
        for (int k = 0; k < 8; ++k) {
            const double a = start + k * M_PI / 4;
            points.emplace_back(cx + int32_t(std::lround(150 * std::cos(a))), cy + int32_t(std::lround(150 * std::sin(a))));
        }
        // The draw stands first so that it is made whatever eitherWay says. Swapped, the && would
        // skip it and the later octagons would get other positions and turns. Reversing the points
        // under unchanged fill arguments puts the fill on the other side.
        if (way(rng) && eitherWay) std::reverse(points.begin(), points.end());
        s.Polygon(points, 0, 1);
    }
    return s;
}

Bytes BigShapeMovie(int edges) {
    const SwfShape s = TangleShape(edges);
    SwfTags t;
    t.SetBackgroundColor(255, 255, 255);
    AddDefineShape(t, 1, 3, 0, kWidth * 20, 0, kHeight * 20, s);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame().End();
    return BuildSwf(Stage(1, 12), t);
}

Bytes MovingSpritesMovie(int sprites, int frames) {
    SwfTags t;
    t.SetBackgroundColor(240, 240, 250);
    // 1: a radial-gradient circle; 2: a linear-gradient square; 3: a solid
    // triangle with a curved side.
    SwfShape circle;
    circle.fills = {SwfFill::Gradient(0x12, {{0, 255, 255, 255, 255}, {128, 250, 180, 30, 255}, {255, 120, 20, 10, 255}})};
    // An SWF gradient reaches 16384 twips either side of its middle. Scaled by 65536 / 40 = 1638
    // it reaches about 409, so the circle's rim at 300 cuts it off before the last colour.
    circle.fills[0].sx = circle.fills[0].sy = 65536 / 40;
    AddCirclePath(circle, 300, 1);
    AddDefineShape(t, 1, 3, -300, 300, -300, 300, circle);
    SwfShape square;
    square.fills = {SwfFill::Gradient(0x10, {{0, 20, 90, 200, 255}, {255, 200, 240, 255, 160}})};
    square.fills[0].sx = square.fills[0].sy = 65536 / 40;
    square.Polygon({{-250, -250}, {250, -250}, {250, 250}, {-250, 250}}, 0, 1);
    AddDefineShape(t, 2, 3, -250, 250, -250, 250, square);
    SwfShape triangle;
    triangle.fills = {SwfFill::Solid(30, 160, 60)};
    triangle.Change({true, -200, 200, 0, 1});
    triangle.Curve(200, -400, 200, 0);
    triangle.Line(0, 400);
    triangle.Line(-400, 0);
    AddDefineShape(t, 3, 3, -200, 200, -200, 200, triangle);
    // 10: the inner sprite, its three shapes moving round each other over
    // 24 frames; 11: the outer sprite holding it twice.
    SwfTags inner;
    for (int f = 0; f < 24; ++f) {
        const double a = 2 * M_PI * f / 24;
        for (int d = 1; d <= 3; ++d) {
            const double b = a + d * 2 * M_PI / 3;
            // Only frame 0 names the character; later frames move it by depth. A step is 15
            // degrees, and so is the one from frame 23 back to frame 0, which makes the loop
            // seamless.
            inner.PlaceObject2(uint16_t(d), f == 0 ? d : -1, int32_t(250 * std::cos(b)), int32_t(250 * std::sin(b)),
                               "", f > 0);
        }
        inner.ShowFrame();
    }
    inner.End();
    t.DefineSprite(10, 24, inner);
    SwfTags outer;
    outer.PlaceObject2(1, 10, -300, 0);
    outer.PlaceObject2(2, 10, 300, 0);
    outer.ShowFrame().End();
    t.DefineSprite(11, 1, outer);
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> x(0, kWidth * 20), y(0, kHeight * 20), step(-60, 60);
    const size_t n = size_t(sprites);
    std::vector<int32_t> px(n), py(n), vx(n), vy(n);
    for (int i = 0; i < sprites; ++i) px[i] = x(random), py[i] = y(random), vx[i] = step(random), vy[i] = step(random);
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < sprites; ++i) {
            // Bouncing off the stage's sides.
            px[i] += vx[i], py[i] += vy[i];
            // The test follows the step, so a sprite may stand outside for one frame. The turned
            // speed has the same size and takes it back where it was: 15990 + 50 = 16040, then
            // 15990 again.
            if (px[i] < 0 || px[i] > kWidth * 20) vx[i] = -vx[i];
            if (py[i] < 0 || py[i] > kHeight * 20) vy[i] = -vy[i];
            t.PlaceObject2(uint16_t(i + 1), f == 0 ? 11 : -1, px[i], py[i], "", f > 0);
        }
        t.ShowFrame();
    }
    t.End();
    return BuildSwf(Stage(frames, 30), t);
}

Bytes TransformedBitmapsMovie(int count, bool transformed) {
    SwfTags t;
    t.SetBackgroundColor(250, 248, 240);
    // A 32 by 32 picture: rings of colour whose alpha falls off outwards.
    Bytes plain;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The farthest pixels, in the corners, are 21.92 from the middle, so d stays just
            // under 1 there and alpha rounds to 1.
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
        // In these factors 256 means unchanged. The last entry, alpha, runs from 128 to 255, so a
        // transformed picture is always faded a little.
        const int32_t mult[4] = {256, 200 + i % 56, 256, 128 + i % 128};
        const int32_t add[4] = {i % 64, 0, 32, 0};
        // Steps of 620 and 600 twips under a 640 twip picture make neighbours overlap. The grid
        // has 25 * 19 = 475 places, so picture 475 lands on picture 0.
        Place(t, uint16_t(i + 1), 2, 1, 0, (i % 25) * 620, (i / 25 % 19) * 600,
              transformed ? mult : nullptr, transformed ? add : nullptr);
    }
    t.ShowFrame().End();
    return BuildSwf(Stage(1, 30), t);
}
