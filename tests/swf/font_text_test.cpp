// Fonts (DefineFont, DefineFont2, DefineFontInfo, DefineFontInfo2) and static
// text (DefineText, DefineText2): fixtures, hostile bodies and the corpus.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "swf/font.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "swf/text.h"
#include "tests/support/fixtures.h"
#include "tests/support/font_writer.h"
#include "tests/support/json.h"
#include "tests/support/memory_stream.h"

namespace fs = std::filesystem;

namespace {

// Puts the tags of one test into a movie file, loads it in the constructor and keeps the movie and
// the reader for the checks. The result of LoadMovie is in ok; a dropped tag does not make it
// false, so tests of broken tags have to ask Failed or the reader's counters.
struct Loaded {
    VqLoadedMovie movie;
    VqSwfReader reader;
    bool ok = false;

    // Takes the caller's tags by reference and adds ShowFrame and End to them, so one SwfTags
    // serves one Loaded: tags added for a second load would stand behind an End tag. The file
    // bytes and the stream are locals and are gone by the time a test looks at the movie.
    explicit Loaded(SwfTags& tags, uint8_t version = 6) {
        tags.ShowFrame().End();
        SwfHeader header;
        header.version = version;
        Bytes file = BuildSwf(header, tags);
        MemoryStream stream(file);
        ok = reader.LoadMovie(stream, movie);
    }
    template <typename T>
    T* Get(uint16_t id, int32_t kind) {
        // The kind is compared before the cast, because fonts, texts and shapes share one
        // dictionary of ids. Null therefore means either an empty slot or a character of another
        // kind.
        VqChar* c = movie.dictionary.GetChar(id);
        return c && c->kind == kind ? static_cast<T*>(c) : nullptr;
    }
    VqFont* Font(uint16_t id) { return Get<VqFont>(id, kCharFont); }
    VqText* Text(uint16_t id) { return Get<VqText>(id, kCharText); }
    // Looks at the first dropped tag and no further, so it settles the matter for a movie with one
    // broken tag; drops after the first go unnoticed here.
    bool Failed(uint16_t code) const {
        return reader.DroppedTagCount() > 0 && reader.FirstDroppedTagCode() == code;
    }
};

// Goes by the length stored with the name and not by the first NUL, so a NUL left inside that
// length would make a comparison fail.
std::string Name(const VqFontInfo& info) { return std::string(info.name.CStr(), size_t(info.name.length)); }

std::vector<uint16_t> Codes(const VqFontInfo& info) { return {info.codeTable.begin(), info.codeTable.end()}; }

// A triangle glyph whose edges tell the glyphs apart by size.
Bytes TriangleGlyph(int32_t size) {
    SwfShape s;
    // The three edges run from (0, 0) to (size, 0), on to (0, size) and back, so the outline
    // closes and its largest x is size. ExpectTriangle tells the glyphs apart by that x.
    s.Change({true, 0, 0, -1, 1, -1}).Line(size, 0).Line(-size, size).Line(0, -size);
    return GlyphRecords(s);
}

// The ASSERT checks return from this helper alone: the calling test records the failure and goes
// on with its next statement.
void ExpectTriangle(const VqShape* glyph, int32_t size, const std::string& where) {
    ASSERT_NE(glyph, nullptr) << where;
    EXPECT_EQ(glyph->id, 0) << where;
    ASSERT_EQ(glyph->edges.Count(), 3) << where;
    EXPECT_EQ(glyph->EdgeCount(), 3) << where;
    int32_t xMax = 0;
    for (const VqShapeEdge& e : glyph->edges) xMax = std::max({xMax, e.x0, e.x1});
    EXPECT_EQ(xMax, size) << where;
    ASSERT_EQ(glyph->fillStyles.Count(), 1) << where;
    EXPECT_EQ(glyph->lineStyles.Count(), 0) << where;
    // The shape of a font glyph has no style arrays in the file, so the single opaque black fill
    // checked here has to be supplied by the loader.
    const VqColor& black = glyph->fillStyles[0]->styles[0].color;
    EXPECT_TRUE(black.red == 0 && black.green == 0 && black.blue == 0 && black.alpha == 255) << where;
}

}  // namespace

TEST(Font, DefineFontCountsGlyphsByTheFirstOffset) {
    std::vector<Bytes> glyphs;
    for (int i = 1; i <= 5; ++i) glyphs.push_back(TriangleGlyph(100 * i));
    SwfTags t;
    // DefineFont stores no glyph count. Its table of 16-bit offsets comes first, so the first
    // offset is also the table's length in bytes: five glyphs take 10 bytes, and 10 / 2 gives the
    // five back.
    t.Tag(10, DefineFontBody(3, glyphs));
    Loaded l(t);
    ASSERT_TRUE(l.ok);
    VqFont* font = l.Font(3);
    ASSERT_NE(font, nullptr);
    // DefineFont has neither a name nor codes. Those come with a DefineFontInfo tag, and info
    // stays null until one arrives.
    EXPECT_EQ(font->info, nullptr);
    ASSERT_EQ(font->glyphs.Count(), 5);  // first offset 10
    for (int i = 0; i < 5; ++i) ExpectTriangle(font->Glyph(uint32_t(i)), 100 * (i + 1), "glyph " + std::to_string(i));
    EXPECT_EQ(font->Glyph(5), nullptr);
}

TEST(Font, DefineFontWithoutOffsetsHasNoGlyphs) {
    // The first body ends after the font id. The other two have a first offset of 1 and of 0, and
    // half of either is zero in whole numbers. Each must give an empty font and not a dropped tag.
    for (Bytes body : {Bytes{3, 0}, Bytes{3, 0, 1, 0}, Bytes{3, 0, 0, 0}}) {
        SwfTags t;
        t.Tag(10, body);
        Loaded l(t);
        ASSERT_NE(l.Font(3), nullptr) << body.size();
        EXPECT_EQ(l.Font(3)->glyphs.Count(), 0);
        EXPECT_EQ(l.reader.WalkEnd(), VqWalkEnd::EndTag);
        EXPECT_EQ(l.reader.DroppedTagCount(), 0u);
    }
}

