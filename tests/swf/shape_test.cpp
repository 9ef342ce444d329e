// Shapes read from DefineShape tags, the glyph and morph entry points, the
// shapes of the outside corpus, and hostile shape bodies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "tests/support/fixtures.h"
#include "tests/support/json.h"
#include "tests/support/memory_stream.h"
#include "tests/support/shape_writer.h"

namespace fs = std::filesystem;

namespace {

// The outcome of one load. The reader is kept beside the movie so that tests can ask how the tag
// walk ended and which tags it dropped.
struct Loaded {
    VqLoadedMovie movie;
    VqSwfReader reader;
    bool ok = false;
    VqShape* Shape(uint16_t id) {
        VqChar* c = movie.dictionary.GetChar(id);
        // The dictionary holds other kinds of character too, so the kind is checked before the
        // cast. A missing id and a character that is not a shape both give null.
        return c && c->kind == kCharShape ? static_cast<VqShape*>(c) : nullptr;
    }
};

// Fills a Loaded that the caller owns. The file bytes and the stream die when this returns, so the
// shapes tests look at afterwards cannot depend on them.
void Load(Loaded& l, const SwfTags& tags, uint8_t version = 6) {
    SwfHeader h;
    h.version = version;
    Bytes file = BuildSwf(h, tags);
    MemoryStream stream(file);
    l.ok = l.reader.LoadMovie(stream, l.movie);
}

// The first shape of a movie holding only it.
struct OneShape : Loaded {
    OneShape(const SwfShape& s, int shapeVersion, bool postScript = false) {
        SwfTags t;
        // Tag 25 is PathsArePostScript; it goes ahead of the shape so that the reader has met it
        // by the time the shape is parsed.
        if (postScript) t.Tag(25);
        AddDefineShape(t, 1, shapeVersion, 0, 2000, 0, 2000, s);
        t.ShowFrame().End();
        Load(*this, t);
    }
    // Null when the shape's tag was dropped, which is why tests assert Shape(1) before using the
    // arrow.
    VqShape* operator->() { return Shape(1); }
};

// Collects the linked list of edges, which is not the same as the edges array: the array keeps
// each edge as read, while normalisation can unlink some from the list.
std::vector<VqShapeEdge*> Live(const VqShape& s) {
    std::vector<VqShapeEdge*> out;
    for (VqShapeEdge* e = s.EdgeHead(); e; e = e->next) out.push_back(e);
    return out;
}

SwfShape Square(int32_t x, int32_t y, int32_t size, int fill0, int fill1) {
    SwfShape s;
    // Runs from the top left corner right, down, left and up, clockwise on a screen whose y grows
    // downwards. Edges 0 to 3 are therefore top, right, bottom and left, and the inside lies on
    // the fill1 side. The -1 leaves the line style out of the record.
    s.Change({true, x, y, fill0, fill1, -1}).Line(size, 0).Line(0, size).Line(-size, 0).Line(0, -size);
    return s;
}

TEST(Shape, BoundsStylesAndEdgesOfASimpleShape) {
    SwfShape s = Square(100, 200, 300, 0, 1);
    s.fills = {SwfFill::Solid(10, 20, 30)};
    s.lines = {SwfLine{40, 1, 2, 3, 255}};
    SwfTags t;
    AddDefineShape(t, 7, 1, -20, 400, 10, 500, s);
    t.ShowFrame().End();
    Loaded l;
    Load(l, t);
    ASSERT_TRUE(l.ok);
    VqShape* shape = l.Shape(7);
    ASSERT_NE(shape, nullptr);
    // The bounds are taken from the tag and not computed: the square itself starts at x 100 and y
    // 200.
    EXPECT_EQ(shape->bounds.xMin, -20);
    EXPECT_EQ(shape->bounds.xMax, 400);
    EXPECT_EQ(shape->bounds.yMin, 10);
    EXPECT_EQ(shape->bounds.yMax, 500);
    ASSERT_EQ(shape->fillStyles.Count(), 1);
    ASSERT_EQ(shape->lineStyles.Count(), 1);
    EXPECT_EQ(shape->fillStyles[0]->styles[0].color.green, 20);
    EXPECT_EQ(shape->lineStyles[0]->styles[0].width, 40);
    EXPECT_EQ(shape->lineStyles[0]->styles[0].color.blue, 3);
    ASSERT_EQ(shape->edges.Count(), 4);
    EXPECT_EQ(shape->EdgeCount(), 4);
    const VqShapeEdge& right = shape->edges[1];
    // The top edge ends at 100 + 300 = 400, where the right side starts and runs from y 200 to
    // 500.
    EXPECT_EQ(right.x0, 400);
    EXPECT_EQ(right.y0, 200);
    EXPECT_EQ(right.x1, 400);
    EXPECT_EQ(right.y1, 500);
    // Edges point into the shape's style arrays instead of holding copies, so style addresses can
    // be compared directly.
    EXPECT_EQ(right.fill1, &shape->fillStyles[0]->styles[0]);
    EXPECT_EQ(right.fill0, nullptr);
    // A line style is defined, but no record selects it.
    EXPECT_EQ(right.line, nullptr);
}

TEST(Shape, OnlyTheAllZeroStyleChangeAtTheOriginStartsAGroup) {
    struct Case {
        SwfStyleChange change;
        bool startsGroup;
    } cases[] = {
        {{true, 0, 0, 0, 0, 0}, true},
        {{true, 20, 0, 0, 0, 0}, false},   // non-zero move
        {{true, 0, 0, 0, 1, 0}, false},    // a fill still set
        {{false, 0, 0, 0, 0, 0}, false},   // no move-to in the record
    };
    for (const Case& c : cases) {
        SwfShape s = Square(100, 100, 200, 0, 1);
        s.fills = {SwfFill::Solid(1, 1, 1)};
        // The change under test sits between two squares. Styles and a second move follow it, so a
        // group start has to be remembered across further style records until the next edge
        // arrives. Setting fill 1 again also keeps the second square visible in every case.
        s.Change(c.change).Styles(0, 1).Change({true, 1000, 1000}).Line(100, 0).Line(0, 100).Line(-100, 0).Line(0, -100);
        OneShape shape(s, 2);
        ASSERT_TRUE(shape.Shape(1));
        ASSERT_EQ(shape->edges.Count(), 8);
        // The shape's first edge starts a group whatever the change says; edge 4 is the first side
        // of the second square.
        EXPECT_EQ(shape->edges[0].groupStart, 1);
        EXPECT_EQ(shape->edges[4].groupStart, c.startsGroup ? 1 : 0)
            << c.change.move << " " << c.change.x << " " << c.change.fill1;
    }
}

TEST(Shape, FillStyleKinds) {
    std::vector<SwfFill::Stop> ten;
    // A gradient keeps eight stops. Records past the eighth overwrite the last slot, so slot 6
    // holds 6 * 20 = 120 and slot 7 ends up with the tenth record's 9 * 20 = 180.
    for (int j = 0; j < 10; ++j) ten.push_back({uint8_t(j * 20), uint8_t(j), 0, 0, uint8_t(j == 9 ? 128 : 255)});
    SwfShape s;
    s.fills = {SwfFill::Gradient(0x10, ten, 30, 40), SwfFill::BareType(0x30), SwfFill::Solid(1, 2, 3, 4),
               SwfFill::Bitmap(0x41, 9, -50, 60), SwfFill::Gradient(0x12, {{0, 1, 1, 1, 255}, {255, 2, 2, 2, 255}})};
    s.Change({true, 0, 100, 1, 0}).Line(100, 0).Line(0, 100);
    // Shape version 3 stores colours with alpha, which the translucent stop and the solid fill's
    // alpha of 4 both need.
    OneShape shape(s, 3);
    ASSERT_TRUE(shape.Shape(1));
    const VqFillStyle* f = shape->fillStyles[0]->styles;
    ASSERT_EQ(shape->fillStyles[0]->count, 5);
    EXPECT_EQ(f[0].type, kFillLinearGradient);
    EXPECT_EQ(f[0].gradient.count, 8);
    EXPECT_EQ(f[0].gradient.ratios[6], 120);
    EXPECT_EQ(f[0].gradient.ratios[7], 180);  // the tenth record's
    EXPECT_EQ(f[0].gradient.colors[7].red, 9);
    // The one translucent stop, alpha 128 in the last slot, is enough to clear the flag.
    EXPECT_EQ(f[0].gradient.opaque, 0);
    EXPECT_FLOAT_EQ(f[0].matrix.translateX, 30);
    EXPECT_FLOAT_EQ(f[0].matrix.translateY, 40);
    // An unknown type is opaque black, and the next style follows its type byte.
    EXPECT_EQ(f[1].type, kFillSolid);
    EXPECT_EQ(f[1].color.red, 0);
    EXPECT_EQ(f[1].color.alpha, 255);
    EXPECT_EQ(f[2].color.blue, 3);
    EXPECT_EQ(f[2].color.alpha, 4);
    EXPECT_EQ(f[3].type, kFillClippedBitmap);
    EXPECT_EQ(f[3].bitmapId, 9);
    EXPECT_FLOAT_EQ(f[3].matrix.translateX, -50);
    EXPECT_EQ(f[4].type, kFillRadialGradient);
    EXPECT_EQ(f[4].gradient.count, 2);
    EXPECT_EQ(f[4].gradient.opaque, 1);
    EXPECT_EQ(f[4].gradient.colors[1].green, 2);
}

// DefineShape4: LINESTYLE2's caps, joins, miter limit, flags and strokes
// painted by a fill, and a focal radial gradient with SWF 8's modes.
TEST(Shape, DefineShape4LineStylesAndFocalGradients) {
    SwfLine plain(40, 10, 20, 30, 128);
    // The numbers are the stored codes: cap 1 is none, cap 2 is square and join 1 is bevel.
    plain.startCap = 1, plain.endCap = 2, plain.join = 1, plain.noHScale = true, plain.noClose = true;
    SwfLine miter(0, 1, 2, 3);
    // The miter limit is 8.8 fixed point: 0x0280 is 640, and 640 / 256 = 2.5.
    miter.join = 2, miter.miterLimit = 0x0280, miter.noVScale = true, miter.pixelHinting = true;
    SwfLine filled(60);
    // This line style carries a whole fill style in place of a colour.
    filled.hasFill = true;
    filled.fill = {SwfFill::Gradient(0x10, {{0, 200, 0, 0, 255}, {255, 0, 0, 200, 255}})};
    SwfFill focal = SwfFill::Gradient(0x13, {{0, 1, 2, 3, 255}, {255, 4, 5, 6, 255}});
    focal.focal = -0x0180;  // -1.5, held to -1
    focal.gradientModes = 0x80 | 0x10;  // repeat, linear RGB
    SwfShape s;
    s.fills = {focal, SwfFill::Solid(9, 9, 9)};
    s.lines = {plain, miter, filled};
    // Each edge selects its own line style. The -1 arguments leave both fills as they were, so
    // edge 2 must end up pointing at the third line style.
    s.Change({true, 0, 0, 1, 0, 1}).Line(100, 0).Styles(-1, -1, 2).Line(0, 100).Styles(-1, -1, 3).Line(-100, 0);
    Loaded l;
    SwfTags t;
    AddDefineShape(t, 1, 4, 0, 2000, 0, 2000, s);
    t.ShowFrame().End();
    SwfHeader h;
    // DefineShape4 belongs to SWF 8, while Load would write version 6 by default.
    h.version = 8;
    const Bytes file = BuildSwf(h, t);
    MemoryStream stream(file);
    ASSERT_TRUE(l.reader.LoadMovie(stream, l.movie));
    // Checked first, because a dropped shape tag does not make LoadMovie fail.
    EXPECT_EQ(l.reader.DroppedTagCount(), 0u);
    const VqShape* shape = l.Shape(1);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->lineStyles[0]->count, 3);
    const VqLineStyle* lines = shape->lineStyles[0]->styles;
    EXPECT_EQ(lines[0].width, 40);
    EXPECT_EQ(lines[0].color.alpha, 128);
    EXPECT_EQ(lines[0].startCap, kCapNone);
    EXPECT_EQ(lines[0].endCap, kCapSquare);
    EXPECT_EQ(lines[0].join, kJoinBevel);
    EXPECT_TRUE(lines[0].noHScale && lines[0].noClose && !lines[0].noVScale);
    EXPECT_EQ(lines[0].fill, nullptr);
    // A width of zero is kept as read and not raised to a minimum.
    EXPECT_EQ(lines[1].width, 0);
    EXPECT_EQ(lines[1].join, kJoinMiter);
    EXPECT_FLOAT_EQ(lines[1].miterLimit, 2.5f);
    EXPECT_TRUE(lines[1].noVScale && lines[1].pixelHinting);
    EXPECT_EQ(lines[1].color.blue, 3) << "the colour follows the miter limit";
    ASSERT_NE(lines[2].fill, nullptr);
    EXPECT_EQ(lines[2].fill->type, kFillLinearGradient);
    EXPECT_NE(lines[2].fill->gradient.texture, nullptr) << "a stroke's gradient gets its texture";
    EXPECT_EQ(lines[2].color.red, 200) << "a stroke drawn in colour only takes the first stop";
    const VqFillStyle& f = shape->fillStyles[0]->styles[0];
    EXPECT_EQ(f.type, kFillRadialGradient);
    EXPECT_FLOAT_EQ(f.gradient.focal, -1.0f);
    EXPECT_EQ(f.gradient.spread, kSpreadRepeat);
    EXPECT_EQ(f.gradient.linearRgb, 1);
    EXPECT_EQ(f.gradient.count, 2);
    EXPECT_EQ(shape->fillStyles[0]->styles[1].color.red, 9) << "the next style follows the focal point";
    EXPECT_EQ(shape->edges[2].line, &lines[2]);
}

