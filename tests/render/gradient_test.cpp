#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "graphics/gradient.h"
#include "graphics/image.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "tests/support/memory_stream.h"
#include "tests/support/shape_writer.h"

namespace {

// Each stop is {ratio, red, green, blue, alpha}. A single alpha below 255 clears opaque for the
// whole list, and that decides between an RGB and an RGBA ramp.
VqGradTexStops Stops(std::initializer_list<std::array<uint8_t, 5>> stops) {
    VqGradTexStops s;
    for (const auto& st : stops) {
        s.ratios[s.count] = st[0];
        for (int c = 0; c < 4; ++c) s.rgba[s.count][c] = st[1 + c];
        s.opaque = s.opaque && st[4] == 255;
        ++s.count;
    }
    return s;
}

const uint8_t* Px(const VqImage& img, int x, int y) { return img.Row(y) + x * img.BytesPerPixel(); }

}  // namespace

// The only stop sits at 128, so the samples at both ends and on either side of it show that its
// position has no influence.
TEST(GradientImage, OneStopFillsTheWholeRamp) {
    std::unique_ptr<VqImage> img(VqMakeLinearGradientImage(Stops({{128, 10, 20, 30, 255}})));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 256);
    EXPECT_EQ(img->height, 1);
    EXPECT_EQ(img->format, kImageRgb);
    for (int x : {0, 127, 128, 255}) {
        EXPECT_EQ(Px(*img, x, 0)[0], 10) << x;
        EXPECT_EQ(Px(*img, x, 0)[2], 30) << x;
    }
}

TEST(GradientImage, LinearRampInterpolatesAndTruncates) {
    // black at 0 to white at 255, translucent at the end: RGBA.
    std::unique_ptr<VqImage> img(VqMakeLinearGradientImage(Stops({{0, 0, 0, 0, 255}, {255, 255, 255, 255, 0}})));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->format, kImageRgba);
    EXPECT_EQ(Px(*img, 0, 0)[0], 0);
    EXPECT_EQ(Px(*img, 1, 0)[0], 1);
    EXPECT_EQ(Px(*img, 128, 0)[0], 128);
    EXPECT_EQ(Px(*img, 128, 0)[3], 127);  // 255 * 127 / 255
    EXPECT_EQ(Px(*img, 255, 0)[0], 255);
    // Two stops at 64 and 192: flat outside, (p - 64) * 255 / 128 inside.
    std::unique_ptr<VqImage> mid(VqMakeLinearGradientImage(Stops({{64, 0, 0, 0, 255}, {192, 255, 0, 0, 255}})));
    EXPECT_EQ(Px(*mid, 10, 0)[0], 0);
    // 9180 / 128 is 71.7, so 71 is expected: the ramp truncates and does not round.
    EXPECT_EQ(Px(*mid, 100, 0)[0], 36 * 255 / 128);
    EXPECT_EQ(Px(*mid, 250, 0)[0], 255);
}

// SWF 8's linear-RGB mode mixes in linear light: halfway from yellow to
// blue is a light grey (the reference shows about 190, 190, 183), where
// sRGB mixing gives a dark one.
TEST(GradientImage, LinearRgbMixesInLinearLight) {
    VqGradTexStops s = Stops({{0, 255, 255, 0, 255}, {254, 0, 0, 255, 255}});
    std::unique_ptr<VqImage> srgb(VqMakeLinearGradientImage(s));
    s.linearRgb = true;
    std::unique_ptr<VqImage> linear(VqMakeLinearGradientImage(s));
    ASSERT_TRUE(srgb && linear);
    EXPECT_NEAR(Px(*srgb, 127, 0)[0], 127, 1);
    EXPECT_NEAR(Px(*linear, 127, 0)[0], 188, 2);
    EXPECT_NEAR(Px(*linear, 127, 0)[2], 188, 2);
    // The ends are the stops' own colours.
    EXPECT_EQ(Px(*linear, 0, 0)[0], 255);
    EXPECT_EQ(Px(*linear, 255, 0)[2], 255);
}

