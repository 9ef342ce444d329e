// Static text drawn glyph by glyph, and morph entries drawn with their
// current shape, through a drawer that records its shape calls.
#include <gtest/gtest.h>

#include <vector>

#include "render/draw.h"
#include "swf/dictionary.h"
#include "swf/font.h"
#include "swf/load_target.h"
#include "swf/morph.h"
#include "swf/reader.h"
#include "swf/text.h"
#include "tests/support/font_writer.h"
#include "tests/support/memory_stream.h"

namespace {

// A snapshot taken at the moment of the call. Glyph shapes belong to the font and are recoloured
// in place before drawing, so reading the colour later through the shape pointer could show a
// different one.
struct GlyphCall {
    VqMatrix matrix;
    const VqShape* shape;
    VqColor color;  // the glyph fill's colour when it was drawn
    bool hadCxform;
    bool drawingText;
};

class RecordingDraw : public VqDraw {
public:
    // The huge clip keeps culling out of the way; a test that wants culling narrows it itself.
    RecordingDraw() : VqDraw(nullptr) { clipXMin = -1e9f, clipYMin = -1e9f, clipXMax = 1e9f, clipYMax = 1e9f; }
    void RenderFrame(VqGLSurface*, int32_t, int32_t, bool) override {}
    void DrawDisplayList(const VqDrawList&, const VqMatrix&, const VqCxform*) override {}
    bool DrawShape(const VqMatrix& m, const VqCxform* c, const VqShape& shape) override {
        // A shape without fill styles is recorded with a default colour instead of reading past an
        // empty list.
        const VqColor color = shape.fillStyles.Count() ? shape.fillStyles[0]->styles[0].color : VqColor{};
        calls.push_back({m, &shape, color, c != nullptr, drawingText});
        // The count is compared after the push, so the failing call is itself recorded. At least
        // one call exists by then, so the default of -1 never matches.
        return int32_t(calls.size()) != failAt;
    }
    std::vector<GlyphCall> calls;
    int32_t failAt = -1;  // the call with this 1-based number fails
};

// A movie with two fonts (ids 1 and 2, glyphs of sizes 100, 200 and 300)
// and one text (id 9) under test, loaded into a dictionary.
struct TextMovie {
    VqLoadedMovie movie;
    VqSwfReader reader;
    // Writes a small SWF file in memory and loads it through the real reader, so the text is
    // resolved as in a movie. Tag 10 is DefineFont; the text goes out as DefineText (11) or, with
    // alpha, as DefineText2 (33). Shape 3 is there so that a text record can name a character that
    // is not a font.
    explicit TextMovie(const SwfText& text, bool withAlpha = false) {
        SwfTags t;
        t.Tag(10, DefineFontBody(1, {SquareGlyph(100), SquareGlyph(200), SquareGlyph(300)}));
        t.Tag(10, DefineFontBody(2, {SquareGlyph(100), SquareGlyph(200), SquareGlyph(300)}));
        t.DefineRectShape(3, 0, 0, 10, 10, 1, 1, 1);
        t.Tag(withAlpha ? 33 : 11, DefineTextBody(text, withAlpha));
        t.ShowFrame().End();
        Bytes file = BuildSwf(SwfHeader{}, t);
        MemoryStream stream(file);
        EXPECT_TRUE(reader.LoadMovie(stream, movie));
    }
    // The cast is unchecked and relies on each test giving its text the id 9.
    const VqText& Text() const { return *static_cast<const VqText*>(movie.dictionary.GetChar(9)); }
    // Returns the font's own glyph object, so that tests can compare addresses with the shapes
    // drawn.
    const VqShape* Glyph(uint16_t font, uint32_t i) const {
        return static_cast<const VqFont*>(movie.dictionary.GetChar(font))->Glyph(i);
    }
};

VqMatrix Scaled(float s, float tx, float ty) {
    VqMatrix m;
    m.scaleX = m.scaleY = s;
    m.translateX = tx, m.translateY = ty;
    return m;
}

// Scales are compared almost bit for bit, while translations get a fixed tolerance because they
// add up several rounded products.
void ExpectMatrix(const VqMatrix& m, float scale, float tx, float ty, const std::string& where) {
    EXPECT_FLOAT_EQ(m.scaleX, scale) << where;
    EXPECT_FLOAT_EQ(m.scaleY, scale) << where;
    EXPECT_FLOAT_EQ(m.rotateSkew0, 0) << where;
    EXPECT_FLOAT_EQ(m.rotateSkew1, 0) << where;
    EXPECT_NEAR(m.translateX, tx, 1e-3) << where;
    EXPECT_NEAR(m.translateY, ty, 1e-3) << where;
}

}  // namespace