TEST(Shape, StyleIndicesOutOfRangeGiveNoStyle) {
    SwfShape s;
    s.fills = {SwfFill::Solid(1, 1, 1), SwfFill::Solid(2, 2, 2)};
    s.lines = {SwfLine{}};
    s.Change({true, 0, 0, 3, 2, 2}).Line(100, 0).Styles(0, 1, 1).Line(0, 100);
    OneShape shape(s, 2);
    ASSERT_TRUE(shape.Shape(1));
    // The path is open, so the fill-side fix-up may turn an edge's sides:
    // what matters is which styles each edge names.
    const VqShapeEdge& a = shape->edges[0];
    const VqShapeEdge& b = shape->edges[1];
    VqFillStyle* second = &shape->fillStyles[0]->styles[1];
    EXPECT_TRUE((a.fill0 == nullptr && a.fill1 == second) || (a.fill1 == nullptr && a.fill0 == second))
        << "3 > count 2 gives no style, 2 the second";
    EXPECT_EQ(a.line, nullptr);
    EXPECT_TRUE(b.fill0 == nullptr || b.fill1 == nullptr) << "index 0 gives no style";
    EXPECT_EQ(b.line, &shape->lineStyles[0]->styles[0]);
}

TEST(Shape, NewStylesAreReadInEveryShapeVersion) {
    for (int version : {1, 2, 3}) {
        SwfShape s = Square(0, 0, 100, 0, 1);
        s.fills = {SwfFill::Solid(1, 1, 1)};
        // New styles are appended as a second pair of arrays and do not replace the first, since
        // the earlier edges still point there. Indices in later records count within the new pair:
        // fill 2 is now the style with red 8.
        s.NewStyles({SwfFill::Solid(7, 7, 7), SwfFill::Solid(8, 8, 8)}, {SwfLine{60, 0, 0, 0, 255}});
        s.Change({true, 500, 500, 0, 2, 1}).Line(100, 0).Line(0, 100).Line(-100, 0).Line(0, -100);
        OneShape shape(s, version);
        ASSERT_TRUE(shape.Shape(1)) << version;
        ASSERT_EQ(shape->fillStyles.Count(), 2);
        ASSERT_EQ(shape->lineStyles.Count(), 2);
        // The first side of the second square, after the four edges of the first.
        const VqShapeEdge& e = shape->edges[4];
        EXPECT_EQ(e.fill1, &shape->fillStyles[1]->styles[1]);
        EXPECT_EQ(e.fill1->color.red, 8);
        EXPECT_EQ(e.line->width, 60);
    }
}

