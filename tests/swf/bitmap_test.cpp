/*
 * Loads movies through the SWF reader and checks the bitmaps that reach the dictionary: their
 * size, prepared pixel format, alpha flag and pixels. The helpers build one tag body, wrap it in a
 * timeline and a file, and hand back a Loaded that owns the movie and the reader. Tests then look
 * at the bitmap and at how the tag walk ended, since a picture that cannot be decoded is expected
 * to drop its own tag while the rest of the movie loads. Further tests take movies from a corpus
 * directory or from ffmpeg, and skip themselves when these are absent.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include <jpeglib.h>

#include "graphics/image.h"
#include "swf/bitmap.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/json.h"
#include "tests/support/memory_stream.h"
#include "tests/support/bitmap_writer.h"
#include "tests/support/swf_writer.h"

namespace {

// Copies the parts end to end in the order given. Callers also pass bare braces of byte values,
// which become a Bytes of their own, and empty parts add nothing.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The id goes in low byte first, as SWF stores its integers: id 3 becomes 03 00 before the rest of
// the body.
Bytes IdThen(uint16_t id, const Bytes& rest) { return Concat({{uint8_t(id), uint8_t(id >> 8)}, rest}); }

// The 32-bit field counts the picture's bytes only, so the packed alpha plane starts that many
// bytes after the field. It sits at bytes 2 to 5 of the body, which
// HostilePicturesFailOnlyTheirTag relies on when it overwrites part of it.
Bytes Jpeg3Body(uint16_t id, const Bytes& jpeg, const Bytes& alphaPlane) {
    SwfBits b;
    b.U16(id);
    b.U32(uint32_t(jpeg.size()));
    b.Append(jpeg);
    b.Append(ZlibPack(alphaPlane));
    return b.Data();
}

// Only format 3 has a colour count, stored less one, so two colours are written as 1. The other
// formats ignore the colors argument. For format 3 the plain bytes must hold the colour table
// followed by the index rows, because both are compressed as one stream.
Bytes LosslessBody(uint16_t id, uint8_t format, uint16_t w, uint16_t h, int colors, const Bytes& plain) {
    SwfBits b;
    b.U16(id);
    b.U8(format);
    b.U16(w);
    b.U16(h);
    if (format == 3) b.U8(uint8_t(colors - 1));
    b.Append(ZlibPack(plain));
    return b.Data();
}

// SWF tag codes, not character ids. Code 90, the JPEG tag with a deblocking field, is written as a
// number in the one test that uses it.
enum : uint16_t { kJpegTables = 8, kDefineBits = 6, kJpeg2 = 21, kJpeg3 = 35, kLossless = 20, kLossless2 = 36 };

// Keeps the movie and its reader together after loading. Bitmap pointers point into this movie's
// dictionary, so a Loaded must outlive each pointer taken from it.
struct Loaded {
    VqLoadedMovie movie;
    VqSwfReader reader;
    bool ok = false;
    // Null stands for an id that is not in the dictionary as well as for a character of another
    // kind. The kind is tested before the cast, which would otherwise treat a sprite, for example,
    // as a bitmap.
    const VqBitmap* Bitmap(uint16_t id) const {
        const VqChar* c = movie.dictionary.GetChar(id);
        return c && c->kind == kCharBitmap ? static_cast<const VqBitmap*>(c) : nullptr;
    }
};

// The result of the load is stored and not asserted here, so each test can judge it with its own
// case name. The stream is gone on return; afterwards the tests only ask the reader for what it
// recorded during the walk.
std::unique_ptr<Loaded> LoadFile(const Bytes& file) {
    auto l = std::make_unique<Loaded>();
    MemoryStream s(file);
    l->ok = l->reader.LoadMovie(s, l->movie);
    return l;
}

// Takes the tags by value, so the closing ShowFrame and End are added to a copy and the caller's
// timeline stays as it was. The one ShowFrame agrees with the default header's frame count of 1.
std::unique_ptr<Loaded> LoadTags(SwfTags tags) {
    tags.ShowFrame().End();
    return LoadFile(BuildSwf(SwfHeader{}, tags));
}

// The long header form is forced, so that small and large bodies go through the same length field.
std::unique_ptr<Loaded> LoadOne(uint16_t code, const Bytes& body) {
    SwfTags t;
    t.Tag(code, body, true);
    return LoadTags(t);
}

// The loop bounds come from the first image alone, so the second must have at least its size and
// the same bytes per pixel. One result covers all channels, alpha included.
int MaxDifference(const VqImage& a, const VqImage& b) {
    int worst = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width * a.BytesPerPixel(); ++x)
            worst = std::max(worst, std::abs(a.Row(y)[x] - b.Row(y)[x]));
    return worst;
}

}  // namespace

TEST(JpegBitmaps, SelfContainedPicturesDecode) {
    // 16 by 8 is a power of two already, so the image is the decoded picture.
    auto l = LoadOne(kJpeg2, IdThen(3, EncodeJpeg(16, 8)));
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag);
    EXPECT_EQ(l->reader.DroppedTagCount(), 0u);
    const VqBitmap* b = l->Bitmap(3);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 16);
    EXPECT_EQ(b->height, 8);
    EXPECT_FALSE(b->hasAlpha);
    ASSERT_TRUE(b->image);
    EXPECT_EQ(b->image->format, kImageRgb);
    // The samples sit three bytes to a pixel, so channel 1 of pixel 2 is byte 7 of its row. The
    // worst of all 384 differences is kept and tested once, which gives one message for a bad
    // picture and not hundreds.
    int worst = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(b->image->Row(y)[x * 3 + c] - JpegSample(x, y, c)));
    EXPECT_LE(worst, 24);  // lossy, with chroma subsampling
}

// Each case carries the same picture and differs only in where the tables and the start and end
// markers stand. The result must therefore equal the self-contained picture exactly, with no
// allowance for JPEG loss.
TEST(JpegBitmaps, HeadersAndTablesInTheirForms) {
    const Bytes plain = EncodeJpeg(16, 8);
    auto reference = LoadOne(kJpeg2, IdThen(1, plain));
    ASSERT_TRUE(reference->Bitmap(1));
    // Refers into the movie owned by the reference load, which has to stay alive until the last
    // case is compared.
    const VqImage& expected = *reference->Bitmap(1)->image;

    const Bytes tables = EncodeJpeg(16, 8, {.tablesOnly = true});
    const Bytes image = EncodeJpeg(16, 8, {.abbreviated = true});
    // FF D8 starts a JPEG stream and FF D9 ends one. Here the end comes before the start, while
    // the next constant has the same markers in the right order, an empty stream. Both are put
    // before data that opens with its own FF D8.
    const Bytes erroneous = {0xFF, 0xD9, 0xFF, 0xD8};
    const Bytes mended = {0xFF, 0xD8, 0xFF, 0xD9};
    struct Case {
        const char* name;
        SwfTags tags;
    };
    std::vector<Case> cases;
    cases.push_back({"erroneous header FF D9 FF D8", SwfTags().Tag(kJpeg2, IdThen(1, Concat({erroneous, plain})))});
    cases.push_back({"empty tables stream FF D8 FF D9", SwfTags().Tag(kJpeg2, IdThen(1, Concat({mended, plain})))});
    cases.push_back({"tables stream then image", SwfTags().Tag(kJpeg2, IdThen(1, Concat({tables, image})))});
    cases.push_back({"JPEGTables then DefineBits",
                     SwfTags().Tag(kJpegTables, tables).Tag(kDefineBits, IdThen(1, image))});
    cases.push_back({"JPEGTables with the erroneous header",
                     SwfTags().Tag(kJpegTables, Concat({erroneous, tables})).Tag(kDefineBits, IdThen(1, image))});
    // Forms real writers leave: an empty JPEGTables before pictures that
    // carry their own tables, tables in both, the erroneous header on the
    // picture, a tables stream opening the picture, tables without EOI.
    const Bytes unclosed(tables.begin(), tables.end() - 2);
    cases.push_back({"empty JPEGTables, DefineBits with its tables",
                     SwfTags().Tag(kJpegTables, {}).Tag(kDefineBits, IdThen(1, plain))});
    cases.push_back({"JPEGTables of SOI and EOI, DefineBits with its tables",
                     SwfTags().Tag(kJpegTables, mended).Tag(kDefineBits, IdThen(1, plain))});
    cases.push_back({"tables in JPEGTables and in DefineBits",
                     SwfTags().Tag(kJpegTables, tables).Tag(kDefineBits, IdThen(1, plain))});
    cases.push_back({"DefineBits with the erroneous header",
                     SwfTags().Tag(kJpegTables, tables).Tag(kDefineBits, IdThen(1, Concat({erroneous, image})))});
    cases.push_back({"DefineBits opening with a tables stream",
                     SwfTags().Tag(kJpegTables, {}).Tag(kDefineBits, IdThen(1, Concat({tables, image})))});
    // The last two bytes, the end marker, were cut from these tables, so a reader that waits for
    // the marker before keeping the tables would leave the picture without any.
    cases.push_back({"JPEGTables without EOI",
                     SwfTags().Tag(kJpegTables, unclosed).Tag(kDefineBits, IdThen(1, image))});
    // Picture 2 stops after 40 bytes and must drop only its own tag. Picture 1 has no tables of
    // its own, so it decodes only if the failure left the shared ones intact.
    cases.push_back({"a broken picture leaves the tables for the next",
                     SwfTags()
                         .Tag(kJpegTables, tables)
                         .Tag(kDefineBits, IdThen(2, Bytes(image.begin(), image.begin() + 40)))
                         .Tag(kDefineBits, IdThen(1, image))});
    cases.push_back({"two DefineBits share the tables", SwfTags()
                                                            .Tag(kJpegTables, tables)
                                                            .Tag(kDefineBits, IdThen(2, image))
                                                            .Tag(kDefineBits, IdThen(1, image))});
    for (Case& c : cases) {
        auto l = LoadTags(c.tags);
        EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << c.name << " stopped at " << l->reader.StopTagCode();
        // The expected count is taken from the case's name: one dropped tag if it contains
        // "broken", otherwise none. Renaming a case can therefore change what is checked.
        const uint32_t dropped = std::strstr(c.name, "broken") ? 1 : 0;
        EXPECT_EQ(l->reader.DroppedTagCount(), dropped) << c.name << " stopped at " << l->reader.StopTagCode();
        const VqBitmap* b = l->Bitmap(1);
        ASSERT_TRUE(b && b->image) << c.name;
        EXPECT_EQ(MaxDifference(*b->image, expected), 0) << c.name;
    }
}

TEST(JpegBitmaps, GreyAndAlphaFormats) {
    Bytes alpha(16 * 8);
    // The 128 pixels get the alpha values 0, 2, 4 up to 254, no two alike and none overflowing a
    // byte. Pixel (3, 2) is number 35 and gets 70, so a swapped row or column shows up.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 2);
    struct Case {
        const char* name;
        uint16_t code;
        Bytes body;
        int32_t format;
        bool hasAlpha;
    };
    const Case cases[] = {
        {"grey", kJpeg2, IdThen(1, EncodeJpeg(16, 8, {.space = JCS_GRAYSCALE})), kImageLuminance, false},
        {"grey with alpha", kJpeg3, Jpeg3Body(1, EncodeJpeg(16, 8, {.space = JCS_GRAYSCALE}), alpha),
         kImageLuminanceAlpha, true},
        {"colour with alpha", kJpeg3, Jpeg3Body(1, EncodeJpeg(16, 8), alpha), kImageRgba, true},
    };
    for (const Case& c : cases) {
        auto l = LoadOne(c.code, c.body);
        const VqBitmap* b = l->Bitmap(1);
        ASSERT_TRUE(b && b->image) << c.name;
        EXPECT_EQ(b->image->format, c.format) << c.name;
        EXPECT_EQ(b->hasAlpha, c.hasAlpha) << c.name;
        if (!c.hasAlpha) continue;
        // Alpha is the last byte of a pixel in both formats: byte 3 of 4 for RGBA, byte 1 of 2 for
        // grey with alpha. The plane travels under zlib, which loses nothing, so it is compared
        // exactly, unlike the JPEG colours.
        const int32_t bytes = b->image->BytesPerPixel();
        bool planeInLastByte = true;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) planeInLastByte &= b->image->Row(y)[x * bytes + bytes - 1] == alpha[size_t(y * 16 + x)];
        EXPECT_TRUE(planeInLastByte) << c.name;
        if (c.format == kImageLuminanceAlpha) {
            // Byte 4 of row 2 is the grey of pixel (2, 2), at two bytes a pixel. It went through
            // JPEG, hence the tolerance.
            EXPECT_NEAR(b->image->Row(2)[2 * 2], JpegSample(2, 2, 0), 8) << "grey in the first byte";
        }
    }
}

TEST(LosslessBitmaps, FormatsDecodeToTheirPixels) {
    struct Case {
        const char* name;
        uint16_t code;
        uint8_t format;
        uint16_t w, h;
        int colors;
        Bytes plain;  // what the zlib stream holds
        int32_t imageFormat;
        bool hasAlpha;
        Bytes firstRow;  // of the prepared image
    };
    // The expected format is that of the prepared image and not of the tag: equal channels
    // throughout give luminance, and alpha of 255 throughout gives plain RGB. In the colour-mapped
    // cases the 7s pad each index row to a multiple of four bytes, 5 to 8 and 2 to 4, and must not
    // turn into pixels.
    const Case cases[] = {
        // PIX15 0x7FFF is white and 0x7C00 red, each channel widened by 3 bits.
        {"15-bit", kLossless, 4, 2, 1, 0, {0x7F, 0xFF, 0x7C, 0x00}, kImageRgb, false,
         {0xF8, 0xF8, 0xF8, 0xF8, 0, 0}},
        {"15-bit grey becomes luminance", kLossless, 4, 2, 1, 0, {0x7F, 0xFF, 0x00, 0x00}, kImageLuminance, false,
         {0xF8, 0}},
        {"32-bit drops byte 0", kLossless, 5, 2, 1, 0, {9, 1, 2, 3, 9, 4, 5, 6}, kImageRgb, false, {1, 2, 3, 4, 5, 6}},
        {"32-bit ARGB", kLossless2, 5, 2, 1, 0, {128, 64, 32, 16, 255, 4, 5, 6}, kImageRgba, true,
         {64, 32, 16, 128, 4, 5, 6, 255}},
        {"32-bit all opaque loses its alpha", kLossless2, 5, 2, 1, 0, {255, 1, 2, 3, 255, 4, 5, 6}, kImageRgb,
         false, {1, 2, 3, 4, 5, 6}},
        // Width 5: rows of 8 bytes in the zlib data; the picture keeps its
        // own size, its indices expanded to their colours.
        {"colour-mapped width 5", kLossless, 3, 5, 2, 2,
         Concat({{10, 20, 30, 40, 50, 60}, {0, 1, 1, 0, 1, 7, 7, 7}, {1, 1, 1, 1, 1, 7, 7, 7}}), kImageRgb, false,
         {10, 20, 30, 40, 50, 60, 40, 50, 60, 10, 20, 30, 40, 50, 60}},
        {"colour-mapped with alpha", kLossless2, 3, 2, 1, 2, Concat({{10, 20, 30, 40, 50, 60, 70, 255}, {0, 1, 7, 7}}),
         kImageRgba, true, {10, 20, 30, 40, 50, 60, 70, 255}},
    };
    for (const Case& c : cases) {
        auto l = LoadOne(c.code, LosslessBody(1, c.format, c.w, c.h, c.colors, c.plain));
        EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << c.name;
        EXPECT_EQ(l->reader.DroppedTagCount(), 0u) << c.name;
        const VqBitmap* b = l->Bitmap(1);
        ASSERT_TRUE(b && b->image) << c.name;
        EXPECT_EQ(b->width, c.w) << c.name;
        EXPECT_EQ(b->height, c.h) << c.name;
        EXPECT_EQ(b->image->format, c.imageFormat) << c.name;
        EXPECT_EQ(b->hasAlpha, c.hasAlpha) << c.name;
        // Compares row 0 only. The length of firstRow decides how many bytes are read from the
        // image, so it must not exceed one row: two RGB pixels need 6 values, two RGBA pixels 8.
        EXPECT_EQ(Bytes(b->image->Row(0), b->image->Row(0) + c.firstRow.size()), c.firstRow) << c.name;
    }
}

TEST(Bitmaps, HostilePicturesFailOnlyTheirTag) {
    const Bytes jpeg = EncodeJpeg(16, 8);
    Bytes corrupt = jpeg;
    // The first 20 bytes stay whole, so the data still opens as a JPEG and the damage is met
    // further in.
    for (size_t i = 20; i < corrupt.size(); i += 7) corrupt[i] = 0xFF;
    Bytes huge = jpeg;  // the frame header claims 65000 by 65000
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        // FF C0 opens the baseline frame header. After it come two bytes of length and one of
        // precision, then the height at +5 and the width at +7, high byte first; FD E8 is 65000.
        // The loop condition keeps the write at +8 inside the data.
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFD;
            huge[i + 6] = huge[i + 8] = 0xE8;
            break;
        }
    }
    Bytes alphaPastEnd = Jpeg3Body(1, jpeg, Bytes(128, 255));
    // These are the two low bytes of the 32-bit offset, so it becomes at least 65535, more than
    // this small body holds.
    alphaPastEnd[2] = 0xFF;  // AlphaDataOffset far beyond the tag
    alphaPastEnd[3] = 0xFF;
    // The zlib stream itself is whole and unpacks to 100 bytes. Only the count is wrong, as a 16
    // by 8 picture needs 128.
    Bytes shortPlane = Jpeg3Body(1, jpeg, Bytes(100, 255));  // 128 expected
    // Frame headers that claim more than the scan holds: libjpeg would pad
    // the missing rows with grey and the picture would cost its full size.
    const Bytes claims4096 = JpegClaimingSize(4096, 4096);
    Bytes claims1024 = JpegClaimingSize(1024, 1024);
    claims1024.resize(claims1024.size() + 4096, 0);  // enough bytes for the size, after the end marker
    // An alpha block of three bytes cannot inflate to the 4096 pixels of a 64 by 64 picture.
    SwfBits tinyAlpha;
    // Written field by field because Jpeg3Body would pack a proper alpha plane. The id, the offset
    // and the picture are sound here, which leaves the alpha block as the only reason to refuse
    // the tag.
    tinyAlpha.U16(1);
    const Bytes jpeg64 = EncodeJpeg(64, 64);
    tinyAlpha.U32(uint32_t(jpeg64.size()));
    tinyAlpha.Append(jpeg64);
    tinyAlpha.Append({0x78, 0x9C, 0x03});
    // 128 bytes are exactly an 8 by 4 picture at four bytes a pixel. The cases below use them one
    // pixel short for that size, and whole for a declared 8 by 3, which needs 96 and leaves 32
    // over.
    Bytes rgb(8 * 4 * 4, 7);
    // A quantisation table numbered 5 (libjpeg keeps 0 to 3).
    Bytes badTables = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x05};
    // The 64 entries complete the segment: its length 0x43 is 67, made of two length bytes, the
    // table's number and the entries. Only the number is out of range.
    badTables.resize(badTables.size() + 64, 1);
    badTables.insert(badTables.end(), {0xFF, 0xD9});
    struct Case {
        const char* name;
        uint16_t code;
        Bytes body;
    };
    const Case cases[] = {
        {"corrupt JPEG", kJpeg2, IdThen(1, corrupt)},
        {"truncated JPEG", kJpeg2, IdThen(1, Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)))},
        {"SOI only", kJpeg2, IdThen(1, {0xFF, 0xD8})},
        {"empty JPEG data", kJpeg2, IdThen(1, {})},
        {"not a JPEG", kJpeg2, IdThen(1, {'G', 'I', 'F', '8', '9', 'a'})},
        {"65000 by 65000 JPEG header", kJpeg2, IdThen(1, huge)},
        {"CMYK JPEG", kJpeg2, IdThen(1, EncodeJpeg(16, 8, {.space = JCS_CMYK}))},
        {"AlphaDataOffset past the end", kJpeg3, alphaPastEnd},
        {"alpha plane shorter than the picture", kJpeg3, shortPlane},
        {"alpha block too short for any plane of the picture", kJpeg3, tinyAlpha.Data()},
        {"4096 by 4096 frame header over a 16 by 16 scan", kJpeg2, IdThen(1, claims4096)},
        {"1024 by 1024 frame header over a 16 by 16 scan, padded", kJpeg2, IdThen(1, claims1024)},
        {"DefineBits without tables", kDefineBits, IdThen(1, EncodeJpeg(16, 8, {.abbreviated = true}))},
        {"broken JPEGTables", kJpegTables, badTables},
        {"lossless 65535 by 65535 from a few bytes", kLossless, LosslessBody(1, 5, 65535, 65535, 0, Bytes(64, 0))},
        {"lossless 4096 by 4096 from a few bytes", kLossless2, LosslessBody(1, 5, 4096, 4096, 0, Bytes(64, 0))},
        {"lossless stream shorter than declared", kLossless, LosslessBody(1, 5, 8, 4, 0, Bytes(rgb.begin(), rgb.end() - 4))},
        {"lossless stream longer than declared", kLossless, LosslessBody(1, 5, 8, 3, 0, rgb)},
        {"lossless format 6", kLossless, LosslessBody(1, 6, 8, 4, 0, rgb)},
        {"lossless width 0", kLossless, LosslessBody(1, 5, 0, 4, 0, {})},
        {"lossless body cut after the id", kLossless2, {1, 0}},
    };
    for (const Case& c : cases) {
        SwfTags t;
        SwfTags inner;
        inner.ShowFrame().End();
        // A sprite is defined, placed and shown before the bad tag, and another frame follows it.
        // This lets the test see that earlier characters survive and that the walk goes on. The
        // sprite has id 2 because the pictures use 1.
        t.DefineSprite(2, 1, inner).PlaceObject2(1, 2, 0, 0).ShowFrame();
        t.Tag(c.code, c.body, true).ShowFrame();
        SwfHeader h;
        h.frameCount = 2;
        // Goes straight to LoadFile, since LoadTags would add a third ShowFrame to a movie whose
        // header says two. No End is appended here, which is why the walk is only required not to
        // end in a failed tag.
        auto l = LoadFile(BuildSwf(h, t));
        ASSERT_TRUE(l->ok) << c.name;
        // The bitmap is dropped and the walk reads on to the end.
        EXPECT_NE(l->reader.WalkEnd(), VqWalkEnd::FailedTag) << c.name;
        EXPECT_EQ(l->reader.DroppedTagCount(), 1u) << c.name;
        // Makes sure that the one dropped tag is the picture's, and not the sprite or its
        // placement.
        EXPECT_EQ(l->reader.FirstDroppedTagCode(), c.code) << c.name;
        EXPECT_EQ(l->movie.root->frameCount, 2) << c.name;
        EXPECT_EQ(l->Bitmap(1), nullptr) << c.name;
        EXPECT_TRUE(l->movie.dictionary.GetChar(2)) << c.name << ": what came before stays";
    }
}

TEST(Bitmaps, CorpusTagsDecodeToTheirSizes) {
    const std::string dir = CorpusDir("tags");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/tags is absent";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/define-bitmap")) {
        Json value = Json::ParseFile((entry.path() / "value.json").string());
        Bytes tag = ReadFileBytes((entry.path() / "input.bytes").string());
        // The corpus bytes already hold the tag's header, so they go in with Raw; Tag would put a
        // second header before them.
        auto l = LoadTags(SwfTags().Raw(tag));
        const VqBitmap* b = l->Bitmap(uint16_t(value["id"].Int()));
        ASSERT_TRUE(b) << entry.path();
        EXPECT_EQ(b->width, value["width"].Int()) << entry.path();
        EXPECT_EQ(b->height, value["height"].Int()) << entry.path();
        ++seen;
    }
    // Without a lower bound the test would pass on an empty directory, having compared nothing.
    EXPECT_GE(seen, 2);

    Bytes tables = ReadFileBytes(dir + "/define-jpeg-tables/hf-tables/input.bytes");
    auto l = LoadTags(SwfTags().Raw(tables));
    // No picture follows that could use the tables, so the end of the walk and the dropped count
    // are all there is to check.
    EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << "the tables read without an error";
    EXPECT_EQ(l->reader.DroppedTagCount(), 0u) << "the tables read without an error";

    // Malformed bitmap bodies from the same collection fail their tag.
    for (const char* name : {"incomplete-bitmap", "incomplete-bits-lossless", "invalid-define-bits-jpeg2-type",
                             "invalid-gif-header", "invalid-image-data-size", "invalid-jpeg-data", "jpeg-soi-only"}) {
        auto bad = LoadTags(SwfTags().Raw(ReadFileBytes(dir + "/raw-body/" + name + "/input.bytes")));
        EXPECT_EQ(bad->reader.DroppedTagCount(), 1u) << name;
    }
}

TEST(Bitmaps, CorpusMoviesWithPalettesAndLosslessAlpha) {
    const std::string dir = CorpusDir("swfdec-image");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/swfdec-image is absent";
    struct Case {
        const char* file;
        uint16_t id;
        int32_t width, height;
        bool hasAlpha;
    };
    const Case cases[] = {
        {"definebits-palette-5.swf", 1, 9, 11, false}, {"definebits-palette-5.swf", 3, 9, 11, true},
        {"definebits-palette-8.swf", 3, 9, 11, true},  {"image-lossless-alpha.swf", 1, 16, 16, true},
    };
    for (const Case& c : cases) {
        auto l = LoadFile(ReadFileBytes(dir + "/" + c.file));
        ASSERT_TRUE(l->ok) << c.file;
        EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << c.file;
        EXPECT_EQ(l->reader.DroppedTagCount(), 0u) << c.file;
        const VqBitmap* b = l->Bitmap(c.id);
        ASSERT_TRUE(b && b->image) << c.file << " " << c.id;
        EXPECT_EQ(b->width, c.width) << c.file;
        EXPECT_EQ(b->height, c.height) << c.file;
        EXPECT_EQ(b->hasAlpha, c.hasAlpha) << c.file << " " << c.id;
        EXPECT_NE(b->image->format, kImagePalette) << "palettes are expanded for upload";
    }
}

TEST(Bitmaps, GnashMoviesWithJpegTablesLoad) {
    const std::string dir = CorpusDir("gnash-samples");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/gnash-samples is absent";
    int withBitmaps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf") continue;
        auto l = LoadFile(ReadFileBytes(entry.path().string()));
        // The code means something only if a tag was dropped, so the check below joins it with the
        // count. Drops that begin with some other kind of tag are accepted, as these movies are
        // here for their bitmaps.
        uint16_t code = l->reader.FirstDroppedTagCode();
        bool bitmapTag = code == kJpegTables || code == kDefineBits || code == kJpeg2 || code == kJpeg3 ||
                         code == kLossless || code == kLossless2;
        EXPECT_FALSE(l->reader.DroppedTagCount() > 0 && bitmapTag) << entry.path();
        // Goes through all dictionary slots; Bitmap gives null for those without a picture. The
        // total proves that the directory really exercised the decoders.
        for (int32_t id = 0; id < l->movie.dictionary.SlotCount(); ++id) withBitmaps += l->Bitmap(uint16_t(id)) != nullptr;
    }
    EXPECT_GT(withBitmaps, 0);
}

namespace {

// Runs a shell command quietly; true when it exits 0.
bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The process id keeps test processes that run at the same time from sharing files. Within one
// process the same name gives the same path, so each test reads and removes its files before going
// on.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("pellix_bitmaps_" + std::to_string(getpid()) + "_" + name)).string();
}

// The largest channel difference between an RGB image and raw rgb24 bytes,
// and the mean one.
void Compare(const VqImage& image, const Bytes& rgb, int& worst, double& mean) {
    // The image must be RGB, three bytes a pixel. Its rows are reached through Row, while the raw
    // bytes are packed without gaps: in a picture 128 wide, pixel (2, 1) starts at 384 + 6 = 390.
    worst = 0;
    double sum = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width * 3; ++x) {
            int d = std::abs(image.Row(y)[x] - rgb[size_t(y) * size_t(image.width) * 3 + size_t(x)]);
            worst = std::max(worst, d);
            sum += d;
        }
    mean = sum / (double(image.width) * image.height * 3);
}

}  // namespace

// ffmpeg writes DefineBitsJPEG2 pictures (data beginning FF D8 FF D9) under
// character id 0, one per frame, and leaves the header's frame count at 0.
TEST(Bitmaps, FfmpegPicturesMatchFfmpegsOwnDecoding) {
    const std::string movie = TempPath("movie.swf"), first = TempPath("first.rgb"), last = TempPath("last.rgb");
    if (!RunQuietly("ffmpeg -version")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=128x64:rate=10 -frames:v 3 -f swf -c:v mjpeg -q:v 3 " + movie));
    ASSERT_TRUE(RunQuietly("ffmpeg -y -i " + movie + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + first));
    // Frames are numbered from 0, so this picks the third. The doubled backslash reaches ffmpeg as
    // a single one inside the shell's quotes, and keeps the comma from being read as the separator
    // between two filters.
    ASSERT_TRUE(RunQuietly("ffmpeg -y -i " + movie + " -vf 'select=eq(n\\,2)' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + last));
    // All three files are read and then removed before anything is asserted about their contents,
    // so a failure from here on leaves nothing behind.
    Bytes file = ReadFileBytes(movie), firstRgb = ReadFileBytes(first), lastRgb = ReadFileBytes(last);
    std::filesystem::remove(movie);
    std::filesystem::remove(first);
    std::filesystem::remove(last);
    ASSERT_EQ(firstRgb.size(), 128u * 64 * 3);
    ASSERT_EQ(lastRgb.size(), 128u * 64 * 3);
    // The frame count follows the stage rectangle and the frame rate.
    const size_t rectBytes = (5 + 4 * size_t(file[8] >> 3) + 7) / 8;
    // The rectangle is 5 bits of field width and four fields, rounded up to whole bytes: with
    // 13-bit fields, 57 bits take 8 bytes and the count is at 8 + 8 + 2 = 18. This indexing needs
    // an uncompressed file, whose body starts right after the first 8 bytes.
    const size_t countAt = 8 + rectBytes + 2;
    ASSERT_EQ(file[countAt], 0) << "ffmpeg left a frame count";

    // ffmpeg writes 4:4:4 pictures, so only the two decoders' inverse
    // transforms differ: measured 0.01 levels on average, at most 2.
    struct Case {
        const char* name;
        uint16_t frameCount;
        const Bytes& expected;
    };
    const Case cases[] = {{"header count 0: one frame read", 0, firstRgb},
                          {"count written in: the last picture stays", 3, lastRgb}};
    for (const Case& c : cases) {
        Bytes copy = file;
        // Only the low byte of the count is written, enough for 0 and 3. With 0 one frame is read
        // and its picture stays under id 0; with 3 each frame defines id 0 again and the last one
        // remains.
        copy[countAt] = uint8_t(c.frameCount);
        auto l = LoadFile(copy);
        ASSERT_TRUE(l->ok) << c.name;
        EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << c.name;
        EXPECT_EQ(l->reader.DroppedTagCount(), 0u) << c.name;
        const VqBitmap* b = l->Bitmap(0);
        ASSERT_TRUE(b && b->image) << c.name;
        ASSERT_EQ(b->image->format, kImageRgb) << c.name;
        ASSERT_EQ(b->image->width, 128);
        ASSERT_EQ(b->image->height, 64);
        int worst;
        double mean;
        Compare(*b->image, c.expected, worst, mean);
        EXPECT_LE(mean, 0.25) << c.name;
        EXPECT_LE(worst, 4) << c.name;
        int otherWorst;
        double otherMean;
        // The expected member is a reference, so comparing addresses tells which picture this case
        // uses. Measuring against the other one proves that the limits above are tight enough to
        // notice a wrong frame.
        Compare(*b->image, &c.expected == &firstRgb ? lastRgb : firstRgb, otherWorst, otherMean);
        EXPECT_GT(otherMean, mean + 1) << c.name << ": the two pictures must be told apart";
    }
}

namespace {

// Pixel (x, y) of a decoded image as RGBA, whatever its format.
void PixelRgba(const VqImage& image, int32_t x, int32_t y, uint8_t out[4]) {
    // Formats without alpha report 255, and grey is repeated in all three colours. A format not
    // listed gives four zeros, which shows as a mismatch wherever the expected pixel is not zero.
    const uint8_t* p = image.Row(y) + int64_t(x) * image.BytesPerPixel();
    switch (image.format) {
        case kImageRgb: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; break;
        case kImageRgba: std::memcpy(out, p, 4); break;
        case kImageLuminance: out[0] = out[1] = out[2] = p[0], out[3] = 255; break;
        case kImageLuminanceAlpha: out[0] = out[1] = out[2] = p[0], out[3] = p[1]; break;
        default: std::memset(out, 0, 4);
    }
}

// Differs from Jpeg3Body by the two deblocking bytes between the length and the picture. The
// length still counts the picture alone, without those two bytes.
Bytes Jpeg4Body(uint16_t id, const Bytes& picture, const Bytes& alphaPlane) {
    SwfBits b;
    b.U16(id);
    b.U32(uint32_t(picture.size()));
    b.U16(0x0180);  // deblocking 1.5, read and not applied
    b.Append(picture);
    b.Append(ZlibPack(alphaPlane));
    return b.Data();
}

}  // namespace

// PNG and GIF files written by ffmpeg inside DefineBitsJPEG2, 3 and 4: the
// pixels ffmpeg itself decodes from them, colours multiplied by alpha.
TEST(Bitmaps, PngAndGifDataInJpegTagsDecodeAsFfmpegDecodesThem) {
    if (!RunQuietly("ffmpeg -version")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string source = "-f lavfi -i testsrc=size=32x16:rate=1:duration=1 -frames:v 1";
    struct Kind {
        const char* name;
        const char* extension;
        const char* encode;
        int tolerance;  // 16 bits to 8 are rounded a little differently by ffmpeg's scaler
    } kinds[] = {
        {"PNG with alpha", "png", "-vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*8'\"", 0},
        {"PNG of a palette", "png", "-pix_fmt pal8", 0},
        {"PNG of grey", "png", "-pix_fmt gray", 0},
        {"PNG of 16-bit RGB", "png", "-pix_fmt rgb48be", 1},
        {"GIF", "gif", "", 0},
        {"GIF with alpha (a transparent index)", "gif",
         "-vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,10),0,255)',split[a][b];"
         "[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128\"",
         0},
    };
    for (const Kind& k : kinds) {
        const std::string file = TempPath(std::string("picture.") + k.extension), raw = TempPath("picture.rgba");
        ASSERT_TRUE(RunQuietly("ffmpeg -y " + source + " " + k.encode + " " + file)) << k.name;
        // The expected pixels are decoded from the file just written and not from the test source,
        // so whatever the palette or the grey conversion changed is already in them.
        ASSERT_TRUE(RunQuietly("ffmpeg -y -i " + file + " -f rawvideo -pix_fmt rgba " + raw)) << k.name;
        const Bytes picture = ReadFileBytes(file), expected = ReadFileBytes(raw);
        std::filesystem::remove(file);
        std::filesystem::remove(raw);
        ASSERT_EQ(expected.size(), 32u * 16 * 4) << k.name;
        // If the plane were applied by mistake, an opaque pixel would come back with alpha 7 where
        // 255 is expected, far beyond either tolerance.
        const Bytes plane(32 * 16, 7);  // an alpha plane the picture's own alpha overrides
        struct Tag {
            uint16_t code;
            Bytes body;
        } tags[] = {{kJpeg2, IdThen(1, picture)}, {kJpeg3, Jpeg3Body(1, picture, plane)}, {90, Jpeg4Body(1, picture, plane)}};
        for (const Tag& t : tags) {
            auto l = LoadOne(t.code, t.body);
            const std::string what = std::string(k.name) + " in tag " + std::to_string(t.code);
            EXPECT_EQ(l->reader.DroppedTagCount(), 0u) << what;
            const VqBitmap* b = l->Bitmap(1);
            ASSERT_TRUE(b && b->image) << what;
            ASSERT_EQ(b->width, 32) << what;
            ASSERT_EQ(b->height, 16) << what;
            int worst = 0;
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 32; ++x) {
                    uint8_t got[4];
                    PixelRgba(*b->image, x, y, got);
                    const uint8_t* e = &expected[(size_t(y) * 32 + size_t(x)) * 4];
                    for (int c = 0; c < 4; ++c) {
                        // ffmpeg's output has straight alpha, so its colours are multiplied here,
                        // with 127 added to round to nearest: 200 at alpha 128 gives 25727 / 255 =
                        // 100. Alpha itself is compared as it stands, and at 255 the colours do
                        // not change.
                        const int want = c == 3 ? e[3] : (e[c] * e[3] + 127) / 255;
                        worst = std::max(worst, std::abs(got[c] - want));
                    }
                }
            EXPECT_LE(worst, k.tolerance) << what;
            // The expectation is read from the kind's name, so "alpha" may appear only in names of
            // pictures that have it.
            EXPECT_EQ(b->hasAlpha, std::strstr(k.name, "alpha") != nullptr) << what;
        }
    }
}

// Pictures that claim more than their bytes can hold are refused before
// their pixels are reserved; broken ones fail only their tag.
TEST(Bitmaps, PngAndGifBombsAndBrokenDataAreRefused) {
    const std::string file = TempPath("bomb.png");
    if (!RunQuietly("ffmpeg -version")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i color=c=red:size=64x64 -frames:v 1 " + file));
    const Bytes png = ReadFileBytes(file);
    std::filesystem::remove(file);
    // The signature takes 8 bytes and the whole IHDR chunk 25, so the edits below reach up to byte
    // 32.
    ASSERT_GT(png.size(), 33u);
    // IHDR's width and height follow the signature and the chunk's head;
    // the chunk's CRC is left stale, which libpng reports as an error
    // only for critical chunks it checks: mended here with zlib's crc32.
    auto sized = [&png](uint32_t w, uint32_t h) {
        Bytes b = png;
        // Both sizes are stored high byte first, the width at 16 and the height at 20: 4096 is
        // written as 00 00 10 00.
        for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(w >> (24 - 8 * i)), b[20 + i] = uint8_t(h >> (24 - 8 * i));
        // A PNG checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes
        // from byte 12. With the new sum stored at 29, the claimed size is the only thing wrong
        // with the file.
        const uint32_t crc = uint32_t(crc32(0, b.data() + 12, 17));
        for (int i = 0; i < 4; ++i) b[29 + i] = uint8_t(crc >> (24 - 8 * i));
        return b;
    };
    // A GIF of a 65535 by 65535 screen, and one whose 4000 by 4000 picture
    // has a few bytes of data.
    auto gif = [](uint16_t sw, uint16_t sh, uint16_t w, uint16_t h) {
        // GIF sizes are stored low byte first. The screen's size and the picture's are separate
        // arguments, so a huge screen can be tested around a picture of 1 by 1.
        Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(sw), uint8_t(sw >> 8), uint8_t(sh), uint8_t(sh >> 8), 0x80, 0, 0};
        b.insert(b.end(), {0, 0, 0, 255, 255, 255});  // two colours
        b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
        // The pixel data is one block of four bytes, closed by a zero length and the file's
        // trailer, whatever size the picture claims.
        b.insert(b.end(), {2, 4, 0x84, 0x8F, 0xA9, 0xCB, 0, 0x3B});
        return b;
    };
    // The untouched PNG is expected to load. It shows that the other PNG cases are refused for
    // what was changed in them, and not because such a file fails anyway.
    struct Case {
        const char* name;
        Bytes picture;
        bool loads;
    } cases[] = {
        {"the PNG as written", png, true},
        {"PNG claiming 4096 by 4096", sized(4096, 4096), false},
        {"PNG claiming 65535 by 65535", sized(65535, 65535), false},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + long(png.size() / 2)), false},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8), false},
        {"GIF screen of 65535 by 65535", gif(65535, 65535, 1, 1), false},
        {"GIF picture of 4000 by 4000 from 8 bytes", gif(4000, 4000, 4000, 4000), false},
        {"GIF header only", Bytes{'G', 'I', 'F', '8', '9', 'a'}, false},
    };
    for (const Case& c : cases) {
        auto l = LoadOne(kJpeg2, IdThen(1, c.picture));
        // Holds for the refused pictures as well as the good one: a refusal may cost the tag but
        // must not stop the walk before the End tag.
        EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << c.name;
        EXPECT_EQ(l->Bitmap(1) != nullptr, c.loads) << c.name;
        EXPECT_EQ(l->reader.DroppedTagCount(), c.loads ? 0u : 1u) << c.name;
    }
}
