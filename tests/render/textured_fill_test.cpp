// Textured fills and strokes drawn headless: bitmap fills (repeating and
// clipped, missing characters, the ffmpeg-made movie against ffmpeg's own
// picture), gradient fills (DECAL and blending, the additive pass, shared
// textures, wrap modes), texture lifetime, and the stroke drawer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl_view.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "tests/render/headless_scene.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/png.h"
#include "tests/support/bitmap_writer.h"
#include "tests/support/shape_writer.h"

namespace {

constexpr int32_t kStageW = 80, kStageH = 60;  // pixels

struct Place {
    uint16_t depth;
    int id = -1;
    double scale = 1, degrees = 0;
    int32_t tx = 0, ty = 0;  // twips
    bool cxform = false;
    bool mirror = false;  // x mirrored
    double stretchX = 1;  // the x scale over the y scale (without rotation)
    int32_t mult[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
};

void AddPlace(SwfTags& tags, const Place& p) {
    SwfBits b;
    b.U8(uint8_t(0x04 | (p.id >= 0 ? 0x02 : 0) | (p.cxform ? 0x08 : 0)));
    b.U16(p.depth);
    if (p.id >= 0) b.U16(uint16_t(p.id));
    const double a = p.degrees * M_PI / 180;
    const int32_t c = int32_t(std::lround(p.scale * std::cos(a) * 65536));
    const int32_t s = int32_t(std::lround(p.scale * std::sin(a) * 65536));
    const int32_t cx = int32_t(std::lround(c * p.stretchX));
    b.Matrix(c != 65536 || cx != c || p.mirror, p.mirror ? -cx : cx, c, s != 0, s, -s, p.tx, p.ty);
    if (p.cxform) b.Cxform(true, true, p.mult, true, p.add);
    tags.Tag(26, b.Data());
}

// A rectangle in pixels, clockwise on the screen, with one fill and
// optionally a line style.
void AddRect(SwfTags& tags, uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, SwfFill fill) {
    SwfShape s;
    s.fills = {fill};
    s.Polygon({{x0 * 20, y0 * 20}, {x1 * 20, y0 * 20}, {x1 * 20, y1 * 20}, {x0 * 20, y1 * 20}}, 0, 1);
    AddDefineShape(tags, id, 3, x0 * 20, x1 * 20, y0 * 20, y1 * 20, s);
}

Bytes Movie(const SwfTags& tags, uint16_t frames = 1, uint8_t version = 6) {
    SwfHeader h;
    h.version = version;
    h.xMax = kStageW * 20;
    h.yMax = kStageH * 20;
    h.frameCount = frames;
    return BuildSwf(h, tags);
}

SwfTags WithBackground() {
    SwfTags t;
    t.SetBackgroundColor(0xF0, 0xF0, 0xE0);
    return t;
}

// Frames drawn whole, smoothing as the player starts, no calibration.
struct Rendered : HeadlessScene {
    bool Open(const Bytes& swf, int32_t w = kStageW, int32_t h = kStageH) {
        smooth = true;
        alwaysFull = true;
        return HeadlessScene::Open(swf, w, h, false);
    }
};

const Rgb kBackground{0xF0, 0xF0, 0xE0};


// Gradient fill matrices: the gradient square (32768 twips) shrunk to
// `pixels` and centred on (cx, cy) pixels.
SwfFill Gradient(uint8_t type, std::vector<SwfFill::Stop> stops, int32_t pixels, int32_t cx, int32_t cy) {
    SwfFill f = SwfFill::Gradient(type, std::move(stops), cx * 20, cy * 20);
    f.sx = f.sy = int32_t(std::lround(pixels * 20.0 / 32768.0 * 65536.0));
    return f;
}

// Bitmap fill matrix: each bitmap pixel `pixels` screen pixels wide.
SwfFill Bitmap(uint8_t type, uint16_t id, int32_t pixels, int32_t tx = 0, int32_t ty = 0) {
    SwfFill f = SwfFill::Bitmap(type, id, tx * 20, ty * 20);
    f.sx = f.sy = pixels * 20 * 65536;
    return f;
}

// ---------------------------------------------------------------------------
// Bitmap fills

// A 2 by 2 picture: red, green / blue, white; each pixel 10 screen pixels.
SwfTags Checker(uint8_t fillType) {
    SwfTags t = WithBackground();
    AddArgbBitmap(t, 1, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    AddRect(t, 2, 0, 0, 40, 40, Bitmap(fillType, 1, 10));
    AddPlace(t, {1, 2});
    t.ShowFrame();
    return t;
}

TEST(GLBitmapFill, RepeatingAndClippedFillsSampleThePictureAndItsEdges) {
    for (uint8_t type : {uint8_t(0x40), uint8_t(0x41)}) {
        SCOPED_TRACE(int(type));
        Rendered r;
        OPEN_OR_SKIP(r, Movie(Checker(type)));
        const RgbaImage im = r.StepAndDraw();
        EXPECT_EQ(r.draw->stats.textureUploads, 1);
        EXPECT_EQ(r.draw->LiveTextureCount(), 1);
        ExpectNear(im, 4, 4, {255, 0, 0}, 32, "the red pixel's centre");
        ExpectNear(im, 14, 4, {0, 255, 0}, 32, "green");
        ExpectNear(im, 4, 14, {0, 0, 255}, 32, "blue");
        ExpectNear(im, 14, 14, {255, 255, 255}, 32, "white");
        // Beyond the picture: the repeat starts over, the clamp keeps the edge.
        ExpectNear(im, 24, 4, type == 0x40 ? Rgb{255, 0, 0} : Rgb{0, 255, 0}, 32, "right of the picture");
        ExpectNear(im, 24, 24, type == 0x40 ? Rgb{255, 0, 0} : Rgb{255, 255, 255}, 32, "below right");
        ExpectNear(im, 50, 10, kBackground, 0, "outside the shape");
        // Opaque pictures are modulated by opaque white, without blending.
        EXPECT_EQ(r.draw->stats.blendedFills, 0);
        EXPECT_EQ(r.draw->stats.additivePasses, 0);
    }
}

TEST(GLBitmapFill, OneBitmapServesRepeatingAndClippedFillsInEitherOrder) {
    for (bool repeatingFirst : {true, false}) {
        SCOPED_TRACE(repeatingFirst ? "repeating drawn first" : "clipped drawn first");
        SwfTags t = WithBackground();
        AddArgbBitmap(t, 1, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
        AddRect(t, 2, 0, 0, 30, 30, Bitmap(0x40, 1, 10));
        AddRect(t, 3, 0, 0, 30, 30, Bitmap(0x41, 1, 10));
        Place repeating{uint16_t(repeatingFirst ? 1 : 2), 2};
        Place clipped{uint16_t(repeatingFirst ? 2 : 1), 3};
        clipped.tx = 40 * 20;
        AddPlace(t, repeating);
        AddPlace(t, clipped);
        t.ShowFrame();
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        const RgbaImage im = r.StepAndDraw();
        EXPECT_EQ(r.draw->stats.textureUploads, 1) << "one texture serves both";
        ExpectNear(im, 24, 4, {255, 0, 0}, 32, "the repeating fill starts over");
        ExpectNear(im, 24, 24, {255, 0, 0}, 32, "and again below");
        ExpectNear(im, 64, 4, {0, 255, 0}, 32, "the clipped fill keeps its edge");
        ExpectNear(im, 64, 24, {255, 255, 255}, 32, "and its corner");
    }
}

TEST(GLBitmapFill, AMissingOrNonBitmapCharacterIsDrawnOpaqueWhite) {
    for (uint16_t id : {uint16_t(7), uint16_t(3)}) {  // nothing, then a shape
        SwfTags t = WithBackground();
        AddRect(t, 3, 50, 50, 60, 60, SwfFill::Solid(0, 0, 0));
        AddRect(t, 2, 0, 0, 40, 40, Bitmap(0x41, id, 10));
        AddPlace(t, {1, 2});
        t.ShowFrame();
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        const RgbaImage im = r.StepAndDraw();
        ExpectNear(im, 20, 20, {255, 255, 255}, 0, "id " + std::to_string(id));
        EXPECT_EQ(r.draw->LiveTextureCount(), 0);
    }
}

TEST(GLBitmapFill, WithoutFragmentProgramsTheTransformModulatesAndAddsInASecondPass) {
    SwfTags t = WithBackground();
    AddArgbBitmap(t, 1, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    AddRect(t, 2, 0, 0, 20, 20, Bitmap(0x41, 1, 10));
    Place p{1, 2};
    p.cxform = true;
    p.mult[0] = 128;  // red halved
    p.add[2] = 100;   // blue added
    AddPlace(t, p);
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    r.draw->colourProgramEnabled = false;  // as on a context without fragment programs
    const RgbaImage im = r.StepAndDraw();
    ExpectNear(im, 4, 4, {128, 0, 100}, 16, "red halved, blue added");
    ExpectNear(im, 14, 14, {128, 255, 255}, 16, "white: red halved, blue saturated");
    EXPECT_GT(r.draw->stats.additivePasses, 0);
}

// Three texels, premultiplied as the file stores them: opaque
// (200, 100, 50), blue at alpha 128, transparent; ten pixels each, nearest.
// Three copies under three colour transforms, and a red-to-blue gradient
// under the first.
SwfTags TransformedTextures() {
    SwfTags t = WithBackground();
    AddArgbBitmap(t, 1, 3, 1, {0xFFC86432, 0x80000080, 0x00000000});
    AddRect(t, 2, 0, 0, 30, 10, Bitmap(kFillClippedBitmapNearest, 1, 10));
    AddRect(t, 3, 40, 0, 80, 10, Gradient(0x10, {{0, 255, 0, 0, 255}, {255, 0, 0, 255, 255}}, 40, 60, 5));
    struct Transform {
        int32_t mult[4], add[4];
    } transforms[] = {
        {{-256, -256, -256, 256}, {255, 255, 255, 0}},  // negative: the colours inverted
        {{256, 256, 256, 128}, {100, 0, 0, 0}},         // faded to half, red added
        {{256, 256, 256, 256}, {0, 0, 0, 128}},         // alpha added
    };
    for (int i = 0; i < 3; ++i) {
        Place p{uint16_t(2 * i + 1), 2};
        p.ty = i * 15 * 20;
        p.cxform = true;
        std::copy(transforms[i].mult, transforms[i].mult + 4, p.mult);
        std::copy(transforms[i].add, transforms[i].add + 4, p.add);
        AddPlace(t, p);
        if (i == 0) {
            p.depth = 2;
            p.id = 3;
            AddPlace(t, p);
        }
    }
    t.ShowFrame();
    return t;
}

TEST(GLBitmapFill, ColourTransformsApplyToEveryTexelAsToSolidColours) {
    Rendered r;
    OPEN_OR_SKIP(r, Movie(TransformedTextures()));
    const RgbaImage im = r.StepAndDraw();
    if (r.draw->stats.programFills == 0) GTEST_SKIP() << "the context has no fragment programs";
    ExpectGolden(im, "cxform_textures");
    // Per texel: colour = clamp(colour * mult / 256 + add), alpha the same,
    // the colour un-premultiplied first; then blended over the background
    // (240, 240, 224) by that alpha.
    struct Expect {
        int32_t x, y;
        Rgb want;
        const char* what;
    } expects[] = {
        {5, 5, {55, 155, 205}, "opaque texel inverted"},
        {15, 5, {248, 248, 112}, "translucent blue inverted to yellow, half over the background"},
        {25, 5, {240, 240, 224}, "a transparent texel stays transparent"},
        {5, 20, {248, 170, 137}, "opaque texel at half alpha, red added and clamped"},
        {15, 20, {205, 180, 232}, "translucent blue at a quarter, red added"},
        {25, 20, {240, 240, 224}, "the add colour is not painted under a transparent texel"},
        {5, 35, {200, 100, 50}, "opaque texel with alpha added"},
        {15, 35, {0, 0, 255}, "translucent blue made opaque by the added alpha"},
        {25, 35, {240, 240, 224}, "a fully transparent texel stays so whatever alpha is added"},
    };
    for (const Expect& e : expects) ExpectNear(im, e.x, e.y, e.want, 2, e.what);
    // The gradient's first stop, red, inverted to cyan.
    ExpectNear(im, 41, 5, {10, 255, 245}, 8, "the gradient inverted");
}

// DefineBitsLossless, colour-mapped: 13 by 9 indices into five colours.
const Rgb kPalette[5] = {{0xD0, 0x30, 0x30}, {0x30, 0xA0, 0x40}, {0x30, 0x50, 0xC0}, {0xF0, 0xD0, 0x20}, {0x20, 0x20, 0x20}};
int PaletteIndex(int x, int y) { return (x + 2 * y + x * y / 3) % 5; }

void AddPalettePicture(SwfTags& tags, uint16_t id) {
    Bytes plain;
    for (const Rgb& c : kPalette) plain.insert(plain.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 16; ++x) plain.push_back(uint8_t(x < 13 ? PaletteIndex(x, y) : 0));  // rows of 16
    }
    SwfBits b;
    b.U16(id);
    b.U8(3);
    b.U16(13);
    b.U16(9);
    b.U8(4);  // five colours
    b.Append(ZlibPack(plain));
    tags.Tag(20, b.Data());
}

TEST(GLBitmapFill, APalettePictureTenTimesItsSizeHasEvenBlocksAndSmoothingFollowsTheFillType) {
    SwfTags t = WithBackground();
    AddPalettePicture(t, 1);
    AddRect(t, 2, 0, 0, 130, 90, Bitmap(kFillClippedBitmapNearest, 1, 10));
    AddRect(t, 3, 0, 0, 130, 90, Bitmap(kFillClippedBitmap, 1, 10));
    AddPlace(t, {1, 2});
    Place smoothed{2, 3};
    smoothed.ty = 100 * 20;
    AddPlace(t, smoothed);
    t.ShowFrame();
    SwfHeader h;
    h.xMax = 140 * 20;
    h.yMax = 200 * 20;
    // Type 0x41 is smoothed from SWF 8 on; earlier movies show it with the
    // nearest texel too.
    for (const auto& [smooth, version] : {std::pair{false, 8}, std::pair{true, 8}, std::pair{true, 6}}) {
        SCOPED_TRACE(std::to_string(smooth) + " version " + std::to_string(version));
        h.version = uint8_t(version);
        Rendered r;
        OPEN_OR_SKIP(r, BuildSwf(h, t), 140, 200);
        r.player->highQuality = smooth;
        const RgbaImage im = r.StepAndDraw();
        if (!gGLTextureAnySize) GTEST_SKIP() << "textures must have power-of-two sides here";
        if (smooth && version == 8) ExpectGolden(im, "palette_picture");
        // Every texel is a block of 10 by 10 pixels of its own colour.
        int32_t uneven = 0;
        for (int32_t y = 0; y < 90; ++y) {
            for (int32_t x = 0; x < 130; ++x) {
                const Rgb& want = kPalette[PaletteIndex(x / 10, y / 10)];
                const uint8_t* p = im.At(x, y);
                uneven += p[0] != want.r || p[1] != want.g || p[2] != want.b;
            }
        }
        EXPECT_EQ(uneven, 0) << "pixels off their texel's colour";
        // The smoothed copy blends neighbouring texels across a boundary.
        const uint8_t* p = im.At(10, 105);
        const Rgb& a = kPalette[PaletteIndex(0, 0)];
        const Rgb& b = kPalette[PaletteIndex(1, 0)];
        if (version >= 8) {
            EXPECT_TRUE(p[0] != a.r && p[0] != b.r) << int(p[0]) << " is one texel's red, not a blend";
        } else {
            EXPECT_TRUE(p[0] == a.r || p[0] == b.r) << int(p[0]) << " is a blend, not one texel's red";
        }
    }
}

TEST(GLBitmapFill, TranslucentPicturesBlendOverWhatIsBelow) {
    SwfTags t = WithBackground();
    AddArgbBitmap(t, 1, 1, 1, {0x800000FF});  // blue at alpha 128 (premultiplied in the file)
    AddRect(t, 2, 0, 0, 20, 20, Bitmap(0x41, 1, 20));
    AddPlace(t, {1, 2});
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    const RgbaImage im = r.StepAndDraw();
    EXPECT_GT(r.draw->stats.blendedFills, 0);
    const uint8_t* p = im.At(10, 10);
    EXPECT_GT(p[0], 60) << "the background shows through";
    EXPECT_LT(p[0], 200);
}

// Texture names of bitmaps: released when the bitmap goes, deleted at the
// next frame, and safe whichever of the backend and the movie goes first.
TEST(GLBitmapFill, TheTextureIsDeletedTheFrameAfterItsBitmapGoes) {
    SwfTags t = Checker(0x40);
    t.RemoveObject2(1);
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t, 2));
    r.StepAndDraw();
    ASSERT_EQ(r.draw->LiveTextureCount(), 1);
    r.StepAndDraw();  // removed from the stage, still in the dictionary
    EXPECT_EQ(r.draw->LiveTextureCount(), 1);
    r.player->dictionary.FreeChar(1);
    EXPECT_EQ(r.draw->PendingDeleteCount(), 1);
    r.Frame();
    EXPECT_EQ(r.draw->LiveTextureCount(), 0);
    EXPECT_EQ(r.draw->PendingDeleteCount(), 0);

    // The backend first, then the movie: the bitmap's release finds no one.
    Rendered second;
    OPEN_OR_SKIP(second, Movie(Checker(0x41)));
    second.StepAndDraw();
    second.draw.reset();
    second.player.reset();
}

// The movie ffmpeg writes with -c:v mjpeg (DefineBitsJPEG2 pictures under
// id 0, each drawn by a bitmap-filled rectangle) against the first picture
// ffmpeg itself decodes from it.
TEST(GLBitmapFill, FfmpegMovieShowsThePictureFfmpegDecodes) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    char dirTemplate[] = "/tmp/pellix-ffmpeg-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    ASSERT_NE(dir, nullptr);
    const std::string movie = std::string(dir) + "/movie.swf", first = std::string(dir) + "/first.png";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=5 -frames:v 3 -f swf -c:v mjpeg " +
                             movie + " && ffmpeg -v error -y -i " + movie + " -frames:v 1 " + first;
    ASSERT_EQ(std::system(make.c_str()), 0);
    Bytes swf = ReadFileBytes(movie);
    RgbaImage expected;
    std::string error;
    ASSERT_TRUE(ReadPng(first, expected, &error)) << error;
    std::system(("rm -rf " + std::string(dir)).c_str());