TEST(Shape, CurvesKeepTheirControlPoint) {
    SwfShape s;
    s.fills = {SwfFill::Solid(1, 1, 1)};
    // The control point is relative to the start and the end point relative to the control: (0, 0)
    // gives control (100, -50), then end (100 + 100, -50 + 50) = (200, 0). The line back closes
    // the path.
    s.Change({true, 0, 0, 0, 1}).Curve(100, -50, 100, 50).Line(-200, 0);
    OneShape shape(s, 1);
    ASSERT_TRUE(shape.Shape(1));
    const VqShapeEdge& c = shape->edges[0];
    EXPECT_EQ(c.straight, 0);
    EXPECT_EQ(c.cx, 100);
    EXPECT_EQ(c.cy, -50);
    EXPECT_EQ(c.x1, 200);
    EXPECT_EQ(c.y1, 0);
}

// The same wrongly sided square in a movie with and without PathsArePostScript.
// Producers do not all store the fills on the sides the sweep expects (ffmpeg
// draws its rectangles clockwise with fill style 0), so every shape's sides
// are made consistent, with or without PathsArePostScript, in sprites too.
TEST(Shape, FillSidesAreFixedInEveryMovie) {
    SwfShape s = Square(0, 0, 400, 1, 0);  // clockwise with the fill on the outside
    s.fills = {SwfFill::Solid(1, 1, 1)};
    // Checks by position on the screen and not by the direction of travel, since the fix-up may
    // turn an edge round. fill0 is what lies to the right of a vertical edge and fill1 what lies
    // to the left, so the side at x 0 needs the style in fill0 and the one at x 400 in fill1.
    auto expectInside = [](VqShape& shape) {
        VqFillStyle* inside = shape.fillStyles[0]->styles;
        int vertical = 0;
        for (VqShapeEdge* e : Live(shape)) {
            // Horizontal edges have no left or right side to compare.
            if (e->x0 != e->x1) continue;
            // Inside the square is right of the left edge and left of the right one.
            bool left = e->x0 == 0;
            EXPECT_EQ(left ? e->fill0 : e->fill1, inside);
            EXPECT_EQ(left ? e->fill1 : e->fill0, nullptr);
            ++vertical;
        }
        // Without this count the loop would also pass on a shape whose vertical edges had all been
        // dropped.
        EXPECT_EQ(vertical, 2);
    };
    for (bool postScript : {false, true}) {
        OneShape shape(s, 1, postScript);
        ASSERT_TRUE(shape.Shape(1));
        expectInside(*shape.Shape(1));
    }
    SwfTags inner;
    AddDefineShape(inner, 2, 1, 0, 400, 0, 400, s);
    inner.ShowFrame().End();
    SwfTags outer;
    // The shape tag is nested in the sprite's own tags, yet its character is found under id 2 in
    // the movie's dictionary.
    outer.DefineSprite(3, 1, inner).ShowFrame().End();
    Loaded l;
    Load(l, outer);
    ASSERT_TRUE(l.Shape(2));
    expectInside(*l.Shape(2));
}

