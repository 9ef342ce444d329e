// Text fields: their text read plain or as HTML, laid out in their box with
// fonts written here (box glyphs whose place shows where layout put them),
// and hostile texts.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "swf/dictionary.h"
#include "swf/font.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "swf/text.h"
#include "text/face.h"
#include "text/html_text.h"
#include "text/text_field.h"
#include "tests/support/font_writer.h"
#include "tests/support/memory_stream.h"

namespace {

// A glyph filling (0, -700) to (width, 0) of the 1024-unit em.
Bytes BoxGlyph(int32_t width) {
    SwfShape s;
    s.Change({true, 0, -700, -1, 1, -1}).Line(width, 0).Line(0, 700).Line(-width, 0).Line(0, -700);
    return GlyphRecords(s);
}

// A font of the codes "ABCDEFGHIJ*" and space, advances 500 (space 250),
// glyphs 400 wide (the star 300), ascent 900, descent 200: at a height of
// 1024 twips one em unit is one twip.
SwfFont2 BoxFont(uint16_t id, const std::string& name, uint8_t flags = 0) {
    SwfFont2 f;
    f.id = id, f.name = name, f.flags = uint8_t(flags | 0x04), f.layout = true;
    for (char c : std::string("ABCDEFGHIJ")) {
        f.glyphs.push_back(BoxGlyph(400));
        f.codes.push_back(uint16_t(c));
        f.advances.push_back(500);
    }
    f.glyphs.push_back(BoxGlyph(300)), f.codes.push_back('*'), f.advances.push_back(400);
    f.glyphs.push_back(GlyphRecords(SwfShape())), f.codes.push_back(' '), f.advances.push_back(250);
    f.glyphs.push_back(BoxGlyph(100)), f.codes.push_back(0x2022), f.advances.push_back(300);
    f.kerning = {{'A', 'J', -100}};
    return f;
}

// A movie of box fonts ("Box" regular as id 1, "Box" bold as id 2, "Wide"
// as id 3) and one field (id 9) of the given definition.
struct FieldMovie {
    VqLoadedMovie movie;
    VqSwfReader reader;
    explicit FieldMovie(const SwfEditText& edit) {
        SwfTags t;
        t.Tag(48, DefineFont2Body(BoxFont(1, "Box")));
        t.Tag(48, DefineFont2Body(BoxFont(2, "Box", 0x01)));
        t.Tag(48, DefineFont2Body(BoxFont(3, "Wide")));
        SwfEditText e = edit;
        e.id = 9;
        t.Tag(37, DefineEditTextBody(e));
        t.ShowFrame().End();
        Bytes file = BuildSwf(SwfHeader{}, t);
        MemoryStream stream(file);
        EXPECT_TRUE(reader.LoadMovie(stream, movie));
    }
    const VqEditText& Edit() const { return *static_cast<const VqEditText*>(movie.dictionary.GetChar(9)); }
    const VqFont* Font(uint16_t id) const { return static_cast<const VqFont*>(movie.dictionary.GetChar(id)); }
};

// A field of box font 1 at 1024 twips, so that em units are twips.
SwfEditText Field(uint16_t flags, const std::string& text, int32_t width = 20000) {
    SwfEditText e;
    e.flags = uint16_t(flags | 0x8000 | 0x0100);
    e.fontId = 1, e.height = 1024, e.xMax = width, e.yMax = 4000;
    e.text = text;
    return e;
}

// The x of every glyph placed on each line.
std::vector<std::vector<float>> LineXs(const VqTextField& field) {
    std::vector<std::vector<float>> out;
    const VqTextLayout& l = field.Layout();
    for (const VqLaidLine& line : l.lines) {
        out.emplace_back();
        for (int32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) out.back().push_back(l.glyphs[g].x);
    }
    return out;
}

}  // namespace