TEST(Font, DefineFont2CodeTablesAndOffsetWidths) {
    struct Case {
        const char* what;
        // Bit 0x04 widens the codes to 16 bits and 0x08 the offsets to 32. The other bits are 0x40
        // Shift-JIS, 0x20 small text, 0x10 ANSI, 0x02 italic and 0x01 bold; DefineFontInfo places
        // its bits differently.
        uint8_t flags;
        bool layout;
    } cases[] = {
        {"narrow offsets, narrow codes", 0x00, false},
        {"narrow offsets, wide codes", 0x04, false},
        {"wide offsets, narrow codes", 0x08, false},
        {"wide offsets, wide codes, with layout", 0x0C, true},
        {"every style flag", 0x04 | 0x40 | 0x20 | 0x10 | 0x02 | 0x01, false},
    };
    for (const Case& c : cases) {
        SwfFont2 f;
        f.id = 7;
        f.flags = c.flags;
        f.layout = c.layout;
        f.name = "Serif";
        f.glyphs = {TriangleGlyph(300), TriangleGlyph(600), TriangleGlyph(900)};
        const bool wideCodes = c.flags & 0x04;
        // The codes follow the flag because a narrow table has one byte for each. 0xE9 and 0xFF
        // would reveal a byte read as signed, and 0xFFFF tests the top of the 16-bit range.
        f.codes = wideCodes ? std::vector<uint16_t>{0x41, 0x4E2D, 0xFFFF} : std::vector<uint16_t>{0x41, 0xE9, 0xFF};
        SwfTags t;
        t.Tag(48, DefineFont2Body(f));
        Loaded l(t);
        VqFont* font = l.Font(7);
        ASSERT_NE(font, nullptr) << c.what;
        ASSERT_EQ(font->glyphs.Count(), 3) << c.what;
        for (int i = 0; i < 3; ++i) ExpectTriangle(font->Glyph(uint32_t(i)), 300 * (i + 1), c.what);
        ASSERT_NE(font->info, nullptr);
        const VqFontInfo& info = *font->info;
        EXPECT_EQ(Name(info), "Serif") << c.what;
        EXPECT_EQ(Codes(info), f.codes) << c.what;
        EXPECT_EQ(info.wideCodes, wideCodes ? 1 : 0) << c.what;
        EXPECT_EQ(info.shiftJis, (c.flags & 0x40) ? 1 : 0) << c.what;
        EXPECT_EQ(info.smallText, (c.flags & 0x20) ? 1 : 0) << c.what;
        EXPECT_EQ(info.ansi, (c.flags & 0x10) ? 1 : 0) << c.what;
        EXPECT_EQ(info.italic, (c.flags & 0x02) ? 1 : 0) << c.what;
        EXPECT_EQ(info.bold, (c.flags & 0x01) ? 1 : 0) << c.what;
        EXPECT_EQ(l.reader.WalkEnd(), VqWalkEnd::EndTag) << c.what;
        EXPECT_EQ(l.reader.DroppedTagCount(), 0u) << c.what;
    }
}

TEST(Font, DefineFont2WithoutGlyphsMayEndAfterItsCount) {
    SwfFont2 f;
    f.name = std::string("Arial\0", 6);  // the length counts the NUL
    // With no glyphs, the 16-bit code table offset is the last thing in the body. A reader that
    // fetched it regardless of the count would run past the shortened tag.
    Bytes body = DefineFont2Body(f);
    body.resize(body.size() - 2);  // no code table offset
    SwfTags t;
    t.Tag(48, body);
    Loaded l(t);
    ASSERT_NE(l.Font(1), nullptr);
    EXPECT_EQ(l.Font(1)->glyphs.Count(), 0);
    // Name uses the stored length, so this also proves that the NUL counted in the file's length
    // of 6 is left out of the stored length.
    EXPECT_EQ(Name(*l.Font(1)->info), "Arial");
}

// The layout block: advances by glyph, kerning by pair of codes (stored in
// the file's order, found in any), glyphs for codes; DefineFont3 keeps the
// same block and marks its em 20 times finer. A block cut short drops only
// the layout.
TEST(Font, LayoutAdvancesKerningAndCodes) {
    struct Case {
        const char* what;
        uint16_t code;
        uint8_t flags;
        // Bytes taken off the end of the layout block. With wide codes a kerning pair takes 2 + 2
        // + 2 bytes, so a cut of 3 leaves the last of the three pairs half there.
        size_t cut;
        int32_t em;
        bool layout;
    } cases[] = {
        {"DefineFont2, narrow codes", 48, 0x00, 0, 1024, true},
        {"DefineFont2, wide codes and offsets", 48, 0x0C, 0, 1024, true},
        {"DefineFont3", 75, 0x04, 0, 20480, true},
        {"DefineFont3, kerning cut short", 75, 0x04, 3, 20480, false},
    };
    for (const Case& c : cases) {
        SwfFont2 f;
        f.id = 4;
        f.flags = c.flags;
        f.layout = true;
        f.glyphs = {TriangleGlyph(300), TriangleGlyph(600), TriangleGlyph(900)};
        // The codes stand in no sorted order, so GlyphForCode has to return the glyph's place in
        // the file and not its rank by code: 0x41 is the smallest code but belongs to glyph 1.
        f.codes = {0x6F, 0x41, 0x56};
        f.advances = {410, -3, 700};
        // The order within a pair matters: 0x41 before 0x56 is -120, and 0x56 before 0x41 is -80.
        // Here too the pairs are not sorted by their first code.
        f.kerning = {{0x56, 0x41, -80}, {0x41, 0x56, -120}, {0x41, 0x6F, 15}};
        f.cutLayout = c.cut;
        SwfTags t;
        t.Tag(c.code, DefineFont2Body(f));
        Loaded l(t);
        VqFont* font = l.Font(4);
        ASSERT_NE(font, nullptr) << c.what;
        EXPECT_EQ(font->emSquare, c.em) << c.what;
        EXPECT_EQ(font->GlyphForCode(0x41), 1) << c.what;
        EXPECT_EQ(font->GlyphForCode(0x56), 2) << c.what;
        EXPECT_EQ(font->GlyphForCode(0x42), -1) << c.what;
        ASSERT_EQ(font->layout != nullptr, c.layout) << c.what;
        if (!c.layout) {
            // Without a layout Advance gives -1 and Kerning gives 0, even for a glyph and a pair
            // that the shortened block still held whole.
            EXPECT_EQ(font->Advance(0), -1) << c.what;
            EXPECT_EQ(font->Kerning(0x41, 0x56), 0) << c.what;
            continue;
        }
        EXPECT_EQ(font->layout->ascent, 900) << c.what;
        EXPECT_EQ(font->layout->descent, 200) << c.what;
        EXPECT_EQ(font->Advance(0), 410) << c.what;
        // A stored advance may itself be negative, as the -3 of glyph 1 shows, so a caller cannot
        // take just any value below zero for a missing one. An index past the last glyph gives -1.
        EXPECT_EQ(font->Advance(1), -3) << c.what;
        EXPECT_EQ(font->Advance(3), -1) << c.what;
        EXPECT_EQ(font->Kerning(0x41, 0x56), -120) << c.what;
        EXPECT_EQ(font->Kerning(0x56, 0x41), -80) << c.what;
        EXPECT_EQ(font->Kerning(0x41, 0x6F), 15) << c.what;
        // No pair is stored for this order, and the lookup does not fall back on the 15 of the
        // pair turned round.
        EXPECT_EQ(font->Kerning(0x6F, 0x41), 0) << c.what;
    }
}

// The first glyph of a code that several glyphs claim is the one found.
TEST(Font, RepeatedCodesFindTheirFirstGlyph) {
    SwfFont2 f;
    f.glyphs = {TriangleGlyph(300), TriangleGlyph(600), TriangleGlyph(900)};
    // Glyphs 1 and 2 both claim 0x41. A lookup that sorts by code has to keep equal codes in glyph
    // order, or it could answer 2.
    f.codes = {0x42, 0x41, 0x41};
    SwfTags t;
    t.Tag(48, DefineFont2Body(f));
    Loaded l(t);
    ASSERT_NE(l.Font(1), nullptr);
    EXPECT_EQ(l.Font(1)->GlyphForCode(0x41), 1);
    EXPECT_EQ(l.Font(1)->GlyphForCode(0x42), 0);
}