    Rendered r;
    OPEN_OR_SKIP(r, swf, expected.width, expected.height);
    // ffmpeg's rectangle runs clockwise with its fill as fill style 0; the
    // loader's fill-side fix-up puts the fill inside, as the reference
    // player shows it.
    const RgbaImage im = r.StepAndDraw();
    EXPECT_EQ(r.draw->stats.textureUploads, 1);
    // Two JPEG decoders with their own upsampling, and a 160 by 120 picture
    // enlarged to 256 by 128 then sampled bilinearly: 97 % of the pixels
    // within 40 per channel (98 % measured); the hard edges of the test
    // card's bars and digits take the rest.
    const ImageDifference d = CompareImages(im, expected, 40);
    ASSERT_TRUE(d.sameSize);
    EXPECT_GE(d.shareWithin, 0.97) << d.pixelsOutside << " pixels off, by up to " << d.maxChannel;
    std::printf("ffmpeg picture: %.4f of pixels within 40, max difference %d\n", d.shareWithin, d.maxChannel);
}

// ---------------------------------------------------------------------------
// Gradient fills

const std::vector<SwfFill::Stop> kRedToBlue{{0, 255, 0, 0, 255}, {255, 0, 0, 255, 255}};
const std::vector<SwfFill::Stop> kThreeStops{{0, 255, 255, 0, 255}, {128, 255, 0, 128, 255}, {255, 0, 64, 160, 255}};

TEST(GLGradientFill, LinearRampRunsAcrossTheGradientSquareAndClampsBeyond) {
    SwfTags t = WithBackground();
    AddRect(t, 1, 0, 0, 80, 20, Gradient(0x10, kRedToBlue, 40, 40, 10));  // square x 20..60
    AddPlace(t, {1, 1});
    t.ShowFrame();
    // In the atlas, drawn with the other fills, and in a texture of its own.
    for (bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "batched" : "on its own");
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        r.draw->batchEnabled = batched;
        const RgbaImage im = r.StepAndDraw();
        ExpectNear(im, 5, 10, {255, 0, 0}, 0, "left of the square: the first stop");
        ExpectNear(im, 75, 10, {0, 0, 255}, 0, "right of it: the last");
        ExpectNear(im, 40, 10, {128, 0, 127}, 8, "the middle");
        ExpectNear(im, 30, 10, {191, 0, 64}, 8, "a quarter in");
        EXPECT_EQ(r.draw->stats.textureUploads, 1);
        EXPECT_EQ(r.draw->stats.blendedFills, 0);
        if (!batched) {
            EXPECT_EQ(r.draw->stats.decalFills, r.draw->stats.texturedFills) << "opaque, no transform: GL_DECAL";
        }
    }
}