// A focal radial gradient: the first stop's colour at the focal point, the
// last at the circle, on both sides of the focal point.
TEST(GradientImage, FocalRadialGradientsRunFromTheFocalPoint) {
    VqGradTexStops s = Stops({{0, 0, 0, 0, 255}, {255, 255, 255, 255, 255}});
    s.focal = 128;  // halfway to the right edge
    std::unique_ptr<VqImage> img(VqMakeRadialGradientImage(s, 64));
    ASSERT_TRUE(img);
    EXPECT_LE(Px(*img, 48, 32)[0], 16) << "at the focal point";
    // Halfway from the focal point to the circle on each side: 3/4 and -1/4
    // of the radius, the same ratio though not the same distance.
    EXPECT_NEAR(Px(*img, 56, 32)[0], 128, 16);
    EXPECT_NEAR(Px(*img, 24, 32)[0], 128, 16);
    EXPECT_GE(Px(*img, 1, 32)[0], 235) << "near the circle";
    s.focal = 0;
    std::unique_ptr<VqImage> centred(VqMakeRadialGradientImage(s, 64));
    EXPECT_LE(Px(*centred, 32, 32)[0], 16);
}

TEST(GradientImage, StopsThatDoNotRiseMoveJustPastThePreviousRatio) {
    struct Case {
        const char* what;
        VqGradTexStops stops;
        int entry;
        uint8_t red, green, blue;
    } cases[] = {
        // A stop on the previous ratio moves to the next entry: a sharp step.
        {"equal ratios, at the step", Stops({{0, 255, 0, 0, 255}, {128, 0, 255, 0, 255}, {128, 0, 0, 255, 255}}), 128, 0, 255, 0},
        {"equal ratios, after it", Stops({{0, 255, 0, 0, 255}, {128, 0, 255, 0, 255}, {128, 0, 0, 255, 255}}), 129, 0, 0, 255},
        {"a falling ratio", Stops({{0, 255, 0, 0, 255}, {200, 0, 255, 0, 255}, {100, 0, 0, 255, 255}}), 200, 0, 255, 0},
        {"a falling ratio, after it", Stops({{0, 255, 0, 0, 255}, {200, 0, 255, 0, 255}, {100, 0, 0, 255, 255}}), 201, 0, 0, 255},
        // A segment ends at the first later stop whose ratio is higher: a
        // falling stop between is left out.
        {"a falling stop between", Stops({{0, 255, 0, 0, 255}, {100, 0, 255, 0, 255}, {50, 0, 0, 255, 255}, {200, 255, 255, 255, 255}}), 150, 127, 255, 127},
        {"a falling stop between, at its own ratio", Stops({{0, 255, 0, 0, 255}, {100, 0, 255, 0, 255}, {50, 0, 0, 255, 255}, {200, 255, 255, 255, 255}}), 101, 2, 255, 2},
        // Moved stops never pass 255: a stop on 255 after another stays there.
        {"at the end", Stops({{0, 0, 0, 0, 255}, {255, 255, 0, 0, 255}, {255, 0, 0, 255, 255}}), 255, 255, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VqImage> img(VqMakeLinearGradientImage(c.stops));
        ASSERT_TRUE(img) << c.what;
        const uint8_t* p = Px(*img, c.entry, 0);
        EXPECT_EQ(p[0], c.red) << c.what;
        EXPECT_EQ(p[1], c.green) << c.what;
        EXPECT_EQ(p[2], c.blue) << c.what;
    }
}

TEST(GradientImage, RadialSizeFollowsTheStopCountAndIsSymmetric) {
    VqGradTexList list;
    VqGradTex* three = list.Find(Stops({{0, 255, 0, 0, 255}, {128, 0, 255, 0, 255}, {255, 0, 0, 255, 255}}), false);
    VqGradTex* four = list.Find(
        Stops({{0, 255, 0, 0, 255}, {80, 0, 255, 0, 255}, {160, 0, 0, 255, 255}, {255, 9, 9, 9, 255}}), false);
    std::unique_ptr<VqImage> a(three->MakeImage(0, nullptr, nullptr));
    std::unique_ptr<VqImage> b(four->MakeImage(0, nullptr, nullptr));
    EXPECT_EQ(a->width, 64);
    EXPECT_EQ(a->height, 64);
    EXPECT_EQ(b->width, 128);
    // The centre lies between the middle pixels: (31, 31) is sqrt(2) half
    // pixels out, ramp entry trunc(1.414 * 16) = 22 of the 0..257 span of the
    // first pair; the corners are past the ramp's end: the last stop's.
    EXPECT_EQ(Px(*a, 31, 31)[0], 255 * (257 - 22) / 257);
    // 5610 / 257 is 21.8, truncated to 21; the red channel falls to 233 in the same way.
    EXPECT_EQ(Px(*a, 31, 31)[1], 255 * 22 / 257);
    EXPECT_EQ(Px(*a, 0, 0)[2], 255);
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5) {
            // Pixel x mirrors to 63 - x because the centre lies between columns 31 and 32.
            EXPECT_EQ(Px(*a, x, y)[1], Px(*a, 63 - x, y)[1]);
            EXPECT_EQ(Px(*a, x, y)[1], Px(*a, x, 63 - y)[1]);
        }
    three->Release();
    four->Release();
}