TEST(Font, FontInfoAndFontInfo2ReadTheSameTable) {
    struct Case {
        const char* what;
        bool version2;
        // The bits of both info tags are 0x20 small text, 0x10 Shift-JIS, 0x08 ANSI, 0x04 italic,
        // 0x02 bold and 0x01 wide codes. The two sets used, 0x2C and 0x13, share no bit and
        // together make 0x3F, so each flag is seen both set and clear.
        uint8_t flags;
        std::vector<uint16_t> codes;
    } cases[] = {
        {"DefineFontInfo, 8-bit codes", false, 0x20 | 0x08 | 0x04, {'a', 'b', 0xFE}},
        {"DefineFontInfo, 16-bit codes", false, 0x10 | 0x02 | 0x01, {0x3042, 'b', 0x7FFF}},
        {"DefineFontInfo2, 8-bit codes", true, 0x20 | 0x08 | 0x04, {'a', 'b', 0xFE}},
        {"DefineFontInfo2, 16-bit codes", true, 0x10 | 0x02 | 0x01, {0x3042, 'b', 0x7FFF}},
    };
    for (const Case& c : cases) {
        SwfTags t;
        // The number of codes in an info tag follows from the glyphs of its font, so the font has
        // to be loaded first. Three glyphs here go with three codes in each table.
        t.Tag(10, DefineFontBody(4, {SquareGlyph(10), SquareGlyph(20), SquareGlyph(30)}));
        // A first info, replaced by the one under test.
        t.Tag(13, DefineFontInfoBody(4, "Old", 0, {1, 2, 3}, false));
        // The language byte of version 2 is 0xFF here: read as a code it would show.
        t.Tag(c.version2 ? 62 : 13, DefineFontInfoBody(4, "Gothic", c.flags, c.codes, c.version2, 0xFF));
        Loaded l(t);
        VqFont* font = l.Font(4);
        ASSERT_NE(font, nullptr) << c.what;
        ASSERT_NE(font->info, nullptr) << c.what;
        const VqFontInfo& info = *font->info;
        EXPECT_EQ(Name(info), "Gothic") << c.what;
        EXPECT_EQ(Codes(info), c.codes) << c.what;
        EXPECT_EQ(info.smallText, (c.flags & 0x20) ? 1 : 0) << c.what;
        EXPECT_EQ(info.shiftJis, (c.flags & 0x10) ? 1 : 0) << c.what;
        EXPECT_EQ(info.ansi, (c.flags & 0x08) ? 1 : 0) << c.what;
        EXPECT_EQ(info.italic, (c.flags & 0x04) ? 1 : 0) << c.what;
        EXPECT_EQ(info.bold, (c.flags & 0x02) ? 1 : 0) << c.what;
        EXPECT_EQ(info.wideCodes, (c.flags & 0x01) ? 1 : 0) << c.what;
        EXPECT_EQ(l.reader.WalkEnd(), VqWalkEnd::EndTag) << c.what;
        EXPECT_EQ(l.reader.DroppedTagCount(), 0u) << c.what;
    }
}

// The id in an info tag must lead to a font that is already in the dictionary. A rectangle under
// that id, or an id that nothing defines, makes the reader drop the tag.
TEST(Font, FontInfoForAnythingButAFontFailsTheTag) {
    for (uint16_t code : {13, 62}) {
        SwfTags t;
        t.DefineRectShape(2, 0, 0, 10, 10, 1, 1, 1);
        t.Tag(code, DefineFontInfoBody(2, "X", 0, {}, code == 62));  // a shape
        t.Tag(10, DefineFontBody(3, {SquareGlyph(5)}));
        Loaded l(t);
        EXPECT_TRUE(l.Failed(code));
        EXPECT_NE(l.Font(3), nullptr);  // the info is dropped, the walk goes on
    }
    SwfTags t;
    t.Tag(13, DefineFontInfoBody(9, "X", 0, {}, false));  // an empty slot
    EXPECT_TRUE(Loaded(t).Failed(13));
}

TEST(FontHostile, BadFontsFailTheirTag) {
    auto raw = [](std::initializer_list<uint8_t> b) { return Bytes(b); };
    SwfFont2 many;
    many.glyphs = {SquareGlyph(10)};
    // The glyph count sits behind the id (2 bytes), the flags, the language and the name length (1
    // byte each) and the name itself, hence 5 plus the length of the name.
    Bytes claims65535 = DefineFont2Body(many);
    claims65535[5 + many.name.size()] = 0xFF;  // NumGlyphs 65535 with a tiny tag
    claims65535[6 + many.name.size()] = 0xFF;
    SwfFont2 shortCodes;
    // With wide codes two glyphs need four bytes of code table, and the one code below supplies
    // two.
    shortCodes.flags = 0x04;
    shortCodes.glyphs = {SquareGlyph(10), SquareGlyph(20)};
    shortCodes.codes = {1};  // one code of two
    SwfFont2 hugeWide;
    hugeWide.flags = 0x08;
    hugeWide.glyphs = {SquareGlyph(10)};
    Bytes offsetWrap = DefineFont2Body(hugeWide);
    // The first 32-bit offset wraps past the end of the address range.
    const size_t table = 7 + hugeWide.name.size();
    // The offsets begin at 7 plus the length of the name, just behind the two bytes of the count.
    // An offset of 0xFFFFFFFF added to a 32-bit position comes out one lower, so a bounds check
    // made after the addition could let it through.
    for (int k = 0; k < 4; ++k) offsetWrap[table + size_t(k)] = 0xFF;
    // In the raw DefineFont bodies the id is 3 and the next two bytes are the first offset. There
    // 4 means two glyphs, the second at 0x40 in a tag of six bytes; 0xFFFE means 32,767 glyphs and
    // a table of 65,534 bytes; 2 means one glyph, whose three bytes stop without an end record.
    struct Case {
        const char* what;
        uint16_t code;
        // The info bodies name font 5, which has two glyphs: one wide code gives two of the four
        // bytes needed, and a name length of 100 is followed by a single byte. In the raw
        // DefineFont2 bodies a name length of 200 is followed by two bytes, and the last one holds
        // half an id.
        Bytes body;
    } cases[] = {
        {"a glyph offset past the tag", 10, raw({3, 0, 4, 0, 0x40, 0})},
        {"an offset table longer than the tag", 10, raw({3, 0, 0xFE, 0xFF, 2, 0})},
        {"a glyph cut off before its end record", 10, raw({3, 0, 2, 0, 0x10, 0xBF, 0xFF})},
        {"65535 glyphs in a tiny tag", 48, claims65535},
        {"a code table cut short", 48, DefineFont2Body(shortCodes)},
        {"a 32-bit offset that wraps", 48, offsetWrap},
        {"a name longer than the tag", 48, raw({1, 0, 0, 1, 200, 'a', 'b'})},
        {"a font id cut off", 48, raw({1})},
        {"an info code table cut short", 13, DefineFontInfoBody(5, "F", 0x01, {7}, false)},
        {"an info name longer than the tag", 62, raw({5, 0, 100, 'F'})},
    };
    for (const Case& c : cases) {
        SwfTags t;
        // Each broken tag stands between two good fonts. Font 5 must survive it and is the target
        // of the info cases; font 6 shows that the reader still found the start of the next tag.
        t.Tag(10, DefineFontBody(5, {SquareGlyph(10), SquareGlyph(20)}));
        t.Tag(c.code, c.body, true);
        t.Tag(10, DefineFontBody(6, {SquareGlyph(10)}));
        Loaded l(t);
        EXPECT_TRUE(l.ok) << c.what;
        EXPECT_TRUE(l.Failed(c.code)) << c.what;
        EXPECT_NE(l.Font(5), nullptr) << c.what;
        EXPECT_NE(l.Font(6), nullptr) << c.what << ": the walk goes on past the broken tag";
        // The broken DefineFont bodies use id 3 and the broken DefineFont2 bodies id 1. In the
        // info cases no tag defines id 1, so the check holds there in any event.
        EXPECT_EQ(l.Font(c.code == 10 ? 3 : 1), nullptr) << c.what;  // the broken font
        if (c.code == 13 || c.code == 62) {
            // A name or code table read in part must not stay attached to the font.
            EXPECT_EQ(l.Font(5)->info, nullptr) << c.what;
        }
    }
}