// SWF 8 gradients on the GL: mixed in linear light (yellow to blue is a
// light grey halfway, not a dark one), and a focal radial gradient whose
// first colour lies at its focal point.
TEST(GLGradientFill, Swf8LinearRgbAndFocalGradients) {
    SwfTags t = WithBackground();
    SwfFill linear = Gradient(0x10, {{0, 255, 255, 0, 255}, {255, 0, 0, 255, 255}}, 40, 40, 10);
    linear.gradientModes = 0x10;
    AddRect(t, 1, 0, 0, 80, 20, linear);  // square x 20..60
    SwfFill focal = Gradient(0x13, {{0, 255, 255, 255, 255}, {255, 0, 0, 80, 255}}, 40, 40, 40);
    focal.focal = 192;  // three quarters of the radius to the right
    AddRect(t, 2, 20, 20, 60, 60, focal);
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    t.ShowFrame();
    for (bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "batched" : "on its own");
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t, 1, 8));
        r.draw->batchEnabled = batched;
        const RgbaImage im = r.StepAndDraw();
        ExpectNear(im, 40, 10, {188, 188, 188}, 10, "halfway, in linear light");
        EXPECT_EQ(im.At(70, 10)[2], 255) << "padded past the end";
        ExpectNear(im, 55, 40, {255, 255, 255}, 40, "at the focal point");
        // -3/4 of the radius: 1.5 from the focal point of 1.75 to the circle.
        ExpectNear(im, 25, 40, {36, 36, 105}, 12, "far from it, most of the way out");
    }
}