TEST(ShapeEntryPoints, GlyphHasOneBlackFillAndIsNormalised) {
    SwfShape s;
    // A triangle with a zero-length edge in the middle. It closes at the origin, and line style -1
    // means that no line index is written.
    s.Change({true, 0, 0, 1, -1}).Line(100, 0).Line(0, 0).Line(0, 100).Line(-100, -100);
    // The arguments are the bit widths of the fill and line indices. A glyph body has no style
    // arrays of its own, so the records start right after these widths.
    Bytes body = s.Records(1, 0);
    VqSwfReader r;
    ASSERT_TRUE(r.SetBody(body.data(), uint32_t(body.size())));
    VqShape glyph(0);
    // The second argument is the position in the body where the records must end, here the whole
    // of it.
    ASSERT_TRUE(VqReadGlyphShape(r, uint32_t(body.size()), glyph));
    ASSERT_EQ(glyph.fillStyles.Count(), 1);
    EXPECT_EQ(glyph.lineStyles.Count(), 0);
    const VqFillStyle& black = glyph.fillStyles[0]->styles[0];
    EXPECT_EQ(black.color.red, 0);
    EXPECT_EQ(black.color.alpha, 255);
    // The array still holds all four edges as read; only the linked list is shortened.
    EXPECT_EQ(glyph.edges.Count(), 4);
    EXPECT_EQ(glyph.EdgeCount(), 3);  // the zero-length edge is gone
    for (VqShapeEdge* e : Live(glyph)) EXPECT_TRUE(e->fill0 == &black || e->fill1 == &black);
}

TEST(ShapeEntryPoints, MorphEdgesUseTheSuppliedStylesAndAreNotNormalised) {
    SwfShape s;
    // A zero-length line and a curve whose control point lies on its chord are both things
    // normalisation would remove or simplify. The x steps 100 + 0 + 20 - 120 return to 0, so the
    // path is closed.
    s.Change({true, 0, 0, 2, 0, 1}).Line(100, 0).Line(0, 0).Curve(10, 0, 10, 0).Line(-120, 0);
    Bytes body = s.Records(2, 1);
    VqSwfReader r;
    ASSERT_TRUE(r.SetBody(body.data(), uint32_t(body.size())));
    VqShape start(0);
    auto* fills = new VqFillStyleArray;
    auto* lines = new VqLineStyleArray;
    ASSERT_TRUE(fills->Allocate(2) && lines->Allocate(1));
    ASSERT_TRUE(start.fillStyles.Add(fills) && start.lineStyles.Add(lines));
    ASSERT_TRUE(VqReadMorphEdges(r, uint32_t(body.size()), start));
    EXPECT_EQ(start.fillStyles.Count(), 1);
    ASSERT_EQ(start.EdgeCount(), 4);  // linked as read: nothing dropped or straightened
    EXPECT_EQ(start.edges[2].straight, 0);
    EXPECT_EQ(start.edges[0].fill0, &fills->styles[1]);
    EXPECT_EQ(start.edges[0].line, &lines->styles[0]);
    EXPECT_EQ(start.edges[0].reversed, 0);
}