// Glyph scale is the record's height over 1024, so 512 draws at one half. The pen starts at x =
// 100 and each advance moves it unscaled: 100, 400, 650, 1650, 1700, 1760. The skipped glyphs, the
// missing font's and index 7, still advance it.
TEST(DrawText, PenFontsScaleColourAndAdvances) {
    SwfText text;
    text.id = 9;
    text.tx = 1000, text.ty = 2000;  // TextMatrix
    SwfTextRecord a;
    a.fontId = 1, a.height = 512, a.hasColor = true, a.r = 255;
    a.hasX = true, a.x = 100, a.hasY = true, a.y = 400;
    a.glyphs = {{0, 300}, {2, 250}};
    SwfTextRecord missing;  // a font id that names a shape: nothing drawn, yet colour and pen move
    missing.fontId = 3, missing.height = 2048, missing.hasColor = true, missing.b = 255;
    missing.glyphs = {{1, 1000}};
    SwfTextRecord b;
    // Sets neither colour nor position, so it inherits blue from the record before it and stays on
    // y = 400 from the first one.
    b.fontId = 2, b.height = 1024;
    b.glyphs = {{1, 50}, {7, 60}, {0, 0}};  // index 7 is past the font
    text.records = {a, missing, b};
    TextMovie movie(text);
    RecordingDraw draw;
    draw.dictionary = &movie.movie.dictionary;
    const VqMatrix entry = Scaled(0.05f, 10, 20);  // twips to pixels, moved
    ASSERT_TRUE(draw.DrawText(entry, nullptr, movie.Text()));
    ASSERT_EQ(draw.calls.size(), 4u);
    // The flag is up during each glyph call, as the loop below checks, and has to be down again on
    // return.
    EXPECT_FALSE(draw.drawingText);
    // x: 100, 400 (after 300), then 650 and 1650 past the missing font's glyph.
    const struct {
        uint16_t font;
        uint32_t glyph;
        float scale, x, y;
        uint8_t red, blue;
    } want[] = {
        {1, 0, 0.5f, 100, 400, 255, 0},
        {1, 2, 0.5f, 400, 400, 255, 0},
        {2, 1, 1.0f, 1650, 400, 0, 255},
        {2, 0, 1.0f, 1760, 400, 0, 255},
    };
    for (size_t i = 0; i < 4; ++i) {
        const GlyphCall& c = draw.calls[i];
        std::string where = "glyph call " + std::to_string(i);
        EXPECT_EQ(c.shape, movie.Glyph(want[i].font, want[i].glyph)) << where;
        // For the first glyph this asks for x = 10 + 0.05 * (1000 + 100) = 65 and y = 20 + 0.05 *
        // (2000 + 400) = 140: the pen is added to the text's own offset before the entry's matrix
        // scales both.
        ExpectMatrix(c.matrix, 0.05f * want[i].scale, 10 + 0.05f * (1000 + want[i].x),
                     20 + 0.05f * (2000 + want[i].y), where);
        EXPECT_EQ(c.color.red, want[i].red) << where;
        EXPECT_EQ(c.color.blue, want[i].blue) << where;
        EXPECT_EQ(c.color.alpha, 255) << where;
        EXPECT_FALSE(c.hadCxform) << where;
        EXPECT_TRUE(c.drawingText) << where;
    }
}