// Linear gradients that repeat or reflect past their square (x 20 to 60),
// in the batch's company and on their own.
TEST(GLGradientFill, Swf8SpreadModesRepeatAndReflectLinearRamps) {
    for (const auto& [modes, what] : {std::pair{uint8_t(0x80), "repeat"}, std::pair{uint8_t(0x40), "reflect"}}) {
        SwfTags t = WithBackground();
        SwfFill g = Gradient(0x10, kRedToBlue, 40, 40, 10);
        g.gradientModes = modes;
        AddRect(t, 1, 0, 0, 80, 20, g);
        AddRect(t, 2, 0, 20, 80, 40, Gradient(0x10, kRedToBlue, 40, 40, 30));  // padded, for the batch
        AddPlace(t, {1, 1});
        AddPlace(t, {2, 2});
        t.ShowFrame();
        for (bool batched : {true, false}) {
            SCOPED_TRACE(std::string(what) + (batched ? " batched" : " on its own"));
            Rendered r;
            OPEN_OR_SKIP(r, Movie(t, 1, 8));
            r.draw->batchEnabled = batched;
            const RgbaImage im = r.StepAndDraw();
            // A quarter past the square's right edge: a quarter into the
            // ramp again when repeating, a quarter back from its end when
            // reflecting.
            const Rgb want = modes == 0x80 ? Rgb{191, 0, 64} : Rgb{64, 0, 191};
            ExpectNear(im, 70, 10, want, 12, what);
            ExpectNear(im, 70, 30, {0, 0, 255}, 2, "the padded one");
        }
    }
}