TEST(Shape, FixtureMoviesReadEveryShapeTag) {
    int shapes = 0;
    for (const Bytes& file : FixtureMovies()) {
        Loaded l;
        MemoryStream stream(file);
        ASSERT_TRUE(l.reader.LoadMovie(stream, l.movie));
        EXPECT_EQ(l.reader.WalkEnd(), VqWalkEnd::EndTag);
        EXPECT_EQ(l.reader.DroppedTagCount(), 0u);
        // The comparison adds 1 for each id that names a shape, so ids used for something else or
        // not at all count as 0.
        for (uint16_t id = 1; id <= 3; ++id) shapes += l.Shape(id) != nullptr;
    }
    // A floor on the total, so that fixtures whose shapes went missing cannot pass unnoticed.
    EXPECT_GE(shapes, 6);
}

// ---- hostile bodies ----

TEST(ShapeHostile, BadBodiesFailTheirTagAndKeepEarlierCharacters) {
    struct Case {
        const char* what;
        Bytes body;  // after the shape id
    };
    // Writes the bounds that each body starts with, then lets the case write its own style counts
    // and records. A count byte of 0xFF announces a 16-bit count, so the first two cases claim
    // 65535 styles with only a few bytes behind them.
    auto rectAndStyles = [](std::function<void(SwfBits&)> rest) {
        SwfBits s;
        s.Rect(0, 100, 0, 100);
        rest(s);
        return s.Data();
    };
    Case cases[] = {
        {"0xFFFF fill styles in a short tag", rectAndStyles([](SwfBits& s) { s.U8(0xFF); s.U16(0xFFFF); s.U8(0); })},
        {"0xFFFF line styles in a short tag",
         rectAndStyles([](SwfBits& s) { s.U8(0); s.U8(0xFF); s.U16(0xFFFF); s.U32(0); })},
        {"records cut off before the end record",
         rectAndStyles([](SwfBits& s) {
             s.U8(0);
             s.U8(0);
             // Both 4-bit index widths are zero, so no fill or line index can follow.
             s.UB(0, 8);
             // The edge width field stores the width less two: 15 stands for 17 bits. The bytes
             // stop before either delta.
             s.UB(1, 1), s.UB(1, 1), s.UB(15, 4), s.UB(1, 1);  // a straight edge with 17-bit deltas, cut
         })},
        {"a move of 31-bit coordinates cut short",
         rectAndStyles([](SwfBits& s) {
             s.U8(0);
             s.U8(0);
             s.UB(0, 8);
             // A style change holding only a move: type bit 0, flag 1, then a width of 31. The x
             // is there, but the 31 bits of y are not.
             s.UB(0, 1), s.UB(1, 5), s.UB(31, 5), s.SB(-1, 31);
         })},
    };
    for (const Case& c : cases) {
        SwfTags t;
        // Sound shapes stand on both sides of the broken tag. Shape 5 shows that what was already
        // loaded survives, and shape 6, a frame later, that the walk resumes at the right tag.
        t.DefineRectShape(5, 0, 0, 100, 100, 1, 2, 3);
        SwfBits s;
        s.U16(1);
        s.Append(c.body);
        t.Tag(22, s.Data(), true).ShowFrame();
        t.DefineRectShape(6, 0, 0, 100, 100, 1, 2, 3).ShowFrame().End();
        Loaded l;
        Load(l, t);
        // A bad shape costs only its own tag; the load as a whole still succeeds.
        EXPECT_TRUE(l.ok) << c.what;
        EXPECT_NE(l.Shape(5), nullptr) << c.what;
        EXPECT_EQ(l.Shape(1), nullptr) << c.what;
        EXPECT_EQ(l.reader.WalkEnd(), VqWalkEnd::EndTag) << c.what;
        EXPECT_EQ(l.reader.FirstDroppedTagCode(), 22) << c.what;
        EXPECT_NE(l.Shape(6), nullptr) << c.what << ": the walk goes on past it";
    }
}

TEST(ShapeHostile, ThirtyOneBitFieldsReadCleanly) {
    SwfBits s;
    s.U16(1);
    // 31 is the largest width the 5-bit size field can name.
    s.UB(31, 5);  // RECT with 31-bit fields
    for (int32_t v : {-(1 << 29), 1 << 29, -5, 1 << 30}) s.SB(v, 31);
    // One solid fill, then no line styles.
    s.U8(1), s.U8(0), s.Rgb(1, 2, 3), s.U8(0);
    s.UB(15, 4), s.UB(0, 4);  // 15-bit fill indices
    // Flags 0x03 give a move and a fill0 index. The move uses both ends of the signed 31-bit
    // range, and the index 1 is spread over 15 bits.
    s.UB(0, 1), s.UB(0x03, 5), s.UB(31, 5), s.SB(0x3FFFFFFF, 31), s.SB(-0x40000000, 31), s.UB(1, 15);
    // Four general lines, each moving by 65535 both ways, the most a signed 17-bit delta holds.
    for (int i = 0; i < 4; ++i) s.UB(1, 1), s.UB(1, 1), s.UB(15, 4), s.UB(1, 1), s.SB(65535, 17), s.SB(65535, 17);
    s.UB(0, 6);
    SwfTags t;
    t.Tag(2, s.Data(), true).ShowFrame().End();
    Loaded l;
    Load(l, t);
    ASSERT_NE(l.Shape(1), nullptr);
    EXPECT_EQ(l.Shape(1)->bounds.xMax, 1 << 29);
    EXPECT_EQ(l.Shape(1)->edges[0].x0, 0x3FFFFFFF);
    // Added up, the deltas leave the 31-bit range but still fit in 32 bits: 1073741823 + 262140 =
    // 1074003963.
    EXPECT_EQ(l.Shape(1)->edges[3].x1, int32_t(0x3FFFFFFF + 4 * 65535u));
}

