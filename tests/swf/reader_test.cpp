/*
 * Checks the SWF reader and its streams: bit fields, the records built from them, one-shot and
 * streamed zlib inflation, and file handles. Most record tests write values with SwfBits, read
 * them through ReaderOver and compare; each read starts where the last one stopped, so the reads
 * must follow the order of the writes. The inflation tests compress known bytes with zlib and then
 * damage chosen bytes, with MemoryStream setting how much input arrives at a time.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/file.h"
#include "swf/reader.h"
#include "swf/stream.h"
#include "tests/support/memory_stream.h"
#include "tests/support/swf_writer.h"

namespace {

// A reader over bytes: the body is the bytes themselves.
struct ReaderOver : VqSwfReader {
    explicit ReaderOver(const Bytes& b) { SetBody(b.data(), uint32_t(b.size())); }
};

}  // namespace

TEST(BitReader, FieldsSpanBytesMostSignificantBitFirst) {
    VqSwfReader r;
    const uint8_t bytes[] = {0b10110011, 0b01000000};
    r.SetBody(bytes, 2);
    // A zero-width field gives 0 and consumes nothing: the next three bits are still the top 101
    // of the first byte.
    EXPECT_EQ(r.ReadUB(0), 0u);
    EXPECT_EQ(r.ReadUB(3), 0b101u);
    EXPECT_EQ(r.ReadUB(7), 0b1001101u);  // 5 bits from the first byte, 2 from the second
    EXPECT_EQ(r.ReadSB(0), 0);
    // Ten bits are used, so the position counts the partly read second byte as passed.
    EXPECT_EQ(r.Position(), 2u);
}

TEST(BitReader, SignedFieldsSignExtend) {
    SwfBits b;
    // In 5 bits -3 is 11101. 7 is the largest value 4 signed bits hold, and a lone set bit is all
    // sign, hence -1.
    b.SB(-3, 5);
    b.SB(7, 4);
    b.SB(-1, 1);
    ReaderOver r(b.Data());
    EXPECT_EQ(r.ReadSB(5), -3);
    EXPECT_EQ(r.ReadSB(4), 7);
    EXPECT_EQ(r.ReadSB(1), -1);
}

TEST(BitReader, ByteReadAfterRectSkipsTheRestOfItsByte) {
    SwfBits b;
    // The signed width for 11000 is 15 bits, so at that width the rectangle takes 5 + 4 * 15 = 65
    // bits and ends one bit into its ninth byte. ReadU8 has to drop the other seven bits to find
    // 0xAB.
    b.Rect(0, 11000, -20, 8000);
    b.U8(0xAB);
    ReaderOver r(b.Data());
    VqRect rect;
    r.ReadRect(rect);
    EXPECT_EQ(rect.xMin, 0);
    EXPECT_EQ(rect.xMax, 11000);
    EXPECT_EQ(rect.yMin, -20);
    EXPECT_EQ(rect.yMax, 8000);
    EXPECT_EQ(r.ReadU8(), 0xAB);
}

TEST(Primitives, MatrixCases) {
    // Scale and rotation are 16.16 fixed point: 0x8000 / 65536 = 0.5 and 0x4000 / 65536 = 0.25.
    // Parts that are absent become scale 1 and rotation 0, while the translation keeps its integer
    // units.
    struct Case {
        bool hasScale;
        int32_t sx, sy;
        bool hasRotate;
        int32_t r0, r1, tx, ty;
        VqMatrix expect;
    } cases[] = {
        {false, 0, 0, false, 0, 0, 120, -40, {1, 1, 0, 0, 120, -40}},
        {true, 0x10000, 0x8000, false, 0, 0, 0, 0, {1, 0.5f, 0, 0, 0, 0}},
        {true, -0x10000, 0x20000, true, 0x4000, -0x4000, 1, 2, {-1, 2, 0.25f, -0.25f, 1, 2}},
    };
    for (const Case& c : cases) {
        SwfBits b;
        b.Matrix(c.hasScale, c.sx, c.sy, c.hasRotate, c.r0, c.r1, c.tx, c.ty);
        ReaderOver r(b.Data());
        VqMatrix m;
        r.ReadMatrix(m);
        EXPECT_FLOAT_EQ(m.scaleX, c.expect.scaleX);
        EXPECT_FLOAT_EQ(m.scaleY, c.expect.scaleY);
        EXPECT_FLOAT_EQ(m.rotateSkew0, c.expect.rotateSkew0);
        EXPECT_FLOAT_EQ(m.rotateSkew1, c.expect.rotateSkew1);
        EXPECT_FLOAT_EQ(m.translateX, c.expect.translateX);
        EXPECT_FLOAT_EQ(m.translateY, c.expect.translateY);
    }
}

TEST(Primitives, CxformWithAndWithoutAlpha) {
    // Multipliers stay raw 8.8 integers, where 256 means 1.0. Without alpha the 32 and 40 given
    // here must not show up: the reader fills in the neutral 256 and 0.
    const int32_t mult[4] = {128, 256, -64, 32};
    const int32_t add[4] = {10, -20, 30, 40};
    for (bool alpha : {false, true}) {
        SwfBits b;
        b.Cxform(alpha, true, mult, true, add);
        ReaderOver r(b.Data());
        VqCxform c;
        r.ReadCxform(c, alpha);
        EXPECT_EQ(c.multRed, 128);
        EXPECT_EQ(c.multBlue, -64);
        EXPECT_EQ(c.multAlpha, alpha ? 32 : 256);
        EXPECT_EQ(c.addGreen, -20);
        EXPECT_EQ(c.addAlpha, alpha ? 40 : 0);
    }
}

TEST(Primitives, ColorAndStrings) {
    SwfBits b;
    b.Rgb(1, 2, 3);
    b.String("");
    b.String("abc");
    ReaderOver r(b.Data());
    VqColor c;
    r.ReadColor(c, false);
    EXPECT_EQ(c.blue, 3);
    // A colour stored without alpha reads as opaque.
    EXPECT_EQ(c.alpha, 255);
    VqString empty, abc;
    ASSERT_TRUE(r.ReadString(empty));
    // An empty string is a valid pointer to a terminator, not null, and its one byte is consumed
    // so that "abc" comes next.
    ASSERT_NE(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.text[0], 0);
    ASSERT_TRUE(r.ReadString(abc));
    EXPECT_STREQ(abc.text, "abc");
    // Consuming the very last byte is not an overrun; only reading beyond it is.
    EXPECT_FALSE(r.Overrun());
}

TEST(Primitives, ReadsPastTheEndYieldZerosAndMarkOverrun) {
    const uint8_t bytes[] = {0x7F, 'a', 'b'};
    VqSwfReader r;
    r.SetBody(bytes, 3);
    r.SetPosition(1);
    VqString s;
    ASSERT_TRUE(r.ReadString(s));  // unterminated: runs to the end only
    EXPECT_STREQ(s.text, "ab");
    // ReadString reports success even here, so a caller that cares about truncation has to ask
    // Overrun.
    EXPECT_TRUE(r.Overrun());
    EXPECT_EQ(r.ReadU32(), 0u);
    EXPECT_EQ(r.ReadUB(20), 0u);
    VqRect rect;
    r.ReadRect(rect);
    EXPECT_EQ(rect.xMax, 0);
    // Failed reads leave the position at the body's length and never beyond it.
    EXPECT_EQ(r.Position(), 3u);
}

TEST(InflateBlockTest, ExactSizeSucceedsOtherSizesFail) {
    Bytes plain(5000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7);
    // compressBound gives the worst case; compress then overwrites n with the length really used,
    // which is the size to pass on.
    uLongf n = compressBound(uLong(plain.size()));
    Bytes packed(n);
    compress(packed.data(), &n, plain.data(), uLong(plain.size()));
    Bytes out(5000);
    ASSERT_TRUE(InflateBlock(packed.data(), uint32_t(n), out.data(), 5000));
    EXPECT_EQ(out, plain);
    // The output size must match exactly: one byte too few fails, and so does input cut in half.
    // The flipped byte comes last because it spoils packed for any later check.
    EXPECT_FALSE(InflateBlock(packed.data(), uint32_t(n), out.data(), 4999));
    EXPECT_FALSE(InflateBlock(packed.data(), uint32_t(n / 2), out.data(), 5000));
    packed[n / 2] ^= 0xFF;
    EXPECT_FALSE(InflateBlock(packed.data(), uint32_t(n), out.data(), 5000));
}

TEST(InZStream, DeliversThenZeroAfterTheEndAndMinusOneAfterAnError) {
    Bytes plain(100000, 'x');
    uLongf n = compressBound(uLong(plain.size()));
    Bytes packed(n);
    compress(packed.data(), &n, plain.data(), uLong(plain.size()));
    packed.resize(n);
    {
        MemoryStream source(packed, 1000);
        VqInZStream z(&source);
        EXPECT_EQ(z.Read(nullptr, 0), 0);
        EXPECT_EQ(source.reads(), 0);  // a zero-byte read leaves the source alone
        Bytes out(200000);
        // One call gathers everything up to the end of the stream and returns the short count;
        // only the next call returns 0.
        EXPECT_EQ(z.Read(out.data(), 200000), 100000);
        EXPECT_EQ(z.Read(out.data(), 10), 0);
    }
    {
        Bytes broken = packed;
        // Bytes 0 and 1 are the zlib header, so this damages the start of the compressed data.
        broken[2] ^= 0x55;
        broken[3] ^= 0x55;
        MemoryStream source(broken);
        VqInZStream z(&source);
        Bytes out(200000);
        // The read that meets the damage may still return what it had decoded; the error is
        // certain only on the following read.
        EXPECT_GE(z.Read(out.data(), 200000), 0);
        EXPECT_EQ(z.Read(out.data(), 10), -1);
    }
}

// Without the trailer checked, the header is still checked as zlib checks
// it, byte by byte as the source delivers it; a wrong sum ends the stream as
// the right one does, where a checked stream reports the error.
TEST(InZStream, AnUncheckedTrailerKeepsTheHeaderCheckedAsZlibDoes) {
    Bytes plain(70000);
    // The content repeats every 768 bytes, since 768 * 7 / 3 = 1792 = 7 * 256. That is farther
    // back than the 256-byte window the 0x08 header declares, yet that case must still deliver all
    // 70000 bytes.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 / 3);
    uLongf n = compressBound(uLong(plain.size()));
    Bytes packed(n);
    compress(packed.data(), &n, plain.data(), uLong(plain.size()));
    packed.resize(n);
    auto withHeader = [&packed](uint8_t cmf, uint8_t flg) {
        Bytes b = packed;
        b[0] = cmf;
        // For 0x08, 0xDF the value 0x08DF is 2271 and 2271 % 31 = 8, so the flag byte becomes
        // 0xD7. Both flag bytes used have their low five bits set, so taking off at most 30 never
        // borrows from the dictionary bit, 0x20.
        b[1] = uint8_t(flg - (uint32_t(cmf) << 8 | flg) % 31);  // the check made valid, the flags kept
        return b;
    };
    Bytes badTrailer = packed;
    badTrailer[badTrailer.size() - 1] ^= 1;
    Bytes badCheck = packed;
    badCheck[1] ^= 1;
    struct Case {
        const char* what;
        Bytes file;
        // The results of one large read and of a small one after it: 0 then means a quiet end, -1
        // an error.
        int32_t first, second;
        VqInZStream::Trailer trailer = VqInZStream::Trailer::Unchecked;
    } cases[] = {
        {"valid", packed, 70000, 0},
        {"a wrong checksum", badTrailer, 70000, 0},
        {"a wrong checksum checked", badTrailer, 70000, -1, VqInZStream::Trailer::Checked},
        {"a small window", withHeader(0x08, 0xDF), 70000, 0},
        {"a failed header check", badCheck, 0, -1},
        {"another method", withHeader(0x77, 0xDF), 0, -1},
        {"too large a window", withHeader(0x88, 0xDF), 0, -1},
        {"a preset dictionary", withHeader(0x78, 0xFF), 0, 0},
        {"one byte", Bytes(packed.begin(), packed.begin() + 1), 0, 0},
    };
    for (const Case& c : cases) {
        // One-byte reads split the two header bytes over separate source reads.
        for (int32_t chunk : {1, 5000}) {
            MemoryStream source(c.file, chunk);
            VqInZStream z(&source, c.trailer);
            Bytes out(100000);
            const int32_t got = z.Read(out.data(), 100000);
            EXPECT_EQ(got, c.first) << c.what << " in reads of " << chunk;
            if (got == 70000) {
                EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin())) << c.what;
            }
            EXPECT_EQ(z.Read(out.data(), 10), c.second) << c.what << " in reads of " << chunk;
        }
    }
}

TEST(InFileStream, OutsideHandleIsNeverClosedAndEmptyPathFails) {
    std::string path = testing::TempDir() + "pellix_stream.bin";
    ASSERT_TRUE(WriteFile(path, {1, 2, 3, 4}));
    VqFileHandle* h = PlatformOpenRead(path.c_str());
    ASSERT_NE(h, nullptr);
    {
        VqInFileStream s(h);
        uint8_t b[2];
        EXPECT_EQ(s.Read(b, 2), 2);
        EXPECT_EQ(s.Close(), 0);
    }
    uint8_t rest[4];
    // Four bytes are asked for and two come back, because the stream already took the first two
    // through the same handle.
    EXPECT_EQ(PlatformRead(h, rest, 4), 2);  // still open, at its position
    EXPECT_TRUE(PlatformClose(h));

    VqInFileStream s;
    // A failed Open leaves the stream closed but reusable: the same object opens the real path
    // below.
    EXPECT_FALSE(s.Open(""));
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.Open("/"));  // a directory is not a movie file
    EXPECT_TRUE(s.Open(path.c_str()));
    EXPECT_EQ(s.Close(), 0);
}