// ---- static text ----

// A DefineFont3 of 65,535 glyphs with its layout and a kerning table as
// long as the count allows reads in bounded time and finds its codes; a
// kerning count past the tag drops only the layout, and an offset past the
// tag fails the font.
TEST(FontHostile, DefineFont3OfEveryGlyph) {
    SwfFont2 f;
    // The 65,535 offsets of 4 bytes take 262,140 bytes, further than a 16-bit offset can reach, so
    // the wide form is needed. The codes need 16 bits as well, since they go far beyond 255.
    f.id = 2, f.flags = 0x04 | 0x08, f.layout = true;
    const Bytes empty = GlyphRecords(SwfShape());
    for (uint32_t i = 0; i < 65535; ++i) {
        f.glyphs.push_back(empty);
        // The codes run down from 65535 at glyph 0 to 1 at glyph 65534, the reverse of the glyph
        // order, and leave 0 free for the lookup that must fail.
        f.codes.push_back(uint16_t(65535 - i));
        // The mask keeps the advances between 0 and 16383, within the range of int16_t. Glyph
        // 65534 gets 16382.
        f.advances.push_back(int16_t(i & 0x3FFF));
    }
    // These are 65,535 pairs, the most a 16-bit count can state. The 16-bit i ends the loop on
    // reaching 65535, before it could wrap to 0. The two codes of a pair add up to 65535, and the
    // amounts run from 0 to -255 again and again.
    for (uint16_t i = 0; i < 65535; ++i) f.kerning.push_back({uint16_t(65535 - i), uint16_t(i), int16_t(-int(i & 0xFF))});
    Bytes claimsMorePairs = DefineFont2Body(f);
    // The time covers the building of the file as well as the load, since Loaded does both. A
    // search through the whole glyph list for each code would come to billions of steps.
    const auto start = std::chrono::steady_clock::now();
    SwfTags t;
    t.Tag(75, claimsMorePairs, true);
    Loaded l(t);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    VqFont* font = l.Font(2);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyphs.Count(), 65535);
    EXPECT_EQ(font->GlyphForCode(1), 65534);
    EXPECT_EQ(font->GlyphForCode(65535), 0);
    EXPECT_EQ(font->GlyphForCode(0), -1);
    ASSERT_NE(font->layout, nullptr);
    EXPECT_EQ(font->Advance(65534), 65534 & 0x3FFF);
    // Pair 300 has the first code 65235 and the amount -(300 & 0xFF), which is -44.
    EXPECT_EQ(font->Kerning(65535 - 300, 300), -(300 & 0xFF));
    // The kerning count raised past what the tag holds: no layout, the
    // glyphs still read.
    const size_t countAt = claimsMorePairs.size() - 65535 * 6 - 2;
    claimsMorePairs[countAt] = 0xFF, claimsMorePairs[countAt + 1] = 0xFF;
    // Taking off six bytes removes one whole pair and leaves 65,534 for a count of 65,535. The
    // glyphs and codes lie in front of the layout and stay intact.
    claimsMorePairs.resize(claimsMorePairs.size() - 6);
    SwfTags cut;
    cut.Tag(75, claimsMorePairs, true);
    Loaded lc(cut);
    ASSERT_NE(lc.Font(2), nullptr);
    EXPECT_EQ(lc.Font(2)->layout, nullptr);
    EXPECT_EQ(lc.Font(2)->glyphs.Count(), 65535);
    // The first glyph's offset past the tag's end.
    SwfFont2 small;
    small.id = 3, small.glyphs = {SquareGlyph(10)};
    Bytes body = DefineFont2Body(small);
    const size_t table = 7 + small.name.size();
    // Read low byte first, these two bytes are 0x7FF0, an offset of 32,752 and far beyond what a
    // tag with one square glyph holds.
    body[table] = 0xF0, body[table + 1] = 0x7F;
    SwfTags bad;
    bad.Tag(75, body, true);
    Loaded lb(bad);
    EXPECT_TRUE(lb.Failed(75));
    EXPECT_EQ(lb.Font(3), nullptr);
}

TEST(Text, StyleRecordsCarryValuesOver) {
    SwfText text;
    text.id = 9;
    text.xMin = -20, text.xMax = 3000, text.yMin = 5, text.yMax = 700;
    text.tx = 40, text.ty = -60;
    // Four signed bits hold -8 to 7. The entries below use both ends of that range, so a wrong
    // sign extension would show.
    text.advanceBits = 4;
    SwfTextRecord first;
    first.fontId = 3, first.height = 480, first.hasColor = true, first.r = 10, first.g = 20, first.b = 30;
    first.hasX = true, first.x = -100, first.hasY = true, first.y = 360;
    first.glyphs = {{1, 7}, {2, -1}, {200, -8}};
    SwfTextRecord colourOnly;
    colourOnly.hasColor = true, colourOnly.r = 200, colourOnly.a = 0x80;
    colourOnly.glyphs = {{4, 3}};
    SwfTextRecord bare;  // a style byte that sets nothing, then two runs
    SwfTextRecord secondRun;
    // A run without a style record in front of it falls under the style read last, which is the
    // bare one.
    secondRun.style = false;
    secondRun.glyphs = {{5, 0}, {6, 1}};
    // Four records give three styles and three runs. The runs have 3, 1 and 2 glyphs, so they
    // begin at 0, 3 and 4 in the one array of six glyphs.
    text.records = {first, colourOnly, bare, secondRun};
    for (bool withAlpha : {false, true}) {
        SwfTags t;
        // Tag 11 is DefineText with RGB colours and tag 33 is DefineText2 with RGBA, so the body
        // has to be written in the form that fits the code.
        t.Tag(withAlpha ? 33 : 11, DefineTextBody(text, withAlpha));
        Loaded l(t);
        VqText* v = l.Text(9);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->bounds.xMin, -20);
        EXPECT_EQ(v->bounds.yMax, 700);
        EXPECT_FLOAT_EQ(v->matrix.translateX, 40);
        EXPECT_FLOAT_EQ(v->matrix.translateY, -60);
        ASSERT_EQ(v->styles.Count(), 3);
        ASSERT_EQ(v->runs.Count(), 3);
        ASSERT_EQ(v->glyphs.Count(), 6);
        const VqTextRecord1& a = v->styles[0];
        const VqTextRecord1& b = v->styles[1];
        const VqTextRecord1& c = v->styles[2];
        // 0x8F is 0x80, the mark of a style record, plus 0x08 for the font, 0x04 for the colour,
        // 0x02 for the y offset and 0x01 for the x offset. The record that sets just a colour has
        // 0x84, and the bare one 0x80.
        EXPECT_EQ(a.flags, 0x8F);
        EXPECT_EQ(a.fontId, 3);
        EXPECT_EQ(a.textHeight, 480);
        EXPECT_EQ(a.xOffset, -100);
        EXPECT_EQ(a.yOffset, 360);
        EXPECT_EQ(a.color.blue, 30);
        EXPECT_EQ(a.color.alpha, 255);  // DefineText has no alpha; DefineText2 wrote 255
        // The colour-only record keeps the first's font, offsets and height.
        EXPECT_EQ(b.flags, 0x84);
        EXPECT_EQ(b.fontId, 3);
        EXPECT_EQ(b.textHeight, 480);
        EXPECT_EQ(b.xOffset, -100);
        EXPECT_EQ(b.yOffset, 360);
        EXPECT_EQ(b.color.red, 200);
        EXPECT_EQ(b.color.alpha, withAlpha ? 0x80 : 255);
        EXPECT_EQ(c.flags, 0x80);
        // The bare record takes its values from the record just before it and not from the first
        // one: red is 200, not 10.
        EXPECT_EQ(c.color.red, 200);
        EXPECT_EQ(a.runCount, 1);
        EXPECT_EQ(b.runCount, 1);
        EXPECT_EQ(c.runCount, 1);  // the style-less record's glyphs make the third run
        EXPECT_EQ(c.firstRun, 2);
        EXPECT_EQ(v->runs[1].firstGlyph, 3);
        EXPECT_EQ(v->runs[2].glyphCount, 2);
        EXPECT_EQ(v->runs[2].firstGlyph, 4);
        EXPECT_EQ(v->glyphs[0].glyphIndex, 1);
        EXPECT_EQ(v->glyphs[0].advance, 7);
        EXPECT_EQ(v->glyphs[1].advance, -1);  // 4 bits of 0xF
        EXPECT_EQ(v->glyphs[2].glyphIndex, 200);
        EXPECT_EQ(v->glyphs[2].advance, -8);
        EXPECT_EQ(v->glyphs[5].glyphIndex, 6);
    }
}