// Alignment in the width the margins leave, the indent of a paragraph's
// first line, and kerning between the codes of a pair.
TEST(TextLayout, AlignmentMarginsIndentAndKerning) {
    struct Case {
        const char* what;
        uint8_t align;
        uint16_t left, right, indent;
        std::string text;
        std::vector<std::vector<float>> xs;
    } cases[] = {
        // The gutter is 40 twips; "ABC" is 1500 wide in a box of 20000.
        {"left", 0, 0, 0, 0, "ABC", {{40, 540, 1040}}},
        {"left margin, indent on each paragraph's first line", 0, 300, 0, 200, "AB\nCD", {{540, 1040}, {540, 1040}}},
        {"right", 1, 0, 0, 0, "ABC", {{18460, 18960, 19460}}},
        {"right, with a right margin", 1, 0, 1000, 0, "ABC", {{17460, 17960, 18460}}},
        {"center", 2, 0, 0, 0, "ABC", {{9250, 9750, 10250}}},
        {"trailing spaces do not count", 1, 0, 0, 0, "AB  ", {{18960, 19460}}},
        {"the pair A J is kerned", 0, 0, 0, 0, "AJA", {{40, 440, 940}}},
        {"justify without a wrap is left", 3, 0, 0, 0, "AB C", {{40, 540, 1290}}},
    };
    for (const Case& c : cases) {
        SwfEditText e = Field(0x2000 | 0x0020, c.text);
        e.align = c.align, e.leftMargin = c.left, e.rightMargin = c.right, e.indent = c.indent;
        FieldMovie m(e);
        VqTextField field(m.Edit(), &m.movie.dictionary);
        ASSERT_TRUE(field.Init()) << c.what;
        EXPECT_EQ(LineXs(field), c.xs) << c.what;
    }
}

// Lines stack by ascent, descent and leading; glyphs sit on the baseline.
TEST(TextLayout, LinesStackByTheirMetricsAndLeading) {
    SwfEditText e = Field(0x2000 | 0x0020, "AB\n\nC");
    e.leading = 100;
    FieldMovie m(e);
    VqTextField field(m.Edit(), &m.movie.dictionary);
    ASSERT_TRUE(field.Init());
    const VqTextLayout& l = field.Layout();
    ASSERT_EQ(l.lines.Count(), 3);  // the empty paragraph is a line too
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(l.lines[i].top, 40 + 1200.0f * float(i)) << i;
        EXPECT_FLOAT_EQ(l.lines[i].baseline, 40 + 1200.0f * float(i) + 900) << i;
    }
    EXPECT_EQ(l.lines[1].glyphCount, 0);
    EXPECT_FLOAT_EQ(l.glyphs[2].y, 40 + 2400 + 900);
    EXPECT_FLOAT_EQ(l.textHeight, 3600);
    EXPECT_FLOAT_EQ(l.textWidth, 1000);
}