TEST(DrawText, ColourGoesThroughTheColourTransformAndKeepsItsAlpha) {
    SwfText text;
    text.id = 9;
    SwfTextRecord a;
    a.fontId = 1, a.height = 1024, a.hasColor = true, a.r = 100, a.g = 50, a.a = 0x80;
    a.glyphs = {{0, 0}};
    text.records = {a};
    // The second argument selects the tag whose colours carry alpha; DefineText stores RGB alone,
    // and the 0x80 would be lost.
    TextMovie movie(text, true);
    RecordingDraw draw;
    draw.dictionary = &movie.movie.dictionary;
    VqCxform cx;
    cx.multRed = 128, cx.addGreen = 10;
    ASSERT_TRUE(draw.DrawText(VqMatrix(), &cx, movie.Text()));
    ASSERT_EQ(draw.calls.size(), 1u);
    // Red is 100 * 128 / 256 = 50 and green 50 + 10 = 60. The transform is used up on the fill
    // colour, which is why the glyph is then drawn with none.
    EXPECT_EQ(draw.calls[0].color.red, 50);
    EXPECT_EQ(draw.calls[0].color.green, 60);
    EXPECT_EQ(draw.calls[0].color.alpha, 0x80);
    EXPECT_FALSE(draw.calls[0].hadCxform);  // the glyph itself is drawn without one
}

TEST(DrawText, AFailingGlyphEndsTheText) {
    SwfText text;
    text.id = 9;
    SwfTextRecord a;
    a.fontId = 1, a.height = 1024;
    a.glyphs = {{0, 10}, {1, 10}, {2, 10}};
    SwfTextRecord b;
    b.glyphs = {{0, 10}};
    text.records = {a, b};
    TextMovie movie(text);
    RecordingDraw draw;
    draw.dictionary = &movie.movie.dictionary;
    // The second glyph is refused, so neither the third one nor the next record may be reached.
    draw.failAt = 2;
    EXPECT_FALSE(draw.DrawText(VqMatrix(), nullptr, movie.Text()));
    EXPECT_EQ(draw.calls.size(), 2u);
    // The flag has to be lowered on the failing path too, or later shapes would still be taken for
    // text.
    EXPECT_FALSE(draw.drawingText);
}

TEST(DrawText, TextEntriesAreCulledByTheirBoundsUnderTheRotatedMatrix) {
    SwfText text;
    text.id = 9;
    text.xMin = 0, text.xMax = 1000, text.yMin = 0, text.yMax = 200;
    SwfTextRecord a;
    a.fontId = 1, a.height = 1024;
    a.glyphs = {{0, 10}};
    text.records = {a};
    TextMovie movie(text);
    RecordingDraw draw;
    draw.dictionary = &movie.movie.dictionary;
    draw.clipXMin = 0, draw.clipYMin = 0, draw.clipXMax = 100, draw.clipYMax = 100;
    VqDrawEntry entry;
    entry.character = &movie.Text();
    // A quarter turn puts the text at x from -200 to 0: it touches the clip's
    // left edge, which counts as inside.
    entry.matrix.scaleX = entry.matrix.scaleY = 0;
    // With these skews x' = -y and y' = x, so the bounds of 1000 by 200 become x from -200 to 0
    // and y from 0 to 1000. Bounds taken without the rotation would give the wrong answer in the
    // second half of the test.
    entry.matrix.rotateSkew0 = 1, entry.matrix.rotateSkew1 = -1;
    EXPECT_TRUE(draw.DrawObject(entry, VqMatrix(), nullptr));
    ASSERT_EQ(draw.calls.size(), 1u);
    EXPECT_FLOAT_EQ(draw.calls[0].matrix.rotateSkew0, 1);
    EXPECT_FLOAT_EQ(draw.calls[0].matrix.rotateSkew1, -1);
    entry.matrix.translateX = -1;  // now wholly left of the clip
    EXPECT_TRUE(draw.DrawObject(entry, VqMatrix(), nullptr));
    // Still the one call from before: the culled entry reports success and draws nothing.
    EXPECT_EQ(draw.calls.size(), 1u);
}

TEST(DrawText, WithoutADictionaryNothingIsDrawn) {
    SwfText text;
    text.id = 9;
    SwfTextRecord a;
    a.fontId = 1, a.height = 1024;
    a.glyphs = {{0, 10}};
    text.records = {a};
    TextMovie movie(text);
    // The dictionary is left unset on purpose. Fonts then cannot be looked up, and the text counts
    // as drawn rather than failed.
    RecordingDraw draw;
    EXPECT_TRUE(draw.DrawText(VqMatrix(), nullptr, movie.Text()));
    EXPECT_TRUE(draw.calls.empty());
}