// The first record has no earlier one to take values from, so a style byte that sets nothing
// leaves font, height and colour at zero. The alpha of 255 belongs to colours really read from a
// DefineText, and none is read here.
TEST(Text, FirstRecordStartsFromZeroValues) {
    SwfText text;
    SwfTextRecord plain;
    plain.glyphs = {{0, 100}};
    text.records = {plain};
    SwfTags t;
    t.Tag(11, DefineTextBody(text, false));
    Loaded l(t);
    ASSERT_NE(l.Text(1), nullptr);
    const VqTextRecord1& r = l.Text(1)->styles[0];
    EXPECT_EQ(r.fontId, 0);
    EXPECT_EQ(r.textHeight, 0);
    EXPECT_EQ(r.color.alpha, 0);  // the carried colour starts all zero
}

TEST(TextHostile, BadTextsFailTheirTag) {
    // No style exists yet when this run arrives, so there is none whose run count could take it
    // in.
    SwfText runFirst;
    SwfTextRecord run;
    run.style = false;
    run.glyphs = {{1, 1}};
    runFirst.records = {run};
    SwfText wideFields;
    // This text has no records at all: the width of 33 must fail by itself, without an entry being
    // read.
    wideFields.glyphBits = 33;
    SwfText noBits;
    // With both widths at zero an entry takes no bits, and the length of the tag would set no
    // limit to the entries a count claims.
    noBits.glyphBits = 0, noBits.advanceBits = 0;
    SwfTextRecord one;
    one.glyphs = {{0, 0}};
    noBits.records = {one};
    SwfText cut;
    SwfTextRecord long_;
    long_.fontId = 1;
    for (int i = 0; i < 100; ++i) long_.glyphs.push_back({uint32_t(i), 500});
    cut.records = {long_};
    Bytes cutBody = DefineTextBody(cut, false);
    // The forty bytes reach back past the end byte into the entries of the hundred glyphs, so the
    // run claims more than the tag holds.
    cutBody.resize(cutBody.size() - 40);
    struct Case {
        const char* what;
        Bytes body;
    } cases[] = {
        {"a glyph run before any style record", DefineTextBody(runFirst, false)},
        {"glyph fields wider than 32 bits", DefineTextBody(wideFields, false)},
        {"glyph entries of no bits", DefineTextBody(noBits, false)},
        {"glyph entries cut off by the tag", cutBody},
    };
    for (const Case& c : cases) {
        SwfTags t;
        t.Tag(11, c.body, true);
        t.DefineRectShape(2, 0, 0, 10, 10, 1, 1, 1);
        Loaded l(t);
        EXPECT_TRUE(l.Failed(11)) << c.what;
        EXPECT_EQ(l.Text(1), nullptr) << c.what;
        EXPECT_NE(l.movie.dictionary.GetChar(2), nullptr) << c.what << ": the walk goes on past it";
    }
}

// Each optional field of DefineEditText is read when its flag says so, and
// only then; the flags are kept as the file gives them.
TEST(EditText, FieldsFollowTheirFlags) {
    struct Case {
        const char* what;
        uint16_t flags;
    } cases[] = {
        {"nothing but the variable", 0},
        {"text, font, colour, length, layout", 0x8000 | 0x0100 | 0x0400 | 0x0200 | 0x0020},
        {"font class instead of a font id", 0x8000 | 0x0080},
        {"every flag", 0xFFFF},
        {"the plain flags", 0x4000 | 0x2000 | 0x1000 | 0x0800 | 0x0040 | 0x0010 | 0x0008 | 0x0004 | 0x0002 | 0x0001},
    };
    for (const Case& c : cases) {
        // The optional fields get values unlike their defaults whatever the flags are, so a field
        // that appears without its flag would show. The leading of -20 also needs a signed read.
        SwfEditText e;
        e.id = 5, e.flags = c.flags, e.fontId = 3, e.fontClass = "Lib.Font", e.height = 360;
        e.r = 10, e.g = 20, e.b = 30, e.a = 128, e.maxLength = 12, e.align = 2;
        e.leftMargin = 40, e.rightMargin = 60, e.indent = 80, e.leading = -20;
        // The text ends in a three-byte UTF-8 character. Loaded builds a version 6 movie unless
        // told otherwise, so these bytes must come through unchanged.
        e.variable = "_root.score", e.text = "<b>Hi</b> \xe4\xb8\xad";
        SwfTags t;
        t.Tag(37, DefineEditTextBody(e));
        Loaded l(t);
        auto* edit = l.Get<VqEditText>(5, kCharEditText);
        ASSERT_NE(edit, nullptr) << c.what;
        EXPECT_EQ(edit->flags, c.flags) << c.what;
        EXPECT_EQ(edit->bounds.xMax, 4000) << c.what;
        // A height belongs to a font id and to a font class alike, so either flag brings it: the
        // flags 0x8080 give a height of 360 with a font id of 0.
        const bool font = c.flags & 0x0100, cls = c.flags & 0x0080;
        EXPECT_EQ(edit->fontId, font ? 3 : 0) << c.what;
        EXPECT_EQ(std::string(edit->fontClass.CStr()), cls ? "Lib.Font" : "") << c.what;
        EXPECT_EQ(edit->fontHeight, font || cls ? 360 : 0) << c.what;
        EXPECT_EQ(edit->color.blue, (c.flags & 0x0400) ? 30 : 0) << c.what;
        // Without a colour in the file alpha is 255, unlike the colour carried through the records
        // of a static text, which starts with alpha 0.
        EXPECT_EQ(edit->color.alpha, (c.flags & 0x0400) ? 128 : 255) << c.what;
        EXPECT_EQ(edit->maxLength, (c.flags & 0x0200) ? 12 : 0) << c.what;
        const bool layout = c.flags & 0x0020;
        EXPECT_EQ(edit->align, layout ? 2 : 0) << c.what;
        EXPECT_EQ(edit->leftMargin, layout ? 40 : 0) << c.what;
        EXPECT_EQ(edit->rightMargin, layout ? 60 : 0) << c.what;
        EXPECT_EQ(edit->indent, layout ? 80 : 0) << c.what;
        EXPECT_EQ(edit->leading, layout ? -20 : 0) << c.what;
        // The variable name has no flag of its own and is expected in each case, even with flags
        // of 0.
        EXPECT_EQ(std::string(edit->variableName.CStr()), "_root.score") << c.what;
        EXPECT_EQ(std::string(edit->initialText.CStr()), (c.flags & 0x8000) ? e.text : "") << c.what;
        EXPECT_EQ(l.reader.DroppedTagCount(), 0u) << c.what;
    }
}

