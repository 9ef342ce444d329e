/*
 * Pins the exact results of the core containers, strings and text helpers: capacities, shared
 * blocks, consumed character counts and what comes back for out-of-range or empty input. The
 * expected numbers are part of the contract, so a change of growth policy or index clamping shows
 * up here even where the contents stay right. Within a test the steps often build on one object,
 * so their order matters; between tests nothing is shared. The table-driven cases print their
 * input on failure to tell which row broke.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/arena.h"
#include "core/array.h"
#include "core/string.h"

// The steps run on one array, so each capacity follows from the last: 8, then 8 + 4 = 12, 12 + 6 =
// 18, 18 + 9 = 27. Half again of 27 would not hold 100, so the request itself becomes the
// capacity, and going down to 50 keeps it.
TEST(VqTArray, GrowsToEightThenByHalfOrStraightToTheRequest) {
    VqTArray<int> a;
    struct Step {
        int32_t count, capacity;
    } steps[] = {{1, 8}, {9, 12}, {13, 18}, {19, 27}, {100, 100}, {50, 100}};
    for (const Step& s : steps) {
        ASSERT_TRUE(a.SetCount(s.count));
        EXPECT_EQ(a.Count(), s.count);
        EXPECT_EQ(a.Capacity(), s.capacity) << "after SetCount(" << s.count << ")";
    }
}

TEST(VqTArray, SetCountZeroOnEmptyArrayAllocatesNothing) {
    VqTArray<int> a;
    ASSERT_TRUE(a.SetCount(0));
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Capacity(), 0);
}

TEST(VqTArray, AddKeepsElementsAcrossGrowth) {
    VqTArray<int> a;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(a.Add(i * 3));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[i], i * 3);
    a.Add(a[0]);  // an element of the array itself survives the reallocation
    EXPECT_EQ(a[1000], 0);
}

TEST(VqTArray, ShrinkAndAllocate) {
    VqTArray<int> a;
    a.SetCount(3);
    EXPECT_EQ(a.Capacity(), 8);
    // The argument is an upper bound on the count: 5 leaves the three elements alone, yet the
    // spare capacity still goes, from 8 to 3.
    a.Shrink(5);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.Capacity(), 3);
    a.Shrink(0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    // Allocate sizes exactly, without the minimum of eight that SetCount applies.
    ASSERT_TRUE(a.Allocate(5));
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(a.Capacity(), 5);
    // A negative count is taken as zero and still succeeds.
    ASSERT_TRUE(a.Allocate(-3));
    EXPECT_EQ(a.Count(), 0);
}

TEST(VqTArray, GetAtCutsTheIndexTo16Bits) {
    VqTArray<const char*> a;
    const char* names[] = {"a", "b", "c"};
    for (const char* n : names) a.Add(n);
    // 65538 is 0x10002, whose low 16 bits are 2. The comparison is of pointers, so the stored
    // element itself must come back.
    EXPECT_EQ(a.GetAt(65536 + 2), names[2]);
    EXPECT_EQ(a.GetAt(3), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);  // 0xFFFF
}

TEST(VqArena, ReservesWhatItHoldsFromSmallChunksUpward) {
    // A timeline of one record reserves little: sprites of one record each
    // are common, and a file can hold tens of thousands of them.
    VqArena one;
    ASSERT_NE(one.Allocate(120), nullptr);
    EXPECT_LE(one.ReservedBytes(), 512u);
    // A large one grows chunk by chunk, with little slack, and every block
    // stays where it was handed out.
    VqArena many;
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 20000; ++i) {
        auto* p = static_cast<uint8_t*>(many.Allocate(100));
        ASSERT_NE(p, nullptr);
        // The first and last byte together hold the block's index, so blocks that overlap or move
        // show up in the check after the loop.
        p[0] = uint8_t(i);
        p[99] = uint8_t(i >> 8);
        blocks.push_back(p);
    }
    // 20000 blocks of 100 bytes are 2,000,000 bytes; a fifth more may be reserved.
    EXPECT_LE(many.ReservedBytes(), 2'000'000u * 12 / 10);
    for (int i = 0; i < 20000; ++i) EXPECT_TRUE(blocks[size_t(i)][0] == uint8_t(i) && blocks[size_t(i)][99] == uint8_t(i >> 8));
    // A block larger than any chunk gets one of its own.
    EXPECT_NE(many.Allocate(1 << 20), nullptr);
    many.FreeAll();
    EXPECT_EQ(many.ReservedBytes(), 0u);
}

TEST(VqArena, AnArenaOfManyMegabytesGoesOnInLargePagesWithLittleSlack) {
    VqArena arena;
    std::vector<uint8_t*> blocks;
    const int count = 300000;  // 30 MB, well past where the chunks grow large
    for (int i = 0; i < count; ++i) {
        auto* p = static_cast<uint8_t*>(arena.Allocate(100));
        ASSERT_NE(p, nullptr);
        std::memset(p, uint8_t(i), 100);  // the whole block is the caller's
        blocks.push_back(p);
    }
    // 30,000,000 bytes asked for, at most 34,500,000 reserved.
    EXPECT_LE(arena.ReservedBytes(), size_t(count) * 100 * 115 / 100);
    for (int i = 0; i < count; i += 997) EXPECT_TRUE(blocks[size_t(i)][0] == uint8_t(i) && blocks[size_t(i)][99] == uint8_t(i));
}

TEST(VqString, AssignCopiesAndEmptyFrees) {
    VqString s;
    ASSERT_TRUE(s.Assign("hello", 5));
    EXPECT_STREQ(s.text, "hello");
    EXPECT_EQ(s.length, 5);
    ASSERT_TRUE(s.Assign("hi", 2));
    EXPECT_STREQ(s.text, "hi");
    // The length decides, not the text: zero characters of "x" leave a null pointer rather than an
    // empty buffer.
    ASSERT_TRUE(s.Assign("x", 0));
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.length, 0);
}

TEST(WrString, MidLeftAndSharing) {
    WrString abc("abc");
    EXPECT_STREQ(abc.Mid(2).CStr(), "c");
    EXPECT_TRUE(abc.Mid(0, 3).SharesBlockWith(abc));
    EXPECT_TRUE(abc.Left(0).IsEmpty());
    // A count past the end is cut to the length, so this is the whole string and needs no copy.
    EXPECT_TRUE(abc.Left(5).SharesBlockWith(abc));
    EXPECT_STREQ(abc.Left(2).CStr(), "ab");
    EXPECT_TRUE(abc.Mid(4).IsEmpty());
    // A negative start moves to 0 without shortening the count, hence "ab" and not "a".
    EXPECT_STREQ(abc.Mid(-1, 2).CStr(), "ab");
}

TEST(WrString, CopyOnWrite) {
    WrString a("movie");
    WrString b = a;
    ASSERT_TRUE(b.SharesBlockWith(a));
    b.Append(".swf", 4);
    EXPECT_STREQ(a.CStr(), "movie");
    EXPECT_STREQ(b.CStr(), "movie.swf");
    // The source lies in the buffer being extended, so it must stay readable until its characters
    // are copied.
    b.Append(b.CStr(), 5);  // appending part of itself
    EXPECT_STREQ(b.CStr(), "movie.swfmovie");
    // Empty strings share one common block, even when created apart.
    WrString e1, e2;
    EXPECT_TRUE(e1.SharesBlockWith(e2));
}

TEST(WrString, FormatShortAndLong) {
    WrString s;
    s.Format("%03d/%s", 7, "x");
    EXPECT_STREQ(s.CStr(), "007/x");
    std::string big(700, 'q');
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.Length(), 702);
    EXPECT_EQ(std::string(s.CStr()), "<" + big + ">");
    // A null format empties the string instead of keeping the old text.
    s.Format(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(WrString, FindAndReverseFind) {
    WrString s("a/b/c");
    EXPECT_EQ(s.Find('/'), 1);
    EXPECT_EQ(s.Find('/', 2), 3);
    // A negative start searches from 0; a start equal to the length, 5 below, finds nothing.
    EXPECT_EQ(s.Find('/', -5), 1);
    EXPECT_EQ(s.Find('/', 5), -1);
    // The terminator does not count as part of the text.
    EXPECT_EQ(s.Find(0), -1);
    EXPECT_EQ(s.ReverseFind('/'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);
}

// The result counts leading blanks and the sign: two spaces, the minus and ten digits make 13. A
// number out of range is not clamped but fails like text without digits, with 0 consumed and value
// 0.
TEST(ParseInt, Cases) {
    struct Case {
        const char* text;
        int32_t consumed, value;
    } cases[] = {
        {"  -2147483648x", 13, INT32_MIN}, {"2147483647", 10, INT32_MAX}, {"2147483648", 0, 0},
        {"-2147483649", 0, 0},             {"+12", 3, 12},                {"abc", 0, 0},
        {"-", 0, 0},                       {"", 0, 0},                    {"\t42 ", 3, 42},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so a failure that left the output unwritten would be
        // caught.
        int32_t v = -1;
        EXPECT_EQ(ParseInt(c.text, v), c.consumed) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    int32_t v = 5;
    EXPECT_EQ(ParseInt(nullptr, v), 0);
    EXPECT_EQ(v, 0);
}

namespace {
// The loop ends on a null pointer, not on a length of zero, because empty tokens are real results.
std::vector<std::string> Tokens(const char* text, const char* delims, bool merge) {
    WrTokenizer t(text, delims, merge);
    std::vector<std::string> out;
    int32_t n = 0;
    while (const char* p = t.NextToken(n)) out.emplace_back(p, size_t(n));
    return out;
}
}  // namespace

TEST(WrTokenizer, Cases) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Tokens("10,1,85,3", ".,", false), (V{"10", "1", "85", "3"}));
    // A trailing delimiter opens one last empty token, while empty text gives no token at all.
    EXPECT_EQ(Tokens("10.", ".,", false), (V{"10", ""}));
    EXPECT_EQ(Tokens("", ".,", false), V{});
    EXPECT_EQ(Tokens("a,,b", ",", false), (V{"a", "", "b"}));
    EXPECT_EQ(Tokens("a,,b", ",", true), (V{"a", "b"}));
    // Merging joins runs of delimiters after a token; a leading delimiter still yields an empty
    // first one.
    EXPECT_EQ(Tokens(",a", ",", true), (V{"", "a"}));
    EXPECT_EQ(Tokens("a;b", "", false), (V{"a", "b"}));  // empty set means ";"
}

// The parts are filled in even when the result is false, as for a two-letter drive or a path
// without a name. Only the last dot starts the extension, and a dot that begins the name does not.
TEST(WrSplitPath, Cases) {
    struct Case {
        const char* path;
        bool ok;
        const char *drive, *dir, *name, *ext;
    } cases[] = {
        {"C:\\dir\\movie.swf", true, "C:", "\\dir\\", "movie", ".swf"},
        {"/home/u/clip.v2.swf", true, "", "/home/u/", "clip.v2", ".swf"},
        {"AB:\\x.swf", false, "AB:", "\\", "x", ".swf"},
        {"/home/u/", false, "", "/home/u/", "", ""},
        {".hidden", true, "", "", ".hidden", ""},
        {"name", true, "", "", "name", ""},
    };
    for (const Case& c : cases) {
        WrString drive, dir, name, ext;
        EXPECT_EQ(WrSplitPath(c.path, drive, dir, name, ext), c.ok) << c.path;
        EXPECT_STREQ(drive.CStr(), c.drive) << c.path;
        EXPECT_STREQ(dir.CStr(), c.dir) << c.path;
        EXPECT_STREQ(name.CStr(), c.name) << c.path;
        EXPECT_STREQ(ext.CStr(), c.ext) << c.path;
    }
}

TEST(WrTOArray, AddGrowsAndKeepsStrings) {
    WrTOArray a;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(a.Add(WrString::Formatted("item%d", i)));
    EXPECT_EQ(a.Count(), 20);
    // Same growth as VqTArray: 8, 12, 18, 27, so the first string has been through three
    // enlargements.
    EXPECT_EQ(a.Capacity(), 27);
    EXPECT_STREQ(a[19].CStr(), "item19");
    EXPECT_STREQ(a[0].CStr(), "item0");
}

TEST(Files, FileLengthAndModulePath) {
    EXPECT_EQ(WrFileLength(""), -1);
    EXPECT_EQ(WrFileLength("/nonexistent/file"), -1);
    // The running test program is a file sure to exist and not be empty.
    WrString self = WrModuleFileName();
    ASSERT_FALSE(self.IsEmpty());
    EXPECT_GT(WrFileLength(self), 0);
}