TEST(ShapeHostile, MillionsOfZeroLengthEdgesAreDroppedInLinearTime) {
    constexpr int kEdges = 2'000'000;
    SwfBits s;
    s.U16(1);
    s.Rect(0, 100, 0, 100);
    s.U8(1), s.U8(0), s.Rgb(1, 2, 3), s.U8(0);
    s.UB(1, 4), s.UB(0, 4);
    // Flag 0x02 sets fill0 alone, through an index one bit wide, so the edges have a fill but no
    // move before them.
    s.UB(0, 1), s.UB(0x02, 5), s.UB(1, 1);
    // The shortest form of a line: straight, width code 0 for two bits, horizontal, delta 0. At 10
    // bits an edge, two million of them make about 2.5 MB of records.
    for (int i = 0; i < kEdges; ++i) s.UB(1, 1), s.UB(1, 1), s.UB(0, 4), s.UB(0, 1), s.UB(0, 1), s.SB(0, 2);
    s.UB(0, 6);
    SwfTags t;
    t.Tag(25).Tag(2, s.Data(), true).ShowFrame().End();
    // Timing starts after the records are written, but Load still builds the file inside the
    // measured span, so the limit is a generous one.
    auto begin = std::chrono::steady_clock::now();
    Loaded l;
    Load(l, t);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_NE(l.Shape(1), nullptr);
    // All the edges stay in the array, while the linked list ends up empty.
    EXPECT_EQ(l.Shape(1)->edges.Count(), kEdges);
    EXPECT_EQ(l.Shape(1)->EdgeCount(), 0);
    EXPECT_LT(seconds, 20.0);  // a quadratic pass would take hours
}

// ---- the outside corpus ----

#define CORPUS_OR_SKIP(var, sub)                                                   \
    std::string var = CorpusDir(sub);                                              \
    if (var.empty()) GTEST_SKIP() << "../shared/corpus/" sub " is not present"

// One raw tag with its header decoded. start and end are offsets into bytes, header included:
// start is the first byte of the body and end the one past its last.
struct TagBytes {
    Bytes bytes;
    uint16_t code = 0;
    uint32_t start = 0, end = 0;
};

// The first two bytes are a little-endian word with the code in the upper ten bits and the length
// in the lower six. Length 0x3F means that a 32-bit length follows, so the body starts at 6 and
// not at 2: bytes BF 00 make 191, which is code 2 in the long form. The caller must pass at least
// a complete header.
TagBytes ReadTagHeader(const Bytes& b) {
    TagBytes t;
    t.bytes = b;
    uint16_t v = uint16_t(b[0] | b[1] << 8);
    t.code = uint16_t(v >> 6);
    uint32_t length = v & 0x3F;
    t.start = 2;
    if (length == 0x3F) {
        // The top byte is made unsigned before its shift, which keeps a set high bit out of the
        // sign of an int.
        length = uint32_t(b[2] | b[3] << 8 | b[4] << 16 | uint32_t(b[5]) << 24);
        t.start = 6;
    }
    t.end = t.start + length;
    return t;
}

void ExpectColor(const VqColor& c, const Json& j, const std::string& where) {
    EXPECT_EQ(c.red, j["r"].Int()) << where;
    EXPECT_EQ(c.green, j["g"].Int()) << where;
    EXPECT_EQ(c.blue, j["b"].Int()) << where;
    // Alpha is compared only where the expected value has one, as colours without it have nothing
    // to compare.
    if (j.Has("a")) {
        EXPECT_EQ(c.alpha, j["a"].Int()) << where;
    }
}

// Accumulates the independent parser's records into points and compares
// them with the edges as parsed, before normalisation. morph selects the
// end shape's deltas of a morph record list.
void ExpectEdges(const VqShape& shape, const Json& records, bool morph, const std::string& where) {
    // The expected position is summed in 64 bits, so it cannot wrap along with the 32-bit edges it
    // checks.
    int64_t x = 0, y = 0;
    int32_t i = 0;
    const char* move = morph ? "morph_move_to" : "move_to";
    const char* delta = morph ? "morph_delta" : "delta";
    const char* control = morph ? "morph_control_delta" : "control_delta";
    for (const Json& r : records.Items()) {
        if (r["type"].String() == "StyleChange") {
            // A move is absolute and replaces the position, where the deltas below add to it. A
            // style change makes no edge, so i stays put.
            if (r.Has(move)) x = r[move]["x"].Int(), y = r[move]["y"].Int();
            continue;
        }
        // A failed assertion leaves only this helper, and the calling test carries on with its
        // next check.
        ASSERT_LT(i, shape.edges.Count()) << where;
        const VqShapeEdge& e = shape.edges[i++];
        std::string at = where + " edge " + std::to_string(i - 1);
        EXPECT_EQ(e.x0, x) << at;
        EXPECT_EQ(e.y0, y) << at;
        // A control delta is what marks a curve. Both it and the end delta are relative to the
        // edge's start, unlike the tag itself, where the end point is relative to the control
        // point.
        if (r.Has(control)) {
            EXPECT_EQ(e.straight, 0) << at;
            EXPECT_EQ(e.cx, x + r[control]["x"].Int()) << at;
            EXPECT_EQ(e.cy, y + r[control]["y"].Int()) << at;
        } else {
            EXPECT_EQ(e.straight, 1) << at;
        }
        x += r[delta]["x"].Int();
        y += r[delta]["y"].Int();
        EXPECT_EQ(e.x1, x) << at;
        EXPECT_EQ(e.y1, y) << at;
    }
    // Catches edges left over after the last record, which the loop would not notice.
    EXPECT_EQ(i, shape.edges.Count()) << where;
}