TEST(GLGradientFill, WithoutFragmentProgramsDecalOnlyForOpaqueUntransformedGradients) {
    struct Case {
        const char* what;
        uint8_t alpha;     // of the last stop
        int32_t mult[4];
        int32_t add[4];
        bool decal, blended, additive;
    } cases[] = {
        {"multipliers 256, adds 0", 255, {256, 256, 256, 256}, {0, 0, 0, 0}, true, false, false},
        {"alpha multiplier 128", 255, {256, 256, 256, 128}, {0, 0, 0, 0}, false, true, false},
        {"red multiplier 128", 255, {128, 256, 256, 256}, {0, 0, 0, 0}, false, false, false},
        {"translucent stop", 128, {256, 256, 256, 256}, {0, 0, 0, 0}, false, true, false},
        {"alpha add only", 255, {256, 256, 256, 256}, {0, 0, 0, 40}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwfTags t = WithBackground();
        AddRect(t, 1, 0, 0, 40, 40, Gradient(0x10, {{0, 255, 0, 0, 255}, {255, 0, 0, 255, c.alpha}}, 40, 20, 20));
        Place p{1, 1};
        p.cxform = true;
        std::copy(c.mult, c.mult + 4, p.mult);
        std::copy(c.add, c.add + 4, p.add);
        AddPlace(t, p);
        t.ShowFrame();
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        r.draw->colourProgramEnabled = false;  // the modulating path
        const RgbaImage im = r.StepAndDraw();
        const VqGLFrameStats& s = r.draw->stats;
        ASSERT_GT(s.texturedFills, 0);
        EXPECT_EQ(s.decalFills > 0, c.decal);
        EXPECT_EQ(s.blendedFills > 0, c.blended);
        EXPECT_EQ(s.additivePasses > 0, c.additive);
        if (c.additive) ExpectNear(im, 1, 20, {246, 0, 9}, 2, "an alpha add term adds no colour");
    }
}

TEST(GLGradientFill, ColoursDifferingInTheirLowBitsShareOneTexture) {
    SwfTags t = WithBackground();
    AddRect(t, 1, 0, 0, 40, 20, Gradient(0x10, {{0, 200, 16, 0, 255}, {255, 0, 0, 200, 255}}, 40, 20, 10));
    AddRect(t, 2, 0, 30, 40, 50, Gradient(0x10, {{0, 207, 23, 0, 255}, {255, 0, 7, 207, 255}}, 40, 20, 40));
    AddRect(t, 3, 50, 0, 80, 20, Gradient(0x10, {{0, 208, 16, 0, 255}, {255, 0, 0, 200, 255}}, 40, 60, 10));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    AddPlace(t, {3, 3});
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    const RgbaImage im = r.StepAndDraw();
    EXPECT_EQ(r.draw->stats.textureUploads, 2) << "the first two share, the third differs in bit 3";
    EXPECT_EQ(r.draw->LiveTextureCount(), 2);
    ExpectNear(im, 1, 40, {192, 15, 7}, 2, "the second drawn with the first's colours");
}

TEST(GLGradientFill, RadialGradientsClampBeyondTheirSquareBothWays) {
    SwfTags t = WithBackground();
    // The square is 20 pixels wide around (20, 20); the shape reaches 15
    // pixels beyond it to the right and below.
    AddRect(t, 1, 10, 10, 45, 45, Gradient(0x12, {{0, 255, 255, 255, 255}, {255, 0, 0, 0, 255}}, 20, 20, 20));
    AddPlace(t, {1, 1});
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    const RgbaImage im = r.StepAndDraw();
    ExpectNear(im, 20, 20, {255, 255, 255}, 24, "the centre");
    ExpectNear(im, 40, 20, {0, 0, 0}, 8, "beyond the square in s: the clamped edge, the last stop");
    // 20 pixels below the centre is t = 1.5: the outer colour goes on, the
    // circle does not come again.
    ExpectNear(im, 20, 40, {0, 0, 0}, 8, "beyond it in t: the clamped edge, the last stop");
}

// Golden gradient scenes.
SwfTags LinearRotatedScaled() {
    SwfTags t = WithBackground();
    AddRect(t, 1, -20, -12, 20, 12, Gradient(0x10, kThreeStops, 30, 0, 0));
    Place p{1, 1};
    p.scale = 1.3, p.degrees = 30, p.tx = 40 * 20, p.ty = 30 * 20;
    AddPlace(t, p);
    t.ShowFrame();
    return t;
}

SwfTags RadialRotatedScaled() {
    SwfTags t = WithBackground();
    SwfFill f = Gradient(0x12, {{0, 255, 255, 255, 255}, {100, 255, 160, 0, 255}, {200, 160, 0, 60, 255}, {255, 30, 0, 60, 255}},
                         36, 0, 0);
    f.sy = f.sy / 2;  // an ellipse
    AddRect(t, 1, -25, -20, 25, 20, f);
    Place p{1, 1};
    p.scale = 1.1, p.degrees = -35, p.tx = 40 * 20, p.ty = 30 * 20;
    AddPlace(t, p);
    t.ShowFrame();
    return t;
}

SwfTags TranslucentGradient() {
    SwfTags t = WithBackground();
    AddRect(t, 1, 10, 10, 40, 50, SwfFill::Solid(0x20, 0x60, 0xC0));
    AddRect(t, 2, 0, 20, 80, 40, Gradient(0x10, {{0, 255, 0, 0, 0}, {255, 255, 200, 0, 255}}, 80, 40, 30));
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    t.ShowFrame();
    return t;
}

TEST(GLGradientFill, GoldenScenes) {
    struct Scene {
        const char* name;
        SwfTags (*build)();
    } scenes[] = {{"gradient_linear_rotated", LinearRotatedScaled},
                  {"gradient_radial_rotated", RadialRotatedScaled},
                  {"gradient_translucent", TranslucentGradient}};
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        Rendered r;
        OPEN_OR_SKIP(r, Movie(s.build()));
        ExpectGolden(r.StepAndDraw(), s.name);
    }
}

TEST(GLGradientFill, TranslucentGradientBlendsOverTheShapeBelow) {
    Rendered r;
    OPEN_OR_SKIP(r, Movie(TranslucentGradient()));
    const RgbaImage im = r.StepAndDraw();
    EXPECT_GT(r.draw->stats.blendedFills, 0);
    // At x = 11.5 the ramp is at entry 36: (255, 28, 0) at alpha 36 over the blue.
    ExpectNear(im, 11, 30, {63, 86, 165}, 3, "the nearly transparent end over the rectangle");
    ExpectNear(im, 78, 30, {255, 200, 0}, 12, "the opaque end covers the background");
}

