/*
 * Exercises pictures and their way to becoming textures: allocation limits, palettes, narrowing to
 * smaller formats, nearest and filtered resizing, and fitting the sides to what a graphics context
 * takes. Most tests build a small picture with the helpers, run one operation and compare tightly
 * packed bytes or the resulting size and format. The filtered resizer is held both to values
 * worked by hand and to an exact average in doubles. The texture source tests hand over a picture
 * they made, and the last one follows it out again along with the release of its texture name.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/image.h"
#include "graphics/texture_source.h"

namespace {

// The caller owns the picture. palette is the number of entries wanted, which matters to palette
// pictures; 0 still gives them one entry.
std::unique_ptr<VqImage> Make(int32_t format, int32_t w, int32_t h, int32_t palette = 0) {
    return std::unique_ptr<VqImage>(NewImage(format, w, h, palette));
}

// A picture whose every byte is 1; a palette picture's entry 1 is
// (200, 100, 50). Null when it cannot be made.
VqImage* UniformImage(int32_t format, int32_t w, int32_t h) {
    // Two palette entries, because filling every byte with 1 makes every pixel index 1.
    VqImage* image = NewImage(format, w, h, 2);
    if (!image) return nullptr;
    // stride times height covers the padding at the row ends as well as the pixels.
    std::memset(image->pixels, 1, size_t(image->stride) * size_t(image->height));
    const uint8_t entries[] = {1, 2, 3, 200, 100, 50};
    // The caller sees only null on failure, so the picture has to be deleted here.
    if (format == kImagePalette && !image->SetPalette(entries, 2, kImageRgb)) {
        delete image;
        return nullptr;
    }
    return image;
}

// pixels is packed without padding and must hold width * BytesPerPixel() * height bytes. Copying
// goes row by row because the picture's rows may be longer: five RGB pixels are 15 bytes in a
// stride of 16.
void Fill(VqImage& image, const std::vector<uint8_t>& pixels) {
    const int32_t rowBytes = image.width * image.BytesPerPixel();
    for (int32_t y = 0; y < image.height; ++y) std::memcpy(image.Row(y), &pixels[size_t(y * rowBytes)], size_t(rowBytes));
}

// The reverse of Fill: padding is left out, so whatever the bytes at the row ends hold cannot
// upset a comparison.
std::vector<uint8_t> Pixels(const VqImage& image) {
    std::vector<uint8_t> out;
    const int32_t rowBytes = image.width * image.BytesPerPixel();
    for (int32_t y = 0; y < image.height; ++y) out.insert(out.end(), image.Row(y), image.Row(y) + rowBytes);
    return out;
}

// The exact area average of a one-channel picture over the destination
// pixel's footprint, in doubles: an independent statement of what the
// resampler approximates in fixed point.
double BoxAverage(const std::vector<uint8_t>& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh, int32_t dx,
                  int32_t dy) {
    // The footprint in source coordinates. From 3 wide to 2, rx is 1.5 and destination pixel 1
    // covers 1.5 to 3: half of source pixel 1 and all of source pixel 2.
    const double rx = double(sw) / dw, ry = double(sh) / dh;
    const double x0 = dx * rx, x1 = x0 + rx, y0 = dy * ry, y1 = y0 + ry;
    double sum = 0, area = 0;
    // Truncating y0 gives the first source row the footprint touches. The test against sh keeps a
    // y1 rounded slightly past the bottom from reading beyond the picture.
    for (int32_t y = int32_t(y0); y < sh && y < y1; ++y) {
        // The part of the source row, from y to y + 1, that lies inside the footprint: 1 for rows
        // wholly covered, less at the two ends.
        double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int32_t x = int32_t(x0); x < sw && x < x1; ++x) {
            double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
            sum += src[size_t(y) * sw + x] * wx * wy;
            area += wx * wy;
        }
    }
    // Dividing by the weights actually summed keeps a flat picture flat, even where the edge cut
    // the footprint short.
    return sum / area;
}

}  // namespace

TEST(Image, AllocateSizesRowsAndRefusesBadRequests) {
    auto rgb = Make(kImageRgb, 5, 3);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->stride, 16);  // 15 bytes rounded up to a multiple of 4
    auto la = Make(kImageLuminanceAlpha, 3, 2);
    EXPECT_EQ(la->stride, 8);
    auto palette = Make(kImagePalette, 2, 2, 0);
    EXPECT_EQ(palette->paletteCount, 1);
    ASSERT_NE(palette->palette, nullptr);

    // One object takes all the requests in turn, so the last line also shows that a refused
    // Allocate leaves it able to take a good one.
    VqImage image;
    EXPECT_FALSE(image.Allocate(0, 5, kImageRgb));
    EXPECT_FALSE(image.Allocate(5, -1, kImageRgb));
    EXPECT_FALSE(image.Allocate(5, 5, 7));
    EXPECT_FALSE(image.Allocate(5, 5, 0));
    // 65535 by 65535 would be 16 GiB of RGBA: refused before anything is reserved.
    EXPECT_FALSE(image.Allocate(65535, 65535, kImageRgba));
    // One column more than the 4096 by 4096, or 16777216 pixels, accepted on the next line:
    // together they pin the limit from both sides.
    EXPECT_FALSE(image.Allocate(4097, 4096, kImageLuminance));
    EXPECT_TRUE(image.Allocate(4096, 4096, kImageLuminance));
}

TEST(Image, SetPaletteAndOptimizePaletteType) {
    struct Case {
        const char* name;
        int32_t type;
        std::vector<uint8_t> entries;  // two entries of the type
        std::vector<uint8_t> expanded; // both entries as RGBA
        int32_t optimized;
    };
    // A single entry decides for the whole palette: one alpha of 10 keeps the alpha channel, and
    // one entry with unequal red, green and blue keeps the colour. Alpha entries expand just as
    // grey ones do, but their type is left alone.
    const Case cases[] = {
        {"rgb colour", kImageRgb, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}, kImageRgb},
        {"rgb grey", kImageRgb, {7, 7, 7, 9, 9, 9}, {7, 7, 7, 255, 9, 9, 9, 255}, kImageLuminance},
        {"rgba opaque", kImageRgba, {1, 2, 3, 255, 4, 5, 6, 255}, {1, 2, 3, 255, 4, 5, 6, 255}, kImageRgb},
        {"rgba translucent", kImageRgba, {1, 2, 3, 10, 4, 5, 6, 255}, {1, 2, 3, 10, 4, 5, 6, 255}, kImageRgba},
        {"rgba grey translucent", kImageRgba, {3, 3, 3, 10, 4, 4, 4, 255}, {3, 3, 3, 10, 4, 4, 4, 255},
         kImageLuminanceAlpha},
        {"grey", kImageLuminance, {8, 9}, {8, 8, 8, 255, 9, 9, 9, 255}, kImageLuminance},
        {"grey alpha", kImageLuminanceAlpha, {8, 1, 9, 2}, {8, 8, 8, 1, 9, 9, 9, 2}, kImageLuminanceAlpha},
        {"grey alpha opaque", kImageLuminanceAlpha, {8, 255, 9, 255}, {8, 8, 8, 255, 9, 9, 9, 255},
         kImageLuminance},
        {"alpha stays", kImageAlpha, {8, 9}, {8, 8, 8, 255, 9, 9, 9, 255}, kImageAlpha},
    };
    for (const Case& c : cases) {
        auto image = Make(kImagePalette, 2, 1, 2);
        ASSERT_TRUE(image->SetPalette(c.entries.data(), 2, c.type)) << c.name;
        // Whatever type the entries came in, they are stored as four bytes each, so two entries
        // are 8 bytes.
        EXPECT_EQ(std::vector<uint8_t>(image->palette, image->palette + 8), c.expanded) << c.name;
        image->OptimizePaletteType();
        EXPECT_EQ(image->paletteType, c.optimized) << c.name;
    }
    auto image = Make(kImagePalette, 2, 1, 2);
    uint8_t entry[4] = {};
    // 6 is no palette type and must be refused; the buffer has room for an entry of four bytes.
    EXPECT_FALSE(image->SetPalette(entry, 1, 6));
}

TEST(Image, CompactFormatChoosesTheSmallestEquivalent) {
    struct Case {
        const char* name;
        int32_t format;
        std::vector<uint8_t> in;  // 3 by 1
        int32_t compacted;
        std::vector<uint8_t> out;
    };
    // One pixel is enough to hold a format back: (1, 2, 3) among greys keeps RGB, and one alpha of
    // 9 keeps the alpha channel.
    const Case cases[] = {
        {"rgb colour", kImageRgb, {1, 2, 3, 4, 4, 4, 5, 5, 5}, kImageRgb, {1, 2, 3, 4, 4, 4, 5, 5, 5}},
        {"rgb grey", kImageRgb, {1, 1, 1, 4, 4, 4, 5, 5, 5}, kImageLuminance, {1, 4, 5}},
        {"rgba grey opaque", kImageRgba, {1, 1, 1, 255, 4, 4, 4, 255, 5, 5, 5, 255}, kImageLuminance, {1, 4, 5}},
        {"rgba grey translucent", kImageRgba, {1, 1, 1, 9, 4, 4, 4, 255, 5, 5, 5, 255}, kImageLuminanceAlpha,
         {1, 9, 4, 255, 5, 255}},
        {"rgba colour opaque", kImageRgba, {1, 2, 3, 255, 4, 4, 4, 255, 5, 5, 5, 255}, kImageRgb,
         {1, 2, 3, 4, 4, 4, 5, 5, 5}},
        {"rgba colour translucent", kImageRgba, {1, 2, 3, 0, 4, 4, 4, 255, 5, 5, 5, 255}, kImageRgba,
         {1, 2, 3, 0, 4, 4, 4, 255, 5, 5, 5, 255}},
        {"luminance alpha opaque", kImageLuminanceAlpha, {1, 255, 2, 255, 3, 255}, kImageLuminance, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Two rows, so that a wrong stride after the rewrite shows in row 1.
        auto image = Make(c.format, 3, 2);
        std::vector<uint8_t> both = c.in;
        both.insert(both.end(), c.in.begin(), c.in.end());
        Fill(*image, both);
        image->CompactFormat();
        EXPECT_EQ(image->format, c.compacted) << c.name;
        // The stride must shrink with the format: three RGB pixels take 9 bytes in a stride of 12,
        // three luminance pixels take 3 in a stride of 4.
        EXPECT_EQ(image->stride, (3 * image->BytesPerPixel() + 3) / 4 * 4) << c.name;
        std::vector<uint8_t> expected = c.out;
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(Pixels(*image), expected) << c.name;
    }
}

TEST(Image, CloneResizeNearestAndExpandPalette) {
    auto image = Make(kImagePalette, 3, 2, 3);
    const uint8_t entries[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    ASSERT_TRUE(image->SetPalette(entries, 3, kImageRgb));
    Fill(*image, {0, 1, 2, 2, 1, 0});

    std::unique_ptr<VqImage> clone(image->Clone());
    EXPECT_EQ(Pixels(*clone), Pixels(*image));
    // 12 bytes are the three entries at four bytes each.
    EXPECT_EQ(std::memcmp(clone->palette, image->palette, 12), 0);

    // Row i takes source row i * 2 / 4, column j takes j * 3 / 5.
    std::unique_ptr<VqImage> big(image->ResizeNearest(5, 4));
    ASSERT_TRUE(big);
    // Nearest resizing copies indices and never mixes them, so the result can stay a palette
    // picture with the same palette.
    EXPECT_EQ(big->format, kImagePalette);
    // Columns 0 to 4 take source columns 0, 0, 1, 1, 2 and the four rows take 0, 0, 1, 1, so the
    // first two rows repeat one another, as do the last two.
    EXPECT_EQ(Pixels(*big), (std::vector<uint8_t>{0, 0, 1, 1, 2, 0, 0, 1, 1, 2, 2, 2, 1, 1, 0, 2, 2, 1, 1, 0}));
    EXPECT_EQ(std::memcmp(big->palette, image->palette, 12), 0);

    std::unique_ptr<VqImage> direct(image->ExpandPalette());
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->format, kImageRgb);
    EXPECT_EQ(Pixels(*direct),
              (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 70, 80, 90, 40, 50, 60, 10, 20, 30}));
    // The same pointer comes back, not a copy: a caller must compare the two before deleting
    // either, or it deletes one picture twice.
    EXPECT_EQ(direct->ExpandPalette(), direct.get());  // already direct colour

    // Retyped by hand to reach the grey and alpha path. Grey is taken from an entry's first byte,
    // giving 10, 40 and 70; palette[3] is the alpha of entry 0, while the others keep the 255 that
    // SetPalette gave RGB entries.
    image->paletteType = kImageLuminanceAlpha;
    image->palette[3] = 7;
    std::unique_ptr<VqImage> greyAlpha(image->ExpandPalette());
    EXPECT_EQ(greyAlpha->format, kImageLuminanceAlpha);
    EXPECT_EQ(Pixels(*greyAlpha), (std::vector<uint8_t>{10, 7, 40, 255, 70, 255, 70, 255, 40, 255, 10, 7}));

    EXPECT_EQ(image->ResizeFiltered(2, 2), nullptr);  // palette images are expanded first
}

TEST(Resampler, HandWorkedValues) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        int32_t width;
        std::vector<uint8_t> expected;
    };
    // 4 to 2: pairs averaged. 3 to 2: (10 + 20 / 2) / 1.5 = 13.3, (20 / 2 + 30) / 1.5 = 26.7,
    // truncated. 2 to 4: quarter-pixel spans inside one source pixel copy it.
    // 2 to 3: the middle pixel straddles the boundary half and half:
    // (10 * 21846 + 200 * 21844) / 43690 = 104.997, truncated.
    const Case cases[] = {
        {"halve", {10, 20, 30, 40}, 2, {15, 35}},
        {"three to two", {10, 20, 30}, 2, {13, 26}},
        {"enlarge two to four", {10, 200}, 4, {10, 10, 200, 200}},
        {"enlarge two to three", {10, 200}, 3, {10, 104, 200}},
    };
    for (const Case& c : cases) {
        auto src = Make(kImageLuminance, int32_t(c.row.size()), 1);
        Fill(*src, c.row);
        // The height stays 1, so the values show the horizontal weights alone.
        std::unique_ptr<VqImage> out(src->ResizeFiltered(c.width, 1));
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(Pixels(*out), c.expected) << c.name;
    }
}

TEST(Resampler, MatchesTheExactAreaAverage) {
    struct Case {
        int32_t sw, sh, dw, dh;
        double tolerance;  // fixed-point truncation per pass, and per halving
    };
    // Truncation loses a little at each step, so the strong reductions are allowed more: 4 for
    // 2048 to 64, a factor of 32, and 3 for 1000 to 50, a factor of 20.
    const Case cases[] = {
        {300, 200, 128, 64, 2},  {3000, 10, 1024, 16, 2}, {100, 60, 37, 23, 2},
        {2048, 2048, 64, 64, 4}, {40, 5, 7, 19, 2},       {1000, 3, 50, 3, 3},
    };
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        // A smooth picture with noise: averaging must keep both right.
        std::vector<uint8_t> src(size_t(c.sw) * c.sh);
        // The sum can reach 254 + 96 + 31 = 381 and the mask wraps it, 300 becoming 44, which puts
        // hard steps into the ramp as well.
        for (int32_t y = 0; y < c.sh; ++y)
            for (int32_t x = 0; x < c.sw; ++x)
                src[size_t(y) * c.sw + x] = uint8_t((x * 255 / c.sw + y * 97 / c.sh + random() % 32) & 0xFF);
        auto image = Make(kImageLuminance, c.sw, c.sh);
        Fill(*image, src);
        std::unique_ptr<VqImage> out(image->ResizeFiltered(c.dw, c.dh));
        ASSERT_TRUE(out);
        // The largest error of any pixel, not the mean: one wrong pixel in a corner is enough to
        // fail.
        double worst = 0;
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x)
                worst = std::max(worst, std::fabs(out->Row(y)[x] - BoxAverage(src, c.sw, c.sh, c.dw, c.dh, x, y)));
        EXPECT_LE(worst, c.tolerance) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
}

TEST(Resampler, ChannelsAreIndependentAndAbortStops) {
    auto image = Make(kImageRgba, 4, 2);
    Fill(*image, {0, 100, 200, 255, 10, 110, 210, 255, 20, 120, 220, 0, 30, 130, 230, 0,
                  0, 100, 200, 255, 10, 110, 210, 255, 20, 120, 220, 0, 30, 130, 230, 0});
    std::unique_ptr<VqImage> out(image->ResizeFiltered(2, 1));
    ASSERT_TRUE(out);
    // Both rows are alike, so only neighbours across are averaged: red (0 + 10) / 2 = 5. The right
    // pixel has alpha 0 and still keeps 25, 125, 225, so colours are not weighted by alpha.
    EXPECT_EQ(Pixels(*out), (std::vector<uint8_t>{5, 105, 205, 255, 25, 125, 225, 0}));

    std::vector<uint8_t> src(64 * 64, 9), dst(4 * 4);
    int asked = 0;
    // Returning true asks the resampler to stop. This one does so on its first call and counts the
    // calls through the user pointer.
    auto stop = [](void* user) { return ++*static_cast<int*>(user) >= 1; };
    EXPECT_FALSE(VqResample(64, 64, 1, 64, src.data(), 4, 4, 4, dst.data(), stop, &asked));
    EXPECT_EQ(asked, 1);  // asked before the first halving
    auto never = [](void*) { return false; };
    EXPECT_TRUE(VqResample(64, 64, 1, 64, src.data(), 4, 4, 4, dst.data(), never, nullptr));
    // A flat picture has to come out exactly flat: here truncation may not turn a 9 into an 8.
    EXPECT_EQ(dst, std::vector<uint8_t>(16, 9));
}

// Each side is treated by itself: one within the limit grows to the next power of two, 300 to 512
// and 10 to 16, and one beyond it comes down to the limit, 3000 to 1024. Sides that are already
// powers of two stay.
TEST(TextureSource, PrepareBringsSidesToPowersOfTwo) {
    struct Case {
        const char* name;
        int32_t format, w, h, maxSide;
        int32_t tw, th, preparedFormat;
    };
    const Case cases[] = {
        {"300x200 enlarged", kImageRgb, 300, 200, 2048, 512, 256, kImageRgb},
        {"3000x10 reduced across", kImageRgb, 3000, 10, 2048, 2048, 16, kImageRgb},
        {"3000x10 at a 1024 limit", kImageRgb, 3000, 10, 1024, 1024, 16, kImageRgb},
        {"100x60 at a 1024 limit", kImageRgb, 100, 60, 1024, 128, 64, kImageRgb},
        {"2048 palette at a 64 limit", kImagePalette, 2048, 2048, 64, 64, 64, kImageRgb},
        {"palette enlarged then expanded", kImagePalette, 5, 3, 2048, 8, 4, kImageRgb},
        {"one pixel wide", kImageLuminance, 1, 7, 2048, 1, 8, kImageLuminance},
        {"already a power of two", kImageRgba, 16, 32, 2048, 16, 32, kImageRgba},
    };
    for (const Case& c : cases) {
        // Not deleted here: the source owns the picture once SetImage has it, and the test looks
        // only at source.image from then on.
        VqImage* image = UniformImage(c.format, c.w, c.h);
        ASSERT_TRUE(image) << c.name;
        VqTextureSource source;
        // Loaded: its own size within 2048, a palette expanded.
        ASSERT_TRUE(source.SetImage(image)) << c.name;
        ASSERT_TRUE(source.image) << c.name;
        EXPECT_EQ(source.image->width, std::min(c.w, kMaxTextureSide)) << c.name;
        EXPECT_EQ(source.image->height, std::min(c.h, kMaxTextureSide)) << c.name;
        EXPECT_EQ(source.image->format, c.preparedFormat) << c.name;
        // For a context that takes only powers of two.
        ASSERT_TRUE(source.PrepareTexture(c.maxSide)) << c.name;
        // width and height go on giving the picture's original size, 3000 by 10 for example, while
        // source.image has the size prepared for the texture.
        EXPECT_EQ(source.width, c.w) << c.name;
        EXPECT_EQ(source.height, c.h) << c.name;
        ASSERT_TRUE(source.image) << c.name;
        EXPECT_EQ(source.image->width, c.tw) << c.name;
        EXPECT_EQ(source.image->height, c.th) << c.name;
        EXPECT_EQ(source.image->format, c.preparedFormat) << c.name;
        if (c.format == kImagePalette) {
            // Every index was 1: the expanded picture is that entry throughout.
            const uint8_t* p = source.image->Row(c.th - 1) + (c.tw - 1) * 3;
            EXPECT_EQ(p[0], 200) << c.name;
            EXPECT_EQ(p[1], 100) << c.name;
            EXPECT_EQ(p[2], 50) << c.name;
        }
    }
}

// With the second argument true, sides need not be powers of two, and only one beyond the limit
// changes. The sides are still independent: 3000 by 10 at 1024 becomes 1024 by 10, so the
// proportions are not kept.
TEST(TextureSource, AnySizeKeepsThePictureWithinTheLimit) {
    struct Case {
        const char* name;
        int32_t format, w, h, maxSide;
        int32_t tw, th, preparedFormat;
    };
    const Case cases[] = {
        {"13x9 kept", kImagePalette, 13, 9, 2048, 13, 9, kImageRgb},
        {"300x200 kept", kImageRgb, 300, 200, 2048, 300, 200, kImageRgb},
        {"3000x10 at a 1024 limit", kImageRgb, 3000, 10, 1024, 1024, 10, kImageRgb},
    };
    for (const Case& c : cases) {
        VqImage* image = UniformImage(c.format, c.w, c.h);
        ASSERT_TRUE(image) << c.name;
        VqTextureSource source;
        ASSERT_TRUE(source.SetImage(image)) << c.name;
        ASSERT_TRUE(source.PrepareTexture(c.maxSide, true)) << c.name;
        ASSERT_TRUE(source.image) << c.name;
        EXPECT_EQ(source.image->width, c.tw) << c.name;
        EXPECT_EQ(source.image->height, c.th) << c.name;
        EXPECT_EQ(source.image->format, c.preparedFormat) << c.name;
    }
}

TEST(TextureSource, TakeImageHandsOverAndTheNameIsReleasedOnce) {
    // Declared outside the inner block because the source calls release from its destructor and
    // writes here through the owner pointer: this must outlive the source.
    struct Released {
        void* owner = nullptr;
        uint32_t name = 0;
        int calls = 0;
    } released;
    auto release = [](void* owner, uint32_t name) {
        auto* r = static_cast<Released*>(owner);
        r->owner = owner;
        r->name = name;
        ++r->calls;
    };
    {
        VqTextureSource source;
        ASSERT_TRUE(source.SetImage(NewImage(kImageRgba, 4, 4)));
        EXPECT_TRUE(source.hasAlpha);
        // The picture passes to the caller, who must delete it. In exchange the source keeps the
        // texture name, with the function and owner needed to release it.
        std::unique_ptr<VqImage> taken(source.TakeImage(42, release, &released));
        ASSERT_TRUE(taken);
        EXPECT_EQ(source.image, nullptr);
        // With no picture left, a second call returns null and must not put 43 in place of 42, or
        // the first name would never be released.
        EXPECT_EQ(source.TakeImage(43, release, &released), nullptr);
        EXPECT_EQ(source.textureName, 42u);
        EXPECT_TRUE(source.PrepareTexture(64));  // nothing left to prepare
        // Handing the picture over releases nothing; the name lives until the source goes at the
        // end of this block.
        EXPECT_EQ(released.calls, 0);
    }
    EXPECT_EQ(released.calls, 1);
    EXPECT_EQ(released.name, 42u);
    EXPECT_EQ(released.owner, &released);
}