TEST(ShapeCorpus, DefineShapeTagsMatchTheIndependentParser) {
    CORPUS_OR_SKIP(dir, "tags/define-shape");
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        TagBytes tag = ReadTagHeader(ReadFileBytes((entry.path() / "input.bytes").string()));
        // The four codes are DefineShape, DefineShape2, DefineShape3 and DefineShape4.
        if (tag.code != 2 && tag.code != 22 && tag.code != 32 && tag.code != 83) continue;
        Json value = Json::ParseFile((entry.path() / "value.json").string());
        std::string where = entry.path().filename().string();
        VqSwfReader r;
        ASSERT_TRUE(r.SetBody(tag.bytes.data(), uint32_t(tag.bytes.size())));
        // The tag is read by hand and not through LoadMovie, so the id, the bounds and the
        // DefineShape4 extras must be taken in file order before the shape body is parsed.
        r.SetPosition(tag.start);
        VqShape shape(r.ReadU16());
        r.ReadRect(shape.bounds);
        EXPECT_EQ(shape.id, value["id"].Int());
        EXPECT_EQ(shape.bounds.xMin, value["bounds"]["x_min"].Int());
        EXPECT_EQ(shape.bounds.yMax, value["bounds"]["y_max"].Int());
        const bool four = tag.code == 83;
        if (four) {
            r.ReadRect(shape.edgeBounds);
            EXPECT_EQ(shape.edgeBounds.yMin, value["edge_bounds"]["y_min"].Int()) << where;
            EXPECT_EQ(shape.edgeBounds.yMax, value["edge_bounds"]["y_max"].Int()) << where;
            const uint8_t flags = r.ReadU8();
            EXPECT_EQ((flags & 1) != 0, value["has_scaling_strokes"].Bool()) << where;
            EXPECT_EQ((flags & 2) != 0, value["has_non_scaling_strokes"].Bool()) << where;
        }
        // The values are positional and must follow the order of the struct's fields. The second
        // is off only for the first DefineShape, and the third is on for the two versions whose
        // colours carry alpha.
        VqShapeBodyOptions o{true, tag.code != 2, tag.code == 32 || four, false, false};
        o.lineStyles2 = four;
        ASSERT_TRUE(VqReadShapeBody(r, tag.end, shape, o)) << where;
        const Json& lineValues = value["shape"]["initial_styles"]["line"];
        // Caps, joins and flags exist only in DefineShape4, so for the other tags this loop does
        // not run and only the number of line styles is compared.
        for (size_t k = 0; four && k < lineValues.Size(); ++k) {
            const VqLineStyle& l = shape.lineStyles[0]->styles[k];
            const Json& v = lineValues[k];
            EXPECT_EQ(l.width, v["width"].Int()) << where;
            // Indexing by the stored value also pins the numbering: 0 round, 1 none, 2 square, and
            // for joins 0 round, 1 bevel, 2 miter.
            const char* caps[] = {"Round", "None", "Square"};
            EXPECT_EQ(caps[l.startCap], v["start_cap"].String()) << where;
            EXPECT_EQ(caps[l.endCap], v["end_cap"].String()) << where;
            const char* joins[] = {"Round", "Bevel", "Miter"};
            EXPECT_EQ(joins[l.join], v["join"]["type"].String()) << where;
            EXPECT_EQ(l.noHScale != 0, v["no_h_scale"].Bool()) << where;
            EXPECT_EQ(l.noClose != 0, v["no_close"].Bool()) << where;
            if (v["fill"]["type"].String() == "Solid") ExpectColor(l.color, v["fill"]["color"], where);
        }
        const Json& fills = value["shape"]["initial_styles"]["fill"];
        ASSERT_EQ(size_t(shape.fillStyles[0]->count), fills.Size());
        for (size_t k = 0; k < fills.Size(); ++k) {
            // For fills of another type only their number is checked, by the assertion above.
            if (fills[k]["type"].String() == "Solid") {
                ExpectColor(shape.fillStyles[0]->styles[k].color, fills[k]["color"], where);
            }
        }
        EXPECT_EQ(size_t(shape.lineStyles[0]->count), value["shape"]["initial_styles"]["line"].Size());
        ExpectEdges(shape, value["shape"]["records"], false, where);
        // Fill indices of the records, left fill being fill0.
        int64_t left = 0, right = 0;
        int32_t i = 0;
        for (const Json& rec : value["shape"]["records"].Items()) {
            if (rec["type"].String() == "StyleChange") {
                if (rec.Has("left_fill")) left = rec["left_fill"].Int();
                if (rec.Has("right_fill")) right = rec["right_fill"].Int();
                continue;
            }
            const VqShapeEdge& e = shape.edges[i++];
            // Indices are looked up in the first style array, which holds as long as a sample's
            // records bring no new styles.
            EXPECT_EQ(e.fill0, shape.fillStyles[0]->At(uint32_t(left))) << where;
            EXPECT_EQ(e.fill1, shape.fillStyles[0]->At(uint32_t(right))) << where;
        }
        ++checked;
    }
    // An empty directory, or one with no matching tag code, must not count as a pass.
    EXPECT_GT(checked, 0);
}