// 0x40 and 0x47 agree in their upper five bits and so do 0xF0 and 0xF5, while 0x48 starts the next
// group of eight. The lookups after the first two each change one thing against the first: a
// colour, the kind of gradient, or a ratio.
TEST(GradientCache, ColoursDifferingInTheLowThreeBitsShareATexture) {
    VqGradTexList list;
    VqGradTex* a = list.Find(Stops({{0, 0x40, 0, 0, 255}, {255, 0, 0, 0xF0, 255}}), true);
    VqGradTex* b = list.Find(Stops({{0, 0x47, 0, 0, 255}, {255, 0, 0, 0xF5, 255}}), true);
    VqGradTex* c = list.Find(Stops({{0, 0x48, 0, 0, 255}, {255, 0, 0, 0xF0, 255}}), true);
    VqGradTex* d = list.Find(Stops({{0, 0x40, 0, 0, 255}, {255, 0, 0, 0xF0, 255}}), false);
    VqGradTex* e = list.Find(Stops({{1, 0x40, 0, 0, 255}, {255, 0, 0, 0xF0, 255}}), true);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);  // radial and linear never share
    EXPECT_NE(a, e);  // ratios must be equal
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(list.Count(), 4);
    // a and b are the same pointer, so it is released twice, once for each Find that returned it.
    for (VqGradTex* t : {a, b, c, d, e}) t->Release();
    EXPECT_EQ(list.Count(), 0);
}

namespace {

// Collects the names passed to the delete callback. The user pointer is the record itself, so it
// has to outlive the textures that hold it.
struct Deleted {
    std::vector<int32_t> names;
    static void Fn(int32_t name, void* user) { static_cast<Deleted*>(user)->names.push_back(name); }
};

Bytes GradientMovie() {
    SwfTags t;
    for (uint16_t id = 1; id <= 2; ++id) {
        SwfShape s;
        // The second shape's colours differ only in their low bits.
        uint8_t low = id == 2 ? 3 : 0;
        // 0x80 and 0x83 fall into the same group of eight, so both shapes should find one texture
        // for this fill.
        s.fills.push_back(SwfFill::Gradient(0x10, {{0, uint8_t(0x80 + low), 0, 0, 255}, {255, 0, 0, 0xF8, 255}}));
        s.fills.push_back(SwfFill::Gradient(0x12, {{0, 0, 0xF8, 0, 255}, {255, 0, 0, 0, 255}}));
        s.Polygon({{0, 0}, {200, 0}, {200, 200}}, 1, 0);
        AddDefineShape(t, id, 2, 0, 200, 0, 200, s);
    }
    t.ShowFrame().End();
    return BuildSwf(SwfHeader(), t);
}

}  // namespace