// Before version 6 a field's text is in Latin-1; it is kept as UTF-8.
TEST(EditText, OldMoviesTextIsWidenedFromLatin1) {
    for (uint8_t version : {5, 6}) {
        SwfEditText e;
        e.flags = 0x8000;
        // 0xE9 is an accented e in Latin-1, code point U+00E9. In UTF-8 that is 0xC0 | 3 followed
        // by 0x80 | 0x29, or 0xC3 0xA9. In version 6 the lone byte is kept as it is, although it
        // is not valid UTF-8.
        e.text = "caf\xe9";
        SwfTags t;
        t.Tag(37, DefineEditTextBody(e));
        Loaded l(t, version);
        auto* edit = l.Get<VqEditText>(1, kCharEditText);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(std::string(edit->initialText.CStr()), version == 5 ? "caf\xc3\xa9" : "caf\xe9");
    }
}

// A field cut anywhere inside its fixed fields fails its tag, and the walk
// goes on; a text without its NUL ends at the tag's end.
TEST(EditTextHostile, CutFieldsFailTheirTag) {
    SwfEditText e;
    // With each flag set the optional fields are present, so the cuts below fall inside them as
    // well.
    e.flags = 0xFFFF;
    e.variable = "v";
    e.text = "text";
    const Bytes whole = DefineEditTextBody(e);
    // The two strings at the end, "v" and "text" with a NUL each, take 7 bytes. The loop ends with
    // size - 8 bytes kept, so even the longest piece lacks the last byte of the fixed fields. At
    // keep 0 the body is empty.
    for (size_t keep = 0; keep + 7 < whole.size(); ++keep) {
        SwfTags t;
        t.Tag(37, Bytes(whole.begin(), whole.begin() + long(keep)), true);
        t.DefineRectShape(2, 0, 0, 10, 10, 1, 1, 1);
        Loaded l(t);
        EXPECT_EQ(l.Get<VqEditText>(1, kCharEditText), nullptr) << keep;
        EXPECT_NE(l.movie.dictionary.GetChar(2), nullptr) << keep;
    }
    SwfTags t;
    t.Tag(37, Bytes(whole.begin(), whole.end() - 1), true);
    Loaded l(t);
    auto* edit = l.Get<VqEditText>(1, kCharEditText);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(std::string(edit->initialText.CStr()), "text");
}

// A zero byte normally closes the records of a DefineText. When it is missing, the end of the tag
// serves instead, provided that the glyph entries are whole; BadTextsFailTheirTag has the case
// where they are not.
TEST(Text, ATextWithoutItsEndByteEndsAtItsTag) {
    SwfText text;
    SwfTextRecord r;
    r.fontId = 1;
    r.glyphs = {{3, 9}};
    text.records = {r};
    Bytes body = DefineTextBody(text, false);
    body.pop_back();  // the end byte
    SwfTags t;
    t.Tag(11, body);
    t.DefineRectShape(2, 0, 0, 10, 10, 1, 1, 1);
    Loaded l(t);
    ASSERT_NE(l.Text(1), nullptr);
    EXPECT_EQ(l.Text(1)->glyphs.Count(), 1);
    EXPECT_NE(l.movie.dictionary.GetChar(2), nullptr);
}

// ---- the outside corpus ----

#define CORPUS_OR_SKIP(var, sub)                                                   \
    std::string var = CorpusDir(sub);                                              \
    if (var.empty()) GTEST_SKIP() << "../shared/corpus/" sub " is not present"

namespace {

// Each directory read this way describes one tag or a pair of views of it: value.json holds what
// the independent parser made of the tag, and input.bytes the tag with its own header, which is
// why the tests add it with Raw.
Json Value(const std::string& dir) { return Json::ParseFile(dir + "/value.json"); }
Bytes Tag(const std::string& dir) { return ReadFileBytes(dir + "/input.bytes"); }

// The glyph's edges, as the independent parser's records, in order; the
// normalised edges may run the other way.
void ExpectGlyph(const VqShape& glyph, const Json& records, const std::string& where) {
    // The records give moves as absolute positions and edges as deltas, while the shape stores
    // absolute end points. The running position x, y turns one into the other, starting from the
    // origin for each glyph.
    int64_t x = 0, y = 0;
    int32_t i = 0;
    for (const Json& r : records.Items()) {
        // A style change may move the position but adds no edge, so i stays where it is.
        if (r["type"].String() == "StyleChange") {
            if (r.Has("move_to")) x = r["move_to"]["x"].Int(), y = r["move_to"]["y"].Int();
            continue;
        }
        ASSERT_LT(i, glyph.edges.Count()) << where;
        const VqShapeEdge& e = glyph.edges[i++];
        int64_t x1 = x + r["delta"]["x"].Int(), y1 = y + r["delta"]["y"].Int();
        // Two sets of end points are equal whichever way the edge runs. An edge from (0, 0) to
        // (10, 0) matches one stored from (10, 0) to (0, 0).
        std::set<std::pair<int64_t, int64_t>> want{{x, y}, {x1, y1}}, got{{e.x0, e.y0}, {e.x1, e.y1}};
        EXPECT_EQ(got, want) << where << " edge " << i - 1;
        // The position follows the direction of the record, even where the stored edge is
        // reversed; otherwise the next delta would start from the wrong end.
        x = x1, y = y1;
    }
    // The check inside the loop finds missing edges, and this one finds surplus edges.
    EXPECT_EQ(i, glyph.edges.Count()) << where;
}

void ExpectStyleFlags(const VqFontInfo& info, const Json& v, const std::string& where) {
    EXPECT_EQ(Name(info), v["font_name"].String()) << where;
    EXPECT_EQ(info.bold != 0, v["is_bold"].Bool()) << where;
    EXPECT_EQ(info.italic != 0, v["is_italic"].Bool()) << where;
    EXPECT_EQ(info.ansi != 0, v["is_ansi"].Bool()) << where;
    EXPECT_EQ(info.smallText != 0, v["is_small"].Bool()) << where;
    EXPECT_EQ(info.shiftJis != 0, v["is_shift_jis"].Bool()) << where;
    // The sizes must agree before the loop, which indexes codeTable by the count taken from the
    // JSON.
    ASSERT_EQ(size_t(info.codeTable.Count()), v["code_units"].Size()) << where;
    for (size_t i = 0; i < v["code_units"].Size(); ++i)
        EXPECT_EQ(info.codeTable[int32_t(i)], v["code_units"][i].Int()) << where << " code " << i;
}

}  // namespace