// Many gradients, some shared: the live textures are those that fills use,
// a texture shared with a remaining shape survives the other's release,
// and both orders of tearing down are safe.
TEST(GLGradientFill, TextureLifetimeFollowsTheFillsThatUseThem) {
    SwfTags t = WithBackground();
    for (int i = 0; i < 12; ++i) {
        // Shapes i and i + 6 share a gradient.
        const uint8_t g = uint8_t(20 * (i % 6));
        AddRect(t, uint16_t(i + 1), (i % 6) * 13, (i / 6) * 30, (i % 6) * 13 + 12, (i / 6) * 30 + 28,
                Gradient(0x10, {{0, 255, g, 0, 255}, {255, 0, g, 255, 255}}, 12, (i % 6) * 13 + 6, 10));
        AddPlace(t, {uint16_t(i + 1), i + 1});
    }
    t.ShowFrame();
    for (int i = 0; i < 6; ++i) t.RemoveObject2(uint16_t(i + 1));
    t.ShowFrame();
    for (int i = 6; i < 12; ++i) t.RemoveObject2(uint16_t(i + 1));
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t, 3));
    r.StepAndDraw();
    EXPECT_EQ(r.draw->LiveTextureCount(), 6);
    EXPECT_EQ(r.draw->stats.textureUploads, 6);
    r.StepAndDraw();
    for (int i = 0; i < 6; ++i) r.player->dictionary.FreeChar(uint32_t(i + 1));
    EXPECT_EQ(r.draw->PendingDeleteCount(), 0) << "every texture is still used by its twin";
    r.Frame();
    const RgbaImage im = r.Image();
    EXPECT_EQ(r.draw->LiveTextureCount(), 6);
    EXPECT_EQ(r.draw->stats.textureUploads, 0) << "the survivors keep their textures";
    ExpectNear(im, 1, 45, {223, 0, 32}, 3, "the first survivor still shows its gradient (entry 32)");
    r.StepAndDraw();  // the survivors leave the stage
    for (int i = 6; i < 12; ++i) r.player->dictionary.FreeChar(uint32_t(i + 1));
    EXPECT_EQ(r.draw->PendingDeleteCount(), 6);
    r.Frame();
    EXPECT_EQ(r.draw->LiveTextureCount(), 0);

    // The application's order: the view goes, then the movie, then the
    // backend; and the backend before the movie.
    for (bool backendFirst : {false, true}) {
        Rendered q;
        OPEN_OR_SKIP(q, Movie(t, 3));
        q.StepAndDraw();
        ASSERT_EQ(q.draw->LiveTextureCount(), 6);
        if (backendFirst) {
            q.draw.reset();
            q.player.reset();
        } else {
            q.draw->ReleaseView();
            q.player.reset();
            EXPECT_EQ(q.draw->PendingDeleteCount(), 6);
            q.draw.reset();
        }
    }
}

// Solid and gradient fills of many shapes, some under colour transforms,
// overlapping in drawing order: drawn through the batch they look exactly
// as drawn fill by fill, in a few draws instead of one or more a shape.
TEST(GLGradientFill, BatchedShapesLookAsShapesDrawnOneByOne) {
    SwfTags t = WithBackground();
    const std::vector<SwfFill::Stop> threeStops = {{0, 255, 255, 255, 255}, {128, 250, 180, 30, 255}, {255, 120, 20, 10, 255}};
    const std::vector<SwfFill::Stop> fiveStops = {
        {0, 255, 0, 0, 255}, {60, 0, 255, 0, 255}, {120, 0, 0, 255, 200}, {190, 255, 255, 0, 255}, {255, 0, 0, 0, 255}};
    const std::vector<SwfFill::Stop> ramp = {{0, 20, 90, 200, 255}, {255, 200, 240, 255, 160}};
    const SwfFill fills[] = {SwfFill::Solid(30, 160, 60), Gradient(0x12, threeStops, 24, 0, 0),
                             Gradient(0x10, ramp, 30, 0, 0), Gradient(0x12, fiveStops, 30, 0, 0),
                             SwfFill::Solid(200, 40, 40, 128)};
    for (int i = 0; i < 5; ++i) AddRect(t, uint16_t(i + 1), -14, -10, 14, 10, fills[i]);
    for (int i = 0; i < 15; ++i) {
        Place p{uint16_t(i + 1), i % 5 + 1};
        p.tx = (12 + i * 4) * 20, p.ty = (14 + (i * 7) % 32) * 20, p.degrees = i * 25;
        // The first five untransformed, then runs of one transform, then
        // one that changes every shape.
        if (i >= 5) {
            p.cxform = true;
            const int32_t k = i < 10 ? 0 : i;
            p.mult[0] = 256 - 12 * k, p.mult[3] = 200 + 4 * k;
            p.add[2] = 40 + k, p.add[1] = -20;
        }
        AddPlace(t, p);
    }
    t.ShowFrame();
    RgbaImage pictures[2];
    int64_t draws[2] = {};
    for (int batched = 0; batched < 2; ++batched) {
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        r.draw->batchEnabled = batched != 0;
        pictures[batched] = r.StepAndDraw();
        draws[batched] = r.draw->stats.draws;
        if (batched && !r.draw->Batching()) GTEST_SKIP() << "the context cannot batch";
        if (batched) {
            EXPECT_EQ(r.draw->AtlasCellCount(), 3);
        }
    }
    const ImageDifference d = CompareImages(pictures[1], pictures[0], 0);
    EXPECT_EQ(d.pixelsOutside, 0) << "by up to " << d.maxChannel;
    EXPECT_GE(draws[0], 15);
    EXPECT_LE(draws[1], 8) << "one draw for the untransformed and the first run, then one a transform";
}

// More radial gradients of 128 than the atlas has cells for: those beyond
// it get textures of their own and are drawn between the batches, in order.
TEST(GLGradientFill, GradientsBeyondTheAtlasAreDrawnOnTheirOwn) {
    SwfTags t = WithBackground();
    const int kShapes = 20;  // the atlas holds 16 squares of 128
    for (int i = 0; i < kShapes; ++i) {
        const uint8_t g = uint8_t(10 * i);
        AddRect(t, uint16_t(i + 1), -8, -8, 8, 8,
                Gradient(0x12, {{0, 255, g, 0, 255}, {80, g, 255, 0, 255}, {160, 0, g, 255, 255}, {255, 0, 0, g, 255}},
                         19, 0, 0));
        // Off the pixel grid: minified 128-texel squares sampled at whole
        // texels would be decided by rounding, whichever way drawn.
        Place p{uint16_t(i + 1), i + 1};
        p.tx = (8 + (i % 10) * 7) * 20 + 7, p.ty = (12 + (i / 10) * 30 + i % 3 * 4) * 20 + 3;
        AddPlace(t, p);
    }
    t.ShowFrame();
    RgbaImage pictures[2];
    for (int batched = 0; batched < 2; ++batched) {
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        r.draw->batchEnabled = batched != 0;
        pictures[batched] = r.StepAndDraw();
        if (batched && !r.draw->Batching()) GTEST_SKIP() << "the context cannot batch";
        EXPECT_EQ(r.draw->LiveTextureCount(), kShapes);
        if (batched) {
            EXPECT_EQ(r.draw->AtlasCellCount(), 16);
        }
    }
    const ImageDifference d = CompareImages(pictures[1], pictures[0], 0);
    EXPECT_EQ(d.pixelsOutside, 0) << "by up to " << d.maxChannel;
}