// Skips the morph fill and line styles of the solid and gradient kinds the
// corpus holds, giving the counts.
void SkipMorphStyles(VqSwfReader& r, int32_t& fills, int32_t& lines) {
    fills = r.ReadU8();
    if (fills == 0xFF) fills = r.ReadU16();
    for (int32_t i = 0; i < fills; ++i) {
        uint8_t type = r.ReadU8();
        VqColor c;
        VqMatrix m;
        if (type == 0x00) {
            // Morph styles store each value twice, first for the start shape and then for the end
            // shape.
            r.ReadColor(c, true), r.ReadColor(c, true);
        } else if (type == 0x10 || type == 0x12) {
            r.ReadMatrix(m), r.ReadMatrix(m);
            uint8_t n = r.ReadU8();
            // A stop is a ratio and an RGBA colour for each shape, 10 bytes in all.
            for (int j = 0; j < n; ++j) r.ReadU8(), r.ReadColor(c, true), r.ReadU8(), r.ReadColor(c, true);
        } else {
            // Any other type is taken as a bitmap fill: the bitmap's id, then two matrices.
            r.ReadU16(), r.ReadMatrix(m), r.ReadMatrix(m);
        }
    }
    lines = r.ReadU8();
    if (lines == 0xFF) lines = r.ReadU16();
    // A morph line is two 16-bit widths and two RGBA colours, 4 + 8 = 12 bytes, so three lines
    // skip 36.
    r.Skip(uint32_t(lines) * 12);
}

TEST(ShapeCorpus, MorphStartAndEndEdgesMatchTheIndependentParser) {
    CORPUS_OR_SKIP(dir, "tags/define-morph-shape");
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        TagBytes tag = ReadTagHeader(ReadFileBytes((entry.path() / "input.bytes").string()));
        if (tag.code != 46) continue;  // DefineMorphShape2 is not read
        Json value = Json::ParseFile((entry.path() / "value.json").string());
        std::string where = entry.path().filename().string();
        VqSwfReader r;
        ASSERT_TRUE(r.SetBody(tag.bytes.data(), uint32_t(tag.bytes.size())));
        r.SetPosition(tag.start);
        r.ReadU16();
        VqShape start(0), end(0);
        r.ReadRect(start.bounds);
        r.ReadRect(end.bounds);
        uint32_t offset = r.ReadU32();
        // The offset counts from the byte after the offset field, so the position is taken once
        // that field has been read: with the field at 20 to 23 and an offset of 50, the end edges
        // start at 24 + 50 = 74.
        uint32_t endEdges = r.Position() + offset;
        int32_t fills = 0, lines = 0;
        SkipMorphStyles(r, fills, lines);
        // Both shapes get blank style arrays of the right sizes, because reading edges only needs
        // something for the indices to point at; the contents are not compared.
        for (VqShape* s : {&start, &end}) {
            auto* f = new VqFillStyleArray;
            auto* l = new VqLineStyleArray;
            ASSERT_TRUE(f->Allocate(fills) && l->Allocate(lines));
            ASSERT_TRUE(s->fillStyles.Add(f) && s->lineStyles.Add(l));
        }
        ASSERT_TRUE(VqReadMorphEdges(r, endEdges, start)) << where;
        // The start records must stop exactly at the offset the tag states, since the next call
        // goes on from the reader's current position.
        EXPECT_EQ(r.Position(), endEdges) << where;
        ASSERT_TRUE(VqReadMorphEdges(r, tag.end, end)) << where;
        // Equal counts show that no edge was unlinked, so the edges can be compared as parsed.
        EXPECT_EQ(start.EdgeCount(), start.edges.Count());
        // One record list describes both shapes, and the flag selects which set of deltas is
        // followed.
        ExpectEdges(start, value["shape"]["records"], false, where + " start");
        ExpectEdges(end, value["shape"]["records"], true, where + " end");
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(ShapeCorpus, MalformedShapeBodiesFailOnlyTheirTag) {
    CORPUS_OR_SKIP(dir, "tags/raw-body");
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        Bytes raw = ReadFileBytes((entry.path() / "input.bytes").string());
        TagBytes tag = ReadTagHeader(raw);
        if (tag.code != 2 && tag.code != 22 && tag.code != 32) continue;
        SwfTags t;
        // The sample is inserted whole, with its own header, after a sound shape that has to
        // survive it.
        t.DefineRectShape(5, 0, 0, 100, 100, 1, 2, 3).Raw(raw).ShowFrame().End();
        Loaded l;
        Load(l, t);
        EXPECT_TRUE(l.ok);
        EXPECT_NE(l.Shape(5), nullptr);
        // Exactly one drop: the broken tag must neither be accepted nor take the tags after it
        // along.
        EXPECT_EQ(l.reader.DroppedTagCount(), 1u) << entry.path();
        EXPECT_EQ(l.reader.FirstDroppedTagCode(), tag.code);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