TEST(FontCorpus, FontTagsMatchTheIndependentParser) {
    CORPUS_OR_SKIP(dir, "tags/define-font");
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        Bytes tag = Tag(entry.path().string());
        // The first two bytes of a tag, low byte first, hold the code in their upper ten bits and
        // a short length in the lower six, so the shift leaves the code.
        const int code = (tag[0] | tag[1] << 8) >> 6;
        Json v = Value(entry.path().string());
        std::string where = entry.path().filename().string();
        SwfTags t;
        t.Raw(tag);
        Loaded l(t);
        VqFont* font = l.Font(uint16_t(v["id"].Int()));
        ASSERT_NE(font, nullptr) << where;
        // The first check ties the em size to the tag code, 20480 for DefineFont3 and 1024
        // otherwise; the next one compares it with the parser's value.
        EXPECT_EQ(code == 75 ? 20480 : 1024, font->emSquare) << where;
        EXPECT_EQ(font->emSquare, v["em_square_size"].Int()) << where;
        // A font whose JSON has no glyph list must load with zero glyphs.
        const size_t glyphCount = v.Has("glyphs") ? v["glyphs"].Size() : 0;
        ASSERT_EQ(size_t(font->glyphs.Count()), glyphCount) << where;
        for (size_t g = 0; g < glyphCount; ++g)
            ExpectGlyph(*font->glyphs[int32_t(g)], v["glyphs"][g]["records"], where + " glyph " + std::to_string(g));
        ASSERT_NE(font->info, nullptr) << where;
        ExpectStyleFlags(*font->info, v, where);
        ++checked;
    }
    // A loop over an empty directory would pass without checking anything. Adding a tag to this
    // directory means raising the number.
    EXPECT_EQ(checked, 3);
}

TEST(FontCorpus, GlyphFontWithItsInfo) {
    CORPUS_OR_SKIP(fontDir, "tags/define-glyph-font/comic-sans-ms");
    CORPUS_OR_SKIP(infoDir, "tags/define-font-info/dfi1-comic-sans-ms");
    Json font = Value(fontDir), info = Value(infoDir);
    SwfTags t;
    // The font goes in first, because the info tag looks up its font by id while it is being read.
    t.Raw(Tag(fontDir)).Raw(Tag(infoDir));
    Loaded l(t);
    EXPECT_EQ(l.reader.WalkEnd(), VqWalkEnd::EndTag);
    EXPECT_EQ(l.reader.DroppedTagCount(), 0u);
    VqFont* f = l.Font(uint16_t(font["id"].Int()));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(size_t(f->glyphs.Count()), font["glyphs"].Size());
    for (size_t g = 0; g < font["glyphs"].Size(); ++g)
        ExpectGlyph(*f->glyphs[int32_t(g)], font["glyphs"][g]["records"], "glyph " + std::to_string(g));
    // The two tags come from separate directories, and the info can reach this font only if their
    // ids agree.
    EXPECT_EQ(info["font_id"].Int(), font["id"].Int());
    ASSERT_NE(f->info, nullptr);
    ExpectStyleFlags(*f->info, info, "info");
}