TEST(GLGradientFill, CorpusGradientRatiosMatchTheReference) {
    const std::string dir = CorpusDir("swfdec-image");
    if (dir.empty()) GTEST_SKIP() << "corpus folder swfdec-image is absent";
    const Bytes swf = ReadFileBytes(dir + "/gradient-ratios.swf");
    RgbaImage reference;
    std::string error;
    ASSERT_TRUE(ReadPng(dir + "/gradient-ratios.swf.png", reference, &error)) << error;
    Rendered r;
    OPEN_OR_SKIP(r, swf, reference.width, reference.height);
    for (int step = 0; step < 10; ++step) {
        r.Step();
        r.Frame();
    }
    // Stops on one ratio make sharp steps as in the reference: the picture
    // matches within the corpus's own tolerance of 3.
    const ImageDifference d = CompareImages(r.Image(), reference, 3);
    ASSERT_TRUE(d.sameSize);
    std::printf("gradient-ratios: %.4f of pixels within 3, max difference %d\n", d.shareWithin, d.maxChannel);
    EXPECT_GE(d.shareWithin, 0.999) << d.pixelsOutside << " pixels off, by up to " << d.maxChannel;
}

// ---------------------------------------------------------------------------
// Strokes

// A thick blue S curve and a thin red one above it, an open path with no fill.
SwfTags StrokedCurves(bool mirror) {
    SwfTags t = WithBackground();
    SwfShape s;
    s.lines = {SwfLine{120, 0x20, 0x40, 0xC0, 255}, SwfLine{20, 0xC0, 0x10, 0x10, 255}};
    s.Change({true, 200, 700, -1, -1, 1});
    s.Curve(300, -500, 300, 500);
    s.Curve(300, 500, 300, -500);
    s.Change({true, 200, 200, -1, -1, 2});
    s.Curve(600, -150, 600, 150);
    AddDefineShape(t, 1, 3, 100, 1500, 0, 1000, s);
    Place p{1, 1};
    p.mirror = mirror;
    if (mirror) p.tx = 1600;
    AddPlace(t, p);
    t.ShowFrame();
    return t;
}

// A filled circle-like shape of curves with a dark outline, beside a
// rectangle whose outline is a translucent line style.
SwfTags FilledAndStroked() {
    SwfTags t = WithBackground();
    SwfShape s;
    s.fills = {SwfFill::Solid(0xF0, 0xB0, 0x20)};
    s.lines = {SwfLine{60, 0x30, 0x20, 0x10, 255}};
    s.Change({true, 500, 100, -1, 1, 1});
    s.Curve(400, 0, 0, 400);
    s.Curve(0, 400, -400, 0);
    s.Curve(-400, 0, 0, -400);
    s.Curve(0, -400, 400, 0);
    AddDefineShape(t, 1, 3, 50, 950, 50, 950, s);
    SwfShape r;
    r.fills = {SwfFill::Solid(0x40, 0xA0, 0x60)};
    r.lines = {SwfLine{100, 0x00, 0x00, 0x80, 128}};
    r.Polygon({{1000, 300}, {1500, 300}, {1500, 1000}, {1000, 1000}}, 0, 1, 1);
    AddDefineShape(t, 2, 3, 1000, 1500, 300, 1000, r);
    AddPlace(t, {1, 1});
    AddPlace(t, {2, 2});
    t.ShowFrame();
    return t;
}

TEST(GLStrokes, GoldenScenes) {
    struct Scene {
        const char* name;
        SwfTags tags;
        bool smooth;
    } scenes[] = {{"strokes_curves", StrokedCurves(false), false},
                  {"strokes_curves_smooth", StrokedCurves(false), true},
                  {"strokes_mirrored", StrokedCurves(true), false},
                  {"strokes_filled", FilledAndStroked(), true}};
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        Rendered r;
        OPEN_OR_SKIP(r, Movie(s.tags));
        r.player->highQuality = s.smooth;
        ExpectGolden(r.StepAndDraw(), s.name);
        EXPECT_GT(r.draw->stats.strokeTriangles, 0);
    }
}

TEST(GLStrokes, WidthIsTheMatrixScaleTimesTheLineWidth) {
    for (double scale : {1.0, 2.0}) {
        SwfTags t = WithBackground();
        SwfShape s;
        s.lines = {SwfLine{160, 0, 0, 0, 255}};  // 8 pixels
        s.Change({true, 0, 300, -1, -1, 1});
        s.Line(600, 0);
        AddDefineShape(t, 1, 3, 0, 600, 200, 400, s);
        Place p{1, 1};
        p.scale = scale;
        AddPlace(t, p);
        t.ShowFrame();
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        r.player->highQuality = false;
        const RgbaImage im = r.StepAndDraw();
        const int32_t y = int32_t(15 * scale), half = int32_t(4 * scale);
        SCOPED_TRACE(scale);
        ExpectNear(im, 10, y - half + 1, {0, 0, 0}, 0, "inside the line");
        ExpectNear(im, 10, y + half - 2, {0, 0, 0}, 0, "inside the line");
        ExpectNear(im, 10, y - half - 2, kBackground, 0, "above it");
        ExpectNear(im, 10, y + half + 1, kBackground, 0, "below it");
    }
}