// Word wrap breaks after the last space that fits, or inside a word that
// fills a line by itself; without it a line runs on.
TEST(TextLayout, WordWrap) {
    struct Case {
        const char* what;
        bool wrap;
        int32_t width;
        std::string text;
        std::vector<int32_t> glyphsPerLine;
    } cases[] = {
        // 80 of gutters: 1580 leave room for three letters.
        {"words that fit", true, 1580, "AB CD", {2, 2}},
        {"a word longer than the line", true, 1580, "ABCDEFG", {3, 3, 1}},
        {"spaces at the break stay on the line", true, 1580, "AB    CD", {2, 2}},
        {"without word wrap", false, 1580, "AB CD EF", {6}},
        {"a line of one letter per line", true, 100, "ABC", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        FieldMovie m(Field(0x2000 | (c.wrap ? 0x4000 : 0), c.text, c.width));
        VqTextField field(m.Edit(), &m.movie.dictionary);
        ASSERT_TRUE(field.Init()) << c.what;
        std::vector<int32_t> counts;
        for (const VqLaidLine& line : field.Layout().lines) counts.push_back(line.glyphCount);
        EXPECT_EQ(counts, c.glyphsPerLine) << c.what;
    }
}

// A justified line that word wrap broke spreads the room it leaves over its
// spaces (not those at the break); the paragraph's last line does not.
TEST(TextLayout, JustifiedLinesSpreadOverTheirSpaces) {
    // 3080 of box leave 3000 of line: "AB C D" is 2500 wide with two spaces
    // inside, so each widens by 250 and D ends at the line's right edge;
    // "EF" ends the paragraph.
    SwfEditText e = Field(0x4000 | 0x2000 | 0x0020, "AB C D  EF", 3080);
    e.align = 3;
    FieldMovie m(e);
    VqTextField field(m.Edit(), &m.movie.dictionary);
    ASSERT_TRUE(field.Init());
    const std::vector<std::vector<float>> want = {{40, 540, 1290 + 250, 2040 + 500}, {40, 540}};
    EXPECT_EQ(LineXs(field), want);
}

// Auto size fits the box to the text: sideways by the alignment without
// word wrap, only downwards with it.
TEST(TextLayout, AutoSizeFitsTheBox) {
    struct Case {
        const char* what;
        uint16_t flags;
        uint8_t align;
        VqRect want;
    } cases[] = {
        {"left", 0x0040, 0, {0, 1080, 0, 1180}},
        {"right", 0x0040, 1, {18920, 20000, 0, 1180}},
        {"center", 0x0040, 2, {9460, 10540, 0, 1180}},
        {"word wrap grows down only", 0x0040 | 0x4000, 0, {0, 20000, 0, 1180}},
        {"no auto size", 0, 0, {0, 20000, 0, 4000}},
    };
    for (const Case& c : cases) {
        SwfEditText e = Field(uint16_t(c.flags | 0x0020), "AB");
        e.align = c.align;
        FieldMovie m(e);
        VqTextField field(m.Edit(), &m.movie.dictionary);
        ASSERT_TRUE(field.Init()) << c.what;
        const VqRect& b = field.Bounds();
        EXPECT_EQ(b.xMin, c.want.xMin) << c.what;
        EXPECT_EQ(b.xMax, c.want.xMax) << c.what;
        EXPECT_EQ(b.yMin, c.want.yMin) << c.what;
        EXPECT_EQ(b.yMax, c.want.yMax) << c.what;
        // An auto-sized field's text starts at its gutter whatever the alignment.
        if (c.flags & 0x0040 && !(c.flags & 0x4000)) {
            EXPECT_FLOAT_EQ(field.Layout().glyphs[0].x, 40) << c.what;
        }
    }
}

// A password field shows one star per character; setting the text again
// lays it out again.
TEST(TextField, PasswordAndSettingTheText) {
    FieldMovie m(Field(0x1000, "ABC"));
    VqTextField field(m.Edit(), &m.movie.dictionary);
    ASSERT_TRUE(field.Init());
    const VqShape* star = m.Font(1)->Glyph(10);
    ASSERT_EQ(field.Layout().glyphs.Count(), 3);
    for (const VqPlacedGlyph& g : field.Layout().glyphs) EXPECT_EQ(g.shape, star);
    EXPECT_FLOAT_EQ(field.Layout().glyphs[2].x, 40 + 800);
    field.changed = false;
    ASSERT_TRUE(field.SetText("ABCDE", 5));
    EXPECT_TRUE(field.changed);
    EXPECT_EQ(std::string(field.Text().CStr()), "ABCDE");
    EXPECT_EQ(field.Layout().glyphs.Count(), 5);
    // The field's own text, or a part of it not ending in a NUL, set again.
    ASSERT_TRUE(field.SetText(field.Text().CStr(), 3));
    EXPECT_EQ(std::string(field.Text().CStr()), "ABC");
    EXPECT_FALSE(field.IsHtml());
}

// A field whose font id names nothing, or no font at all, lays its lines
// out and draws no glyphs.
TEST(TextField, AMissingFontDrawsNothing) {
    SwfEditText e = Field(0, "ABC");
    e.fontId = 77;
    FieldMovie m(e);
    VqTextField field(m.Edit(), &m.movie.dictionary);
    ASSERT_TRUE(field.Init());
    EXPECT_EQ(field.Layout().glyphs.Count(), 0);
    EXPECT_EQ(field.Layout().lines.Count(), 1);
}

// The border flag draws a white background inside a black border.
TEST(TextField, BorderAndBackgroundAreOneShape) {
    FieldMovie m(Field(0x0008, "A", 2000));
    VqTextField field(m.Edit(), &m.movie.dictionary);
    ASSERT_TRUE(field.Init());
    ASSERT_NE(field.Frame(), nullptr);
    EXPECT_EQ(field.Frame()->bounds.xMax, 2000);
    EXPECT_EQ(field.Frame()->bounds.yMax, 4000);
    FieldMovie plain(Field(0, "A", 2000));
    VqTextField none(plain.Edit(), &plain.movie.dictionary);
    ASSERT_TRUE(none.Init());
    EXPECT_EQ(none.Frame(), nullptr);
}

// The HTML subset: formats by tag, fonts by name and style, paragraphs,
// entities, links; unknown tags keep their text.
TEST(TextHtml, TagsSetTheirFormats) {
    SwfEditText e = Field(0x2000 | 0x0002, "");
    e.text = "<p align=\"right\">A<b>B</b><i>C</i><u>D</u></p>"
             "<p><font face='Wide' size='+2' color='#FF8000' letterSpacing='1.5'>E</font>&lt;&amp;&#65;&#x42;&nbsp;<x>F</x></p>"
             "<textformat leftmargin=\"10\" indent=\"5\" leading=\"3\"><li>G</li></textformat>H<br>I"
             "<a href=\"http://x.example/\">J</a>";
    FieldMovie m(e);
    VqTextField field(m.Edit(), &m.movie.dictionary);
    ASSERT_TRUE(field.Init());
    // Rebuild the styled text the field read, to look at it directly.
    struct Faces : VqFaceResolver {
        VqEmbeddedFace box, bold, wide;
        explicit Faces(const FieldMovie& m) : box(m.Font(1)), bold(m.Font(2)), wide(m.Font(3)) {}
        const VqFace* Resolve(const char* name, int32_t n, bool b, bool) override {
            const std::string s(name, size_t(n));
            return s == "Wide" ? &wide : s == "Box" ? (b ? &bold : &box) : nullptr;
        }
    } faces(m);
    VqTextFormat base;
    base.face = &faces.box;
    base.height = 1024;
    VqStyledText text;
    VqTArray<VqHtmlLink> links;
    ASSERT_TRUE(VqParseHtml(e.text.c_str(), int32_t(e.text.size()), base, "Box", &faces, text, &links));
    std::u32string codes(text.codes.begin(), text.codes.end());
    EXPECT_EQ(codes, U"ABCD\nE<&AB\u00a0F\nG\nH\nIJ");
    auto at = [&](char32_t c) { return text.FormatAt(int32_t(codes.find(c))); };
    EXPECT_EQ(at('A').align, 1);
    EXPECT_EQ(at('B').face, &faces.bold);
    EXPECT_EQ(at('C').italic, 1);
    EXPECT_EQ(at('C').face, &faces.box);
    EXPECT_EQ(at('D').underline, 1);
    EXPECT_EQ(at('E').face, &faces.wide);
    EXPECT_EQ(at('E').height, (51 + 2) * 20);  // 51.2 points cut to 51, plus 2
    EXPECT_EQ(at('E').color.red, 255);
    EXPECT_EQ(at('E').color.green, 128);
    EXPECT_EQ(at('E').letterSpacing, 30);
    EXPECT_EQ(at('F').align, 0);
    EXPECT_EQ(at('G').bullet, 1);
    EXPECT_EQ(at('G').leftMargin, 200);
    EXPECT_EQ(at('G').indent, 100);
    EXPECT_EQ(at('G').leading, 60);
    EXPECT_EQ(at('H').leftMargin, 0);
    ASSERT_EQ(links.Count(), 1);
    EXPECT_EQ(at('J').link, 0);
    EXPECT_EQ(e.text.substr(size_t(links[0].start), size_t(links[0].length)), "http://x.example/");
    // The field drew the same: the underline under D, a bullet before G.
    EXPECT_NE(field.Underlines(), nullptr);
    EXPECT_EQ(field.Layout().lines.Count(), 5);
}

// Hostile texts: a field of a million characters, HTML nested 100,000
// deep, tags that never close; each is laid out in bounded time.
TEST(TextFieldHostile, LongAndDeepTextsAreBounded) {
    const std::string million(1000000, 'A');
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<font color='#FF0000'><b>";
    deep += "AB";
    for (int i = 0; i < 100000; ++i) deep += "</b></font>";
    deep += "C<font";
    struct Case {
        const char* what;
        uint16_t flags;
        const std::string* text;
        int32_t glyphs;
    } cases[] = {
        {"a million characters on one line", 0, &million, 1000000},
        {"a million characters wrapped", 0x4000 | 0x2000, &million, 1000000},
        {"HTML nested 100,000 deep", 0x0002 | 0x2000, &deep, 3},
    };
    for (const Case& c : cases) {
        SwfEditText e = Field(c.flags, "", 2000);
        FieldMovie m(e);
        VqTextField field(m.Edit(), &m.movie.dictionary);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(c.flags & 0x0002 ? field.SetHtmlText(c.text->data(), int32_t(c.text->size()))
                                     : field.SetText(c.text->data(), int32_t(c.text->size())))
            << c.what;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0) << c.what;
        EXPECT_EQ(field.Layout().glyphs.Count(), c.glyphs) << c.what;
    }
}

// Fields share a budget of laid-out characters: one that would pass it
// shows nothing, and a field's characters come back when it goes.
TEST(TextFieldHostile, FieldsShareACharacterBudget) {
    FieldMovie m(Field(0, "ABCDEFGH"));
    VqTextBudget budget;
    budget.limit = 10;
    auto first = std::make_unique<VqTextField>(m.Edit(), &m.movie.dictionary, nullptr, &budget);
    ASSERT_TRUE(first->Init());
    EXPECT_EQ(first->Layout().glyphs.Count(), 8);
    EXPECT_EQ(budget.used, 8);
    VqTextField second(m.Edit(), &m.movie.dictionary, nullptr, &budget);
    ASSERT_TRUE(second.Init());
    EXPECT_EQ(second.Layout().glyphs.Count(), 0);
    ASSERT_TRUE(first->SetText("AB", 2));
    EXPECT_EQ(budget.used, 2);
    ASSERT_TRUE(second.SetText("ABCDEFGH", 8));
    EXPECT_EQ(second.Layout().glyphs.Count(), 8);
    first.reset();
    EXPECT_EQ(budget.used, 8);
}