TEST(TextCorpus, TextTagsMatchTheIndependentParser) {
    CORPUS_OR_SKIP(dir, "tags/define-text");
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        Json v = Value(entry.path().string());
        std::string where = entry.path().filename().string();
        SwfTags t;
        t.Raw(Tag(entry.path().string()));
        Loaded l(t);
        VqText* text = l.Text(uint16_t(v["id"].Int()));
        ASSERT_NE(text, nullptr) << where;
        EXPECT_EQ(text->bounds.xMin, v["bounds"]["x_min"].Int()) << where;
        EXPECT_EQ(text->bounds.xMax, v["bounds"]["x_max"].Int()) << where;
        EXPECT_EQ(text->bounds.yMin, v["bounds"]["y_min"].Int()) << where;
        EXPECT_EQ(text->bounds.yMax, v["bounds"]["y_max"].Int()) << where;
        // The JSON gives the scale as a 16.16 fixed-point integer, in which 65536 stands for 1.0.
        EXPECT_FLOAT_EQ(text->matrix.scaleX, float(v["matrix"]["scale_x"].Int()) / 65536) << where;
        const Json& records = v["records"];
        ASSERT_EQ(size_t(text->styles.Count()), records.Size()) << where;
        // Runs on across the records and is not reset, because the glyph entries of a text lie in
        // one array in file order.
        int32_t glyph = 0;
        for (size_t k = 0; k < records.Size(); ++k) {
            const Json& want = records[k];
            const VqTextRecord1& got = text->styles[int32_t(k)];
            EXPECT_EQ(got.fontId, want["font_id"].Int()) << where;
            EXPECT_EQ(got.textHeight, want["font_size"].Int()) << where;
            EXPECT_EQ(got.xOffset, want["offset_x"].Int()) << where;
            EXPECT_EQ(got.yOffset, want["offset_y"].Int()) << where;
            EXPECT_EQ(got.color.red, want["color"]["r"].Int()) << where;
            EXPECT_EQ(got.color.green, want["color"]["g"].Int()) << where;
            EXPECT_EQ(got.color.blue, want["color"]["b"].Int()) << where;
            EXPECT_EQ(got.color.alpha, want["color"]["a"].Int()) << where;
            // The next line follows firstRun alone, so it covers the whole record only when that
            // record has exactly one run.
            ASSERT_EQ(got.runCount, 1) << where;
            const VqTextRecord0& run = text->runs[got.firstRun];
            ASSERT_EQ(size_t(run.glyphCount), want["entries"].Size()) << where;
            for (const Json& e : want["entries"].Items()) {
                EXPECT_EQ(text->glyphs[glyph].glyphIndex, e["index"].Int()) << where << " glyph " << glyph;
                EXPECT_EQ(text->glyphs[glyph].advance, e["advance"].Int()) << where << " glyph " << glyph;
                ++glyph;
            }
        }
        // Entries left over after the last record would show here.
        EXPECT_EQ(glyph, text->glyphs.Count()) << where;
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

TEST(FontCorpus, FontMoviesLoadWithoutAFailingTag) {
    CORPUS_OR_SKIP(dir, "flash-mx-tags");
    for (const char* name : {"DefineFont-MX.swf", "DefineFont2-CS6.swf", "DefineText2-MX.swf",
                             "DefineMorphShape-MX.swf", "DefineEditText-MX.swf", "DefineFont3-CS6.swf",
                             "DefineFont3-DeviceText.swf"}) {
        // These are complete movies, so they go straight to the reader and not through Loaded,
        // which wraps loose tags in a new file.
        Bytes file = ReadFileBytes(dir + "/" + name);
        ASSERT_FALSE(file.empty()) << name;
        VqLoadedMovie movie;
        VqSwfReader reader;
        MemoryStream stream(file);
        EXPECT_TRUE(reader.LoadMovie(stream, movie)) << name;
        EXPECT_EQ(reader.WalkEnd(), VqWalkEnd::EndTag) << name << " stopped at tag " << reader.StopTagCode();
        // Reaching the End tag is not enough by itself, since the walk goes on past a dropped tag;
        // the count has to be zero too.
        EXPECT_EQ(reader.DroppedTagCount(), 0u) << name << " stopped at tag " << reader.StopTagCode();
        int fonts = 0;
        for (int32_t id = 0; id < movie.dictionary.SlotCount(); ++id) {
            const VqChar* c = movie.dictionary.GetChar(uint32_t(id));
            if (c && c->kind == kCharFont) ++fonts;
        }
        // The movies named after texts and morph shapes are not required to hold a font.
        if (std::string(name).find("Font") != std::string::npos) {
            EXPECT_GT(fonts, 0) << name;
        }
    }
}

// The tags that add to a DefineFont3 font and to a text: alignment zones
// glyph by glyph, the font's full name and copyright, and the text's
// smoothing settings, as the independent parser reads them.
TEST(FontCorpus, AlignZonesNameAndSmoothingSettings) {
    CORPUS_OR_SKIP(fontDir, "tags/define-font/df3-hello-world");
    CORPUS_OR_SKIP(zonesDir, "tags/define-font-align-zones/hello-world-zones");
    CORPUS_OR_SKIP(nameDir, "tags/define-font-name/times-new-roman");
    CORPUS_OR_SKIP(textDir, "tags/define-text/text1-hello-world");
    CORPUS_OR_SKIP(csmDir, "tags/csm-text-settings/hello-world-csm-settings");
    SwfTags t;
    // The order matters: zones and name refer to the font by id, and the smoothing settings to the
    // text, so each target stands before the tag that adds to it.
    t.Raw(Tag(fontDir)).Raw(Tag(zonesDir)).Raw(Tag(nameDir)).Raw(Tag(textDir)).Raw(Tag(csmDir));
    Loaded l(t);
    EXPECT_EQ(l.reader.DroppedTagCount(), 0u);
    Json zones = Value(zonesDir), name = Value(nameDir), csm = Value(csmDir);
    VqFont* font = l.Font(uint16_t(zones["font_id"].Int()));
    ASSERT_NE(font, nullptr);
    // Checks the word in the JSON first, so that the number 1 on the next line is known to be
    // compared with "Medium". The renderer and the fitting are handled in the same way below.
    EXPECT_EQ(zones["csm_table_hint"].String(), "Medium");
    EXPECT_EQ(font->csmTableHint, 1);
    ASSERT_EQ(size_t(font->zones.Count()), zones["zones"].Size());
    for (size_t g = 0; g < zones["zones"].Size(); ++g) {
        const Json& want = zones["zones"][g];
        const VqFontZone& got = font->zones[int32_t(g)];
        const std::string where = "zone " + std::to_string(g);
        // Entry 0 of data is the x axis and entry 1 the y axis. A bare literal 0 can also convert
        // to a null pointer, and the cast makes it plainly an index.
        EXPECT_FLOAT_EQ(got.xOrigin, float(want["data"][size_t(0)]["origin"].Number())) << where;
        EXPECT_FLOAT_EQ(got.xSize, float(want["data"][size_t(0)]["size"].Number())) << where;
        EXPECT_FLOAT_EQ(got.yOrigin, float(want["data"][size_t(1)]["origin"].Number())) << where;
        EXPECT_FLOAT_EQ(got.ySize, float(want["data"][size_t(1)]["size"].Number())) << where;
        // Bit 0 of the mask says that the zone applies in x, bit 1 that it applies in y.
        EXPECT_EQ((got.mask & 1) != 0, want["has_x"].Bool()) << where;
        EXPECT_EQ((got.mask & 2) != 0, want["has_y"].Bool()) << where;
    }
    EXPECT_EQ(std::string(font->fullName.CStr()), name["name"].String());
    EXPECT_EQ(std::string(font->copyright.CStr()), name["copyright"].String());
    VqText* text = l.Text(uint16_t(csm["text_id"].Int()));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->csm.set);
    EXPECT_EQ(csm["renderer"].String(), "Advanced");
    EXPECT_EQ(text->csm.useFlashType, 1);
    EXPECT_EQ(csm["fitting"].String(), "SubPixel");
    EXPECT_EQ(text->csm.gridFit, 2);
    EXPECT_FLOAT_EQ(text->csm.thickness, float(csm["thickness"].Number()));
    EXPECT_FLOAT_EQ(text->csm.sharpness, float(csm["sharpness"].Number()));
}

// A DefineEditText of a real movie, field by field.
TEST(EditTextCorpus, DynamicTextMatchesTheIndependentParser) {
    CORPUS_OR_SKIP(dir, "tags/define-dynamic-text/start");
    Json v = Value(dir);
    SwfTags t;
    t.Raw(Tag(dir));
    Loaded l(t);
    EXPECT_EQ(l.reader.DroppedTagCount(), 0u);
    auto* edit = l.Get<VqEditText>(uint16_t(v["id"].Int()), kCharEditText);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->bounds.xMin, v["bounds"]["x_min"].Int());
    EXPECT_EQ(edit->bounds.xMax, v["bounds"]["x_max"].Int());
    EXPECT_EQ(edit->bounds.yMin, v["bounds"]["y_min"].Int());
    EXPECT_EQ(edit->bounds.yMax, v["bounds"]["y_max"].Int());
    // Pairs the JSON's names with the reader's flag bits; the loop below compares them one by one
    // and prints the name of a pair that differs.
    const std::pair<const char*, uint16_t> flags[] = {
        {"word_wrap", kEditWordWrap}, {"multiline", kEditMultiline}, {"password", kEditPassword},
        {"readonly", kEditReadOnly},  {"auto_size", kEditAutoSize},  {"no_select", kEditNoSelect},
        {"border", kEditBorder},      {"was_static", kEditWasStatic}, {"html", kEditHtml},
        {"use_glyph_font", kEditUseOutlines}};
    for (const auto& [key, flag] : flags) EXPECT_EQ(edit->Has(flag), v[key].Bool()) << key;
    EXPECT_EQ(edit->fontId, v["font_id"].Int());
    EXPECT_EQ(edit->fontHeight, v["font_size"].Int());
    EXPECT_EQ(edit->color.red, v["color"]["r"].Int());
    EXPECT_EQ(edit->color.green, v["color"]["g"].Int());
    EXPECT_EQ(edit->color.blue, v["color"]["b"].Int());
    EXPECT_EQ(edit->color.alpha, v["color"]["a"].Int());
    // Checks that the tag really is centred, so that kAlignCenter is the right constant to compare
    // with.
    EXPECT_EQ(v["align"].String(), "Center");
    EXPECT_EQ(edit->align, kAlignCenter);
    EXPECT_EQ(edit->leftMargin, v["margin_left"].Int());
    EXPECT_EQ(edit->rightMargin, v["margin_right"].Int());
    EXPECT_EQ(edit->indent, v["indent"].Int());
    EXPECT_EQ(edit->leading, v["leading"].Int());
    EXPECT_EQ(std::string(edit->initialText.CStr()), v["text"].String());
    // This field has no length limit, so the bit that announces one must be clear.
    EXPECT_FALSE(edit->Has(kEditHasMaxLength));
}