TEST(GradientCache, ShapesBindAtLoadAndTexturesDieWithTheLastFill) {
    Bytes file = GradientMovie();
    Deleted deleted;
    {
        VqLoadedMovie movie;
        VqSwfReader reader;
        MemoryStream stream(file);
        ASSERT_TRUE(reader.LoadMovie(stream, movie));
        auto* s1 = static_cast<VqShape*>(movie.dictionary.GetChar(1));
        auto* s2 = static_cast<VqShape*>(movie.dictionary.GetChar(2));
        ASSERT_TRUE(s1 && s2);
        VqRefCounted* linear = s1->fillStyles[0]->styles[0].gradient.texture;
        ASSERT_NE(linear, nullptr);
        EXPECT_EQ(linear, s2->fillStyles[0]->styles[0].gradient.texture);
        // Four gradient fills in two shapes come down to two textures, one linear and one radial.
        EXPECT_EQ(movie.dictionary.GradientTextures().Count(), 2);
        // Give each texture a name, as the drawing backend does on upload.
        for (int i = 0; i < 2; ++i) {
            auto* t = static_cast<VqGradTex*>(s1->fillStyles[0]->styles[i].gradient.texture);
            // Only the pixels are deleted here; the name and the callback stay with the texture
            // until its last reference goes.
            delete t->MakeImage(101 + i, Deleted::Fn, &deleted);
        }
        // s1 must not be used after this call, nor s2 after the next FreeChar.
        movie.dictionary.FreeChar(1);
        EXPECT_TRUE(deleted.names.empty());  // shape 2 still uses both
        movie.dictionary.FreeChar(2);
        EXPECT_EQ(deleted.names.size(), 2u);
        EXPECT_EQ(movie.dictionary.GradientTextures().Count(), 0);
    }
}

namespace {

VqShape* LoadOneShape(VqLoadedMovie& movie, VqSwfReader& reader, uint8_t version, const SwfFill& fill) {
    SwfShape s;
    s.fills.push_back(fill);
    s.Polygon({{0, 0}, {200, 0}, {200, 200}}, 1, 0);
    SwfTags t;
    AddDefineShape(t, 1, 2, 0, 200, 0, 200, s);
    t.ShowFrame().End();
    SwfHeader h;
    h.version = version;
    const Bytes file = BuildSwf(h, t);
    MemoryStream stream(file);
    if (!reader.LoadMovie(stream, movie)) return nullptr;
    return static_cast<VqShape*>(movie.dictionary.GetChar(1));
}

}  // namespace

TEST(GradientRecords, FromSwf8TheCountIsTheLowFourBitsOfUpToFifteenStops) {
    std::vector<SwfFill::Stop> stops;
    for (uint8_t i = 0; i < 12; ++i) stops.push_back({uint8_t(i * 20), uint8_t(i * 20), 0, 0, 255});
    SwfFill fill = SwfFill::Gradient(0x10, stops);
    fill.gradientModes = 0x50;  // reflect, linear RGB
    VqLoadedMovie movie;
    VqSwfReader reader;
    VqShape* shape = LoadOneShape(movie, reader, 8, fill);
    ASSERT_NE(shape, nullptr);
    const VqGradient& g = shape->fillStyles[0]->styles[0].gradient;
    EXPECT_EQ(g.count, 12);
    EXPECT_EQ(g.ratios[11], 220);
    EXPECT_EQ(g.colors[11].red, 220);
    const auto* texture = static_cast<const VqGradTex*>(g.texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->stops.count, 12);

    // Before SWF 8 the whole byte counts, and eight stops are kept.
    VqLoadedMovie old;
    VqSwfReader oldReader;
    VqShape* before = LoadOneShape(old, oldReader, 7, SwfFill::Gradient(0x10, stops));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->fillStyles[0]->styles[0].gradient.count, 8);
    EXPECT_EQ(before->fillStyles[0]->styles[0].gradient.ratios[7], 220) << "later records overwrite the eighth";
}

TEST(GradientRecords, AGradientWithoutStopsIsDrawnOpaqueBlack) {
    VqLoadedMovie movie;
    VqSwfReader reader;
    VqShape* shape = LoadOneShape(movie, reader, 6, SwfFill::Gradient(0x12, {}));
    ASSERT_NE(shape, nullptr);
    const VqGradient& g = shape->fillStyles[0]->styles[0].gradient;
    EXPECT_EQ(g.count, 0);
    const auto* texture = static_cast<const VqGradTex*>(g.texture);
    ASSERT_NE(texture, nullptr);
    std::unique_ptr<VqImage> img(VqGradTex(nullptr, texture->stops, true).MakeImage(0, nullptr, nullptr));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->format, kImageRgb);
    for (int x : {0, 128, 255})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(*img, x, 0)[c], 0) << x;
}