// A rectangle whose outline is a hairline (width 0): nothing with
// smoothing off, the fill's edge in its colour with smoothing on.
// Hairlines (width 0) at three scales and a 1-pixel line under a 3 by 1
// scale: a square outline each, its top edge on the middle of a pixel row.
SwfTags ScaledStrokes() {
    SwfTags t = WithBackground();
    SwfShape hair;
    hair.lines = {SwfLine{0, 0xC0, 0x10, 0x10, 255}};
    hair.Polygon({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, -1, -1, 1);
    AddDefineShape(t, 1, 3, 0, 200, 0, 200, hair);
    SwfShape wide;
    wide.lines = {SwfLine{20, 0x20, 0x40, 0xC0, 255}};
    wide.Polygon({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, -1, -1, 1);
    AddDefineShape(t, 2, 3, 0, 200, 0, 200, wide);
    const double scales[] = {0.5, 1, 2.5};
    for (int i = 0; i < 3; ++i) {
        Place p{uint16_t(i + 1), 1};
        p.scale = scales[i];
        p.tx = 50 + i * 250;
        p.ty = 110;  // the top edge at y = 5.5 pixels
        AddPlace(t, p);
    }
    Place p{4, 2};
    p.stretchX = 3;
    p.tx = 110;
    p.ty = 710;  // y = 35.5 pixels; its left edge at x = 5.5
    AddPlace(t, p);
    t.ShowFrame();
    return t;
}

TEST(GLStrokes, HairlinesAreOnePixelWideAndScaledStrokesWidenWithTheScale) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        Rendered r;
        OPEN_OR_SKIP(r, Movie(ScaledStrokes()));
        r.player->highQuality = smooth;
        const RgbaImage im = r.StepAndDraw();
        if (smooth) ExpectGolden(im, "strokes_scaled");
        // Each hairline's top edge covers row 5 and nothing of rows 4 and 6.
        for (int32_t x : {5, 20, 40}) {
            ExpectNear(im, x, 5, {0xC0, 0x10, 0x10}, 0, "on a hairline");
            ExpectNear(im, x, 4, kBackground, 0, "above it");
            ExpectNear(im, x, 6, kBackground, 0, "below it");
        }
        // The 3 by 1 square: 1 pixel high across, 3 pixels wide down.
        ExpectNear(im, 15, 35, {0x20, 0x40, 0xC0}, 0, "its top edge");
        ExpectNear(im, 15, 34, kBackground, 0, "above its top edge");
        ExpectNear(im, 15, 36, kBackground, 0, "below its top edge");
        for (int32_t x : {5, 6}) ExpectNear(im, x, 40, {0x20, 0x40, 0xC0}, 0, "its left edge, 3 pixels wide");
        ExpectNear(im, 3, 40, kBackground, 0, "left of its left edge");
        ExpectNear(im, 8, 40, kBackground, 0, "right of its left edge");
    }
}

TEST(GLStrokes, TranslucentPolylinesBlendOncePerPixel) {
    // A zig-zag of one translucent style: where its pieces and joins
    // overlap, the colour is the same as along a single piece.
    SwfTags t = WithBackground();
    SwfShape s;
    s.lines = {SwfLine{100, 0x00, 0x00, 0x80, 128}};
    s.Change({true, 100, 300, -1, -1, 1});
    s.Line(300, 600).Line(300, -600).Curve(200, 300, 300, 300);
    AddDefineShape(t, 1, 3, 0, 1400, 0, 1000, s);
    AddPlace(t, {1, 1});
    t.ShowFrame();
    Rendered r;
    OPEN_OR_SKIP(r, Movie(t));
    const RgbaImage im = r.StepAndDraw();
    const uint8_t* along = im.At(12, 30);  // the middle of the first piece
    const Rgb once{along[0], along[1], along[2]};
    EXPECT_LT(once.r, 0xE0) << "the stroke is there";
    ExpectNear(im, 20, 45, once, 1, "the join at the bottom");
    ExpectNear(im, 35, 15, once, 1, "the join at the top");
    ExpectNear(im, 5, 15, once, 1, "the round cap at the start");
}

TEST(GLStrokes, OutlineModesStrokeEveryEdgeAndFillNothing) {
    struct Case {
        bool blackAndWhite;
        Rgb edge;  // the left edge of the filled rectangle (no line style)
        Rgb inside;
    } cases[] = {{true, {0, 0, 0}, {255, 255, 255}},
                 // The fill's colour at the alpha table's (128/255)^2 * 255 = 64.
                 {false, {0, 0, 0}, kBackground}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blackAndWhite);
        SwfTags t = WithBackground();
        AddRect(t, 1, 10, 10, 40, 40, SwfFill::Solid(0x20, 0x60, 0xC0, 128));
        AddRect(t, 2, 50, 10, 70, 40, Gradient(0x10, kRedToBlue, 20, 60, 20));
        AddPlace(t, {1, 1});
        AddPlace(t, {2, 2});
        t.ShowFrame();
        Rendered r;
        OPEN_OR_SKIP(r, Movie(t));
        r.player->highQuality = false;
        r.draw->outline = true;
        r.draw->blackAndWhite = c.blackAndWhite;
        const RgbaImage im = r.StepAndDraw();
        EXPECT_EQ(r.draw->stats.texturedFills, 0);
        EXPECT_EQ(r.draw->stats.quads, 0);
        EXPECT_EQ(r.draw->stats.strokeLines, 8);
        ExpectNear(im, 25, 25, c.inside, 0, "inside the rectangle");
        // The edge at x = 10 lights pixel 9 or 10, whichever the rasteriser
        // takes: the darker of the two is the line.
        auto darker = [&](int32_t x) {
            const uint8_t* a = im.At(x - 1, 25);
            const uint8_t* b = im.At(x, 25);
            return a[0] + a[1] + a[2] < b[0] + b[1] + b[2] ? a : b;
        };
        const uint8_t* p = darker(10);
        if (c.blackAndWhite) {
            const uint8_t* g = darker(50);
            EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << "the filled rectangle's edge";
            EXPECT_TRUE(g[0] == 0 && g[1] == 0 && g[2] == 0) << "the gradient's edge, black too";
        } else {
            // The solid fill's colour at alpha 64 over the background, on
            // a 1.5-pixel line; the gradient's edge is black at alpha 255.
            EXPECT_LT(p[2], 0xE0 + 1);
            EXPECT_GT(p[2], 0xC0 - 1) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
            EXPECT_LT(p[0], 0xF0);
            const uint8_t* g = darker(50);
            EXPECT_LT(g[0] + g[1] + g[2], 3 * 0x80) << "a non-solid fill's edge is black";
        }
    }
}

TEST(GLBitmapFill, CorpusBitmapMoviesMatchTheReference) {
    const std::string dir = CorpusDir("swfdec-image");
    if (dir.empty()) GTEST_SKIP() << "corpus folder swfdec-image is absent";
    const char* names[] = {"definebits-palette-5", "definebits-palette-6", "definebits-palette-7",
                           "definebits-palette-8", "image-lossless-alpha"};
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
        std::printf("%-22s %.4f of pixels within 24, max difference %d\n", name, d.shareWithin, d.maxChannel);
        EXPECT_GE(d.shareWithin, 0.97) << d.pixelsOutside << " pixels off, by up to " << d.maxChannel;
    }
}

}  // namespace
