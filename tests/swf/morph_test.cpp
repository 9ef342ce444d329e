// Morph shapes: reading DefineMorphShape, SetRatio's interpolation and its
// shortcuts, hostile bodies and the corpus tags.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/gradient.h"
#include "swf/load_target.h"
#include "swf/morph.h"
#include "swf/reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/font_writer.h"
#include "tests/support/json.h"
#include "tests/support/memory_stream.h"

namespace fs = std::filesystem;

namespace {

// Builds a movie in memory from the given tags and loads it. The reader is kept beside the movie
// so that a test can ask afterwards which tags were dropped. Pointers got through Morph lead into
// this movie's dictionary, so they must not be used once the Loaded is gone.
struct Loaded {
    VqLoadedMovie movie;
    VqSwfReader reader;
    bool ok = false;

    // The tags come by value, so adding ShowFrame and End here leaves the caller's own list as it
    // was. A caller passes definitions only and must not end the movie itself.
    explicit Loaded(SwfTags tags) {
        tags.ShowFrame().End();
        Bytes file = BuildSwf(SwfHeader{}, tags);
        MemoryStream stream(file);
        ok = reader.LoadMovie(stream, movie);
    }
    VqGradTexList& Textures() { return movie.dictionary.GradientTextures(); }
    // An id that is absent and an id held by another kind of character both give null. The kind
    // test is also what makes the static_cast valid.
    VqMorph* Morph(uint16_t id) {
        VqChar* c = movie.dictionary.GetChar(id);
        return c && c->kind == kCharMorph ? static_cast<VqMorph*>(c) : nullptr;
    }
};

// A movie whose one definition is the given morph. The arrow operator looks up character 1 on each
// use and yields null when the tag failed to load, which is why the tests assert Morph(1) before
// they use it.
struct OneMorph : Loaded {
    // Static because it runs to make the base class's argument, before there is an object to call
    // it on.
    static SwfTags Tags(const SwfMorph& m) {
        SwfTags t;
        t.Tag(46, DefineMorphShapeBody(m), true);
        return t;
    }
    explicit OneMorph(const SwfMorph& m) : Loaded(Tags(m)) {}
    VqMorph* operator->() { return Morph(1); }
};

SwfMorphFill SolidMorph(SwfFill a, SwfFill b) { return {a, b}; }

// A square at (x, y) of side size, filled on its right with fill 1 and
// stroked with line 1 when there are lines.
SwfShape Square(int32_t x, int32_t y, int32_t size, int line = -1) {
    SwfShape s;
    // Offsets are relative and the last line returns to the starting corner. With x = y = 0 and
    // size 1000 the corners go (1000,0), (1000,1000), (0,1000), (0,0).
    s.Change({true, x, y, -1, 1, line}).Line(size, 0).Line(0, size).Line(-size, 0).Line(0, -size);
    return s;
}

// The same path as Square, in the same edge order, but with a bare move that selects no styles.
// That suits end edges, which take their styles from the start edges they are paired with.
SwfShape Moved(int32_t x, int32_t y, int32_t size) {
    SwfShape s;
    s.MoveTo(x, y).Line(size, 0).Line(0, size).Line(-size, 0).Line(0, -size);
    return s;
}

// Everything changes between the two ends: the fill goes from red to blue, the line from 20 wide
// and black to 100 wide and green, and the square is moved and resized. Only the horizontal offset
// and the size of the end are left to the test.
SwfMorph RedToBlueSquare(int32_t endX, int32_t endSize) {
    SwfMorph m;
    m.fills = {SolidMorph(SwfFill::Solid(255, 0, 0), SwfFill::Solid(0, 0, 255))};
    m.lines = {{SwfLine{20, 0, 0, 0, 255}, SwfLine{100, 0, 255, 0, 255}}};
    m.startEdges = Square(0, 0, 1000, 1);
    m.endEdges = Moved(endX, 0, endSize);
    return m;
}

// An edge as geometry and style indices, for comparing shapes whose
// style arrays differ.
struct Edge {
    int straight, x0, y0, x1, y1, cx, cy;
    // Positions in the style arrays counted from 0, with -1 where the edge has no such style.
    long fill0, fill1, line;
    bool operator==(const Edge&) const = default;
};

// Turns a style pointer into its position by dividing the byte distance from the array's start by
// the element size. Two shapes with equal styles still hold them at different addresses, so raw
// pointers could not be compared.
long Index(const void* style, const void* base, size_t size) {
    return style ? long((static_cast<const char*>(style) - static_cast<const char*>(base)) / long(size)) : -1;
}

// Follows the linked list from EdgeHead and not the edges array, so an edge that normalising
// unlinked does not show up although the array still holds it. Both first style arrays must exist,
// even when they are empty.
std::vector<Edge> LiveEdges(const VqShape& s) {
    std::vector<Edge> out;
    const VqFillStyle* fills = s.fillStyles[0]->styles;
    const VqLineStyle* lines = s.lineStyles[0]->styles;
    for (const VqShapeEdge* e = s.EdgeHead(); e; e = e->next)
        out.push_back({e->straight, e->x0, e->y0, e->x1, e->y1, e->cx, e->cy,
                       Index(e->fill0, fills, sizeof(VqFillStyle)), Index(e->fill1, fills, sizeof(VqFillStyle)),
                       Index(e->line, lines, sizeof(VqLineStyle))});
    return out;
}

// The source's edges copied into a fresh shape of the same style layout,
// then normalised on their own.
std::vector<Edge> Normalised(const VqShape& source) {
    VqShape copy(0);
    auto* fills = new VqFillStyleArray;
    auto* lines = new VqLineStyleArray;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return a vector.
    EXPECT_TRUE(fills->Allocate(source.fillStyles[0]->count) && lines->Allocate(source.lineStyles[0]->count));
    EXPECT_TRUE(copy.fillStyles.Add(fills) && copy.lineStyles.Add(lines));
    EXPECT_TRUE(copy.edges.SetCount(source.edges.Count()));
    for (int32_t i = 0; i < source.edges.Count(); ++i) {
        // The plain copy brings along pointers into the source's style arrays. Each non-null one
        // is rebased to the same position in the copy's arrays; otherwise LiveEdges would measure
        // it against the wrong base.
        VqShapeEdge& e = copy.edges[i] = source.edges[i];
        if (e.fill0) e.fill0 = fills->styles + (e.fill0 - source.fillStyles[0]->styles);
        if (e.fill1) e.fill1 = fills->styles + (e.fill1 - source.fillStyles[0]->styles);
        if (e.line) e.line = lines->styles + (e.line - source.lineStyles[0]->styles);
    }
    // The list has to be linked among the copy's own edges before PrepareEdges works on it. The
    // source is const and stays as it was loaded.
    copy.LinkEdges();
    EXPECT_TRUE(copy.PrepareEdges());
    return LiveEdges(copy);
}

// Returns the colour by value, so a test can keep it across a later SetRatio. Writing to the fill
// has to go through the style array itself.
VqColor CurrentFill(VqMorph& m, int i = 0) { return m.current.shape.fillStyles[0]->styles[i].color; }

}  // namespace

TEST(Morph, ReadsStylesEdgesAndDifferFlags) {
    OneMorph m(RedToBlueSquare(500, 2000));
    ASSERT_NE(m.Morph(1), nullptr);
    EXPECT_EQ(m->current.ratio, VqMorph::kNoRatio);
    EXPECT_EQ(m->fillsDiffer, 1);
    EXPECT_EQ(m->linesDiffer, 1);
    EXPECT_EQ(m->edgesDiffer, 1);
    EXPECT_EQ(m->start.edges.Count(), 4);
    EXPECT_EQ(m->end.edges.Count(), 4);
    EXPECT_EQ(m->current.shape.edges.Count(), 4);
    EXPECT_EQ(m->end.fillStyles[0]->styles[0].color.blue, 255);
    EXPECT_EQ(m->end.lineStyles[0]->styles[0].width, 100);
    // The end edges take the start edges' styles, in the end arrays.
    EXPECT_EQ(m->end.edges[0].fill1, &m->end.fillStyles[0]->styles[0]);
    EXPECT_EQ(m->end.edges[0].line, &m->end.lineStyles[0]->styles[0]);
    // Straight edges carry their midpoint as control point.
    EXPECT_EQ(m->start.edges[0].cx, 500);
    EXPECT_EQ(m->start.edges[0].cy, 0);
    // The end square starts at x = 500 and is 2000 wide, so edge 1 is its right side from (2500,0)
    // to (2500,2000), with the midpoint at (2500,1000).
    EXPECT_EQ(m->end.edges[1].cx, 2500);
    EXPECT_EQ(m->end.edges[1].cy, 1000);
}

TEST(Morph, EndsOfTheRangeAreTheNormalisedStartAndEnd) {
    SwfMorph definition = RedToBlueSquare(500, 2000);
    definition.startEdges.Line(0, 0);  // a zero-length edge that normalising drops
    // Both ends need the same number of edges, so the fifth start edge needs a partner. This one
    // has length and therefore survives normalising.
    definition.endEdges.Line(300, 300);
    OneMorph m(definition);
    ASSERT_NE(m.Morph(1), nullptr);
    ASSERT_TRUE(m->SetRatio(0, m.Textures()));
    EXPECT_EQ(LiveEdges(m->current.shape), Normalised(m->start));
    // Five edges were read, but EdgeCount gives the live ones: four here without the zero-length
    // edge, and five at the other end, where its partner is a real line. The live count can thus
    // change with the ratio.
    EXPECT_EQ(m->current.shape.EdgeCount(), 4);
    EXPECT_EQ(CurrentFill(*m.Morph(1)).red, 255);
    ASSERT_TRUE(m->SetRatio(65535, m.Textures()));
    EXPECT_EQ(LiveEdges(m->current.shape), Normalised(m->end));
    EXPECT_EQ(m->current.shape.EdgeCount(), 5);
    EXPECT_EQ(CurrentFill(*m.Morph(1)).blue, 255);
    EXPECT_EQ(m->current.shape.lineStyles[0]->styles[0].width, 100);
    EXPECT_EQ(m->current.shape.bounds.xMax, m->end.bounds.xMax);
    // And back: nothing of the end is left behind.
    ASSERT_TRUE(m->SetRatio(0, m.Textures()));
    // Going back has to bring the count from five to four again, so an edge dropped at one ratio
    // must not stay dropped or linked at the next.
    EXPECT_EQ(LiveEdges(m->current.shape), Normalised(m->start));
}

TEST(Morph, HalfwayInterpolatesEveryKindThatDiffers) {
    SwfMorph definition = RedToBlueSquare(1000, 3000);
    OneMorph m(definition);
    ASSERT_NE(m.Morph(1), nullptr);
    ASSERT_TRUE(m->SetRatio(32768, m.Textures()));
    const VqColor c = CurrentFill(*m.Morph(1));
    // Red runs from 255 to 0 and blue from 0 to 255. Both come to about 127.5 at this ratio, and
    // rounding to nearest could give 128.
    EXPECT_EQ(c.red, 127);  // each channel truncated
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 127);
    EXPECT_EQ(c.alpha, 255);
    const VqLineStyle& line = m->current.shape.lineStyles[0]->styles[0];
    // From 20 to 100, halfway is 20 + 80 / 2 = 60.
    EXPECT_EQ(line.width, 60);
    EXPECT_EQ(line.color.green, 127);
    // Square from (0,0) side 1000 to (1000,0) side 3000: halfway (500,0) side 2000.
    const VqShapeEdge& e = m->current.shape.edges[0];
    EXPECT_EQ(e.x0, 500);
    // The right end of the top edge goes from 1000 to 4000, which is 2500 halfway.
    EXPECT_EQ(e.x1, 2500);
    // The bounds follow the edge coordinates alone. The stroke, 60 wide at this ratio, does not
    // push them outwards.
    EXPECT_EQ(m->current.shape.bounds.xMin, 500);
    EXPECT_EQ(m->current.shape.bounds.xMax, 2500);
    EXPECT_EQ(m->current.shape.bounds.yMax, 2000);
    EXPECT_FALSE(m->current.empty);
}

TEST(Morph, StraightStartAgainstCurvedEndBecomesACurve) {
    SwfMorph definition;
    definition.fills = {SolidMorph(SwfFill::Solid(1, 2, 3), SwfFill::Solid(1, 2, 3))};
    definition.startEdges.Change({true, 0, 0, -1, 1}).Line(1000, 0).Line(-1000, 1000).Line(0, -1000);
    // The control point is at (500,-1000) and the curve ends at (1000,0), the same anchor as the
    // straight edge. The other two edges match, so only the kind of the first edge makes
    // edgesDiffer 1.
    definition.endEdges.MoveTo(0, 0).Curve(500, -1000, 500, 1000).Line(-1000, 1000).Line(0, -1000);
    OneMorph m(definition);
    ASSERT_NE(m.Morph(1), nullptr);
    EXPECT_EQ(m->edgesDiffer, 1);
    EXPECT_EQ(m->fillsDiffer, 0);
    ASSERT_TRUE(m->SetRatio(32768, m.Textures()));
    const VqShapeEdge& e = m->current.shape.edges[0];
    EXPECT_EQ(e.straight, 0);
    // From the straight edge's midpoint (500, 0) to the control point (500, -1000).
    EXPECT_EQ(e.cx, 500);
    EXPECT_EQ(e.cy, -500);
    EXPECT_EQ(e.x1, 1000);
    // The curve itself reaches only y = -250, half way to its control point, so the bounds are a
    // box around the curve and not its exact extent.
    EXPECT_EQ(m->current.shape.bounds.yMin, -500);  // the control point counts
}

TEST(Morph, TheSameRatioTwiceDoesNoWork) {
    OneMorph m(RedToBlueSquare(500, 2000));
    ASSERT_NE(m.Morph(1), nullptr);
    ASSERT_TRUE(m->SetRatio(1000, m.Textures()));
    // Marks that a rebuild would overwrite.
    m->current.shape.edges[0].x0 = 123456;
    // Green is 0 at both ends, so no interpolated ratio can yield 77 by itself.
    m->current.shape.fillStyles[0]->styles[0].color.green = 77;
    ASSERT_TRUE(m->SetRatio(1000, m.Textures()));
    EXPECT_EQ(m->current.shape.edges[0].x0, 123456);
    EXPECT_EQ(CurrentFill(*m.Morph(1)).green, 77);
    // One step further is a different ratio, so both marks must be gone. Edges and fills both
    // differ in this morph, so both are recomputed.
    ASSERT_TRUE(m->SetRatio(1001, m.Textures()));
    EXPECT_NE(m->current.shape.edges[0].x0, 123456);
    EXPECT_EQ(CurrentFill(*m.Morph(1)).green, 0);
}

TEST(Morph, OnlyWhatDiffersIsRecomputed) {
    // Same edges, different colours: the edges are left as they are.
    SwfMorph definition;
    definition.fills = {SolidMorph(SwfFill::Solid(255, 0, 0), SwfFill::Solid(0, 0, 255))};
    definition.startEdges = Square(0, 0, 1000);
    definition.endEdges = Moved(0, 0, 1000);
    OneMorph m(definition);
    ASSERT_NE(m.Morph(1), nullptr);
    EXPECT_EQ(m->edgesDiffer, 0);
    EXPECT_EQ(m->linesDiffer, 0);
    ASSERT_TRUE(m->SetRatio(10, m.Textures()));
    // The ratio changes after this mark, so its survival comes from edgesDiffer being 0 and not
    // from the shortcut for a repeated ratio.
    m->current.shape.edges[0].x0 = 4242;
    ASSERT_TRUE(m->SetRatio(60000, m.Textures()));
    EXPECT_EQ(m->current.shape.edges[0].x0, 4242);
    // At 60000 of 65535 red is down to about 255 * 5535 / 65535 = 21, which shows that the fills
    // were recomputed while the edges were not.
    EXPECT_LT(CurrentFill(*m.Morph(1)).red, 30);
}

TEST(Morph, IdenticalStartAndEndGiveTheStartAtEveryRatio) {
    SwfMorph definition;
    definition.fills = {SolidMorph(SwfFill::Solid(9, 8, 7), SwfFill::Solid(9, 8, 7))};
    definition.lines = {{SwfLine{40, 1, 1, 1, 255}, SwfLine{40, 1, 1, 1, 255}}};
    definition.startEdges = Square(100, 100, 800, 1);
    // Adds a curve from (100,100) by way of (200,200) to (300,100), so the comparison covers a
    // control point that is not a midpoint.
    definition.startEdges.Curve(100, 100, 100, -100);
    definition.endEdges = Moved(100, 100, 800);
    definition.endEdges.Curve(100, 100, 100, -100);
    OneMorph m(definition);
    ASSERT_NE(m.Morph(1), nullptr);
    EXPECT_EQ(m->fillsDiffer + m->linesDiffer + m->edgesDiffer, 0);
    const std::vector<Edge> start = Normalised(m->start);
    // Both ends, their nearest neighbours and a ratio well inside, so the paths for the ends and
    // for the ratios between them must agree.
    for (uint16_t ratio : {0, 1, 30000, 65534, 65535}) {
        ASSERT_TRUE(m->SetRatio(ratio, m.Textures()));
        EXPECT_EQ(LiveEdges(m->current.shape), start) << ratio;
        EXPECT_EQ(CurrentFill(*m.Morph(1)).red, 9) << ratio;
        EXPECT_EQ(m->current.shape.bounds.xMax, m->start.bounds.xMax) << ratio;
    }
}

TEST(Morph, GradientsBetweenTheEndsDrawTheirInterpolatedStops) {
    SwfMorph definition;
    SwfFill a = SwfFill::Gradient(0x10, {{0, 255, 0, 0, 255}, {255, 0, 0, 255, 255}}, 0, 0);
    SwfFill b = SwfFill::Gradient(0x10, {{100, 0, 255, 0, 255}, {200, 0, 0, 0, 128}}, 2000, -400);
    definition.fills = {{a, b}};
    definition.startEdges = Square(0, 0, 1000);
    definition.endEdges = Moved(0, 0, 1000);
    OneMorph m(definition);
    ASSERT_NE(m.Morph(1), nullptr);
    EXPECT_EQ(m->fillsDiffer, 1);
    // The start's own stops both have alpha 255, yet it counts as not opaque, because the ratios
    // between the ends will be partly transparent.
    EXPECT_EQ(m->start.fillStyles[0]->styles[0].gradient.opaque, 0);  // one end alpha is 128
    // Start and end get textures of their own stops as the morph loads; the
    // ends draw with those, the ratios between with their own stops.
    const VqRefCounted* startTexture = m->start.fillStyles[0]->styles[0].gradient.texture;
    const VqRefCounted* endTexture = m->end.fillStyles[0]->styles[0].gradient.texture;
    ASSERT_NE(startTexture, nullptr);
    ASSERT_NE(endTexture, nullptr);
    EXPECT_NE(endTexture, startTexture);
    // Reads the pointer afresh on each call, because SetRatio may put another texture into the
    // fill.
    auto texture = [&] {
        return static_cast<const VqGradTex*>(m->current.shape.fillStyles[0]->styles[0].gradient.texture);
    };
    EXPECT_EQ(texture(), startTexture);
    ASSERT_TRUE(m->SetRatio(65535, m.Textures()));
    EXPECT_EQ(texture(), endTexture);
    ASSERT_TRUE(m->SetRatio(0, m.Textures()));
    EXPECT_EQ(texture(), startTexture);

    ASSERT_TRUE(m->SetRatio(32768, m.Textures()));
    const VqFillStyle& f = m->current.shape.fillStyles[0]->styles[0];
    EXPECT_EQ(f.gradient.ratios[0], 50);
    // The second stop goes from 255 to 200, so halfway is 227.5, cut to 227. Alpha goes from 255
    // to 128 in the same way: 191.5 becomes 191.
    EXPECT_EQ(f.gradient.ratios[1], 227);
    EXPECT_EQ(f.gradient.colors[0].red, 127);
    EXPECT_EQ(f.gradient.colors[1].alpha, 191);
    EXPECT_NEAR(f.matrix.translateX, 1000, 0.1);
    EXPECT_NEAR(f.matrix.translateY, -200, 0.1);
    // What the texture is made from is what the fill holds.
    const VqGradTex* between = texture();
    ASSERT_NE(between, nullptr);
    EXPECT_NE(between, startTexture);
    EXPECT_EQ(between->stops.count, 2);
    EXPECT_EQ(between->stops.ratios[0], 50);
    EXPECT_EQ(between->stops.rgba[0][0], 127);
    EXPECT_EQ(between->stops.rgba[1][3], 191);
    EXPECT_FALSE(between->stops.opaque);
    // Leaving a ratio lets go of its texture: the cache keeps only the live.
    const int32_t live = m.Textures().Count();
    // The new ratio adds one texture and releases the one before it, so the count stays level. The
    // pointer in between is not used past this call for that reason.
    ASSERT_TRUE(m->SetRatio(40000, m.Textures()));
    EXPECT_EQ(m.Textures().Count(), live);
}

TEST(Morph, AMorphWithoutEdgesHasEmptyBoundsBetweenItsEnds) {
    SwfMorph definition;
    definition.fills = {SolidMorph(SwfFill::Solid(0, 0, 0), SwfFill::Solid(255, 255, 255))};
    OneMorph m(definition);
    ASSERT_NE(m.Morph(1), nullptr);
    m->edgesDiffer = 1;  // force the edge pass over no edges
    ASSERT_TRUE(m->SetRatio(20000, m.Textures()));
    EXPECT_TRUE(m->current.empty);
    // With no edge to take a minimum or maximum from, the box has to come out as zeros, not as the
    // initial values of a search.
    EXPECT_EQ(m->current.shape.bounds.xMax, 0);
    EXPECT_EQ(m->current.shape.EdgeHead(), nullptr);
}

TEST(MorphHostile, BadMorphsFailTheirTag) {
    SwfMorph unequal = RedToBlueSquare(0, 1000);
    // Five end edges now stand against four start edges, so the last has no partner to take styles
    // from.
    unequal.endEdges.Line(10, 10);
    SwfMorph newStyles = RedToBlueSquare(0, 1000);
    newStyles.startEdges.NewStyles({SwfFill::Solid(1, 1, 1)}, {});
    Bytes cut = DefineMorphShapeBody(RedToBlueSquare(0, 1000));
    // The body is shortened before the tag is written, and the end edges come last in it, so the
    // data runs out in the middle of them.
    cut.resize(cut.size() - 6);
    SwfBits huge;
    huge.U16(1);
    huge.Rect(0, 10, 0, 10);
    huge.Rect(0, 10, 0, 10);
    huge.U32(0);
    // A count byte of 0xFF says that a 16-bit count follows, here 65535. Only one byte comes after
    // it, so the count must not be believed before the data is there.
    huge.U8(0xFF), huge.U16(0xFFFF), huge.U8(0);
    SwfBits hugeLines;
    hugeLines.U16(1);
    hugeLines.Rect(0, 10, 0, 10);
    hugeLines.Rect(0, 10, 0, 10);
    hugeLines.U32(0);
    // No fill styles, then the same extended count for the lines, with four bytes left to read
    // them from.
    hugeLines.U8(0), hugeLines.U8(0xFF), hugeLines.U16(0xFFFF), hugeLines.U32(0);
    struct Case {
        const char* what;
        Bytes body;
    } cases[] = {
        {"end edges longer than the start edges", DefineMorphShapeBody(unequal)},
        {"a second style array in the start edges", DefineMorphShapeBody(newStyles)},
        {"end edges cut off by the tag", cut},
        {"65535 fill styles in a tiny tag", huge.Data()},
        {"65535 line styles in a tiny tag", hugeLines.Data()},
        {"nothing but an id", Bytes{1, 0}},
    };
    for (const Case& c : cases) {
        SwfTags t;
        // Sound shapes stand on both sides of the bad tag. Shape 5 shows that what came before is
        // kept, and shape 6 that reading resumes at the right byte.
        t.DefineRectShape(5, 0, 0, 10, 10, 1, 1, 1);
        t.Tag(46, c.body, true);
        t.DefineRectShape(6, 0, 0, 10, 10, 1, 1, 1);
        Loaded l(t);
        // A bad definition costs only its own tag: the load as a whole still succeeds, and the
        // reader counts the loss.
        EXPECT_TRUE(l.ok) << c.what;
        EXPECT_EQ(l.reader.DroppedTagCount(), 1u) << c.what;
        EXPECT_EQ(l.reader.FirstDroppedTagCode(), 46) << c.what;
        EXPECT_EQ(l.Morph(1), nullptr) << c.what;
        EXPECT_NE(l.movie.dictionary.GetChar(5), nullptr) << c.what;
        EXPECT_NE(l.movie.dictionary.GetChar(6), nullptr) << c.what << ": the walk goes on past it";
    }
}

// ---- the outside corpus ----

TEST(MorphCorpus, MorphTagsReadAndReachBothEnds) {
    std::string dir = CorpusDir("tags/define-morph-shape");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/tags/define-morph-shape is not present";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        Bytes tag = ReadFileBytes((entry.path() / "input.bytes").string());
        // A tag starts with a little-endian 16-bit word whose upper ten bits are the code and
        // lower six the length. For example, bytes BF 0B give 0x0BBF = 3007, and 3007 >> 6 = 46.
        // Code 84 is DefineMorphShape2.
        const int code = (tag[0] | tag[1] << 8) >> 6;
        if (code != 46 && code != 84) continue;
        Json v = Json::ParseFile((entry.path() / "value.json").string());
        std::string where = entry.path().filename().string();
        SwfTags t;
        // The corpus bytes already include their tag header, so they go in as they are.
        t.Raw(tag);
        Loaded l(t);
        VqMorph* m = l.Morph(uint16_t(v["id"].Int()));
        ASSERT_NE(m, nullptr) << where;
        EXPECT_EQ(m->start.bounds.xMin, v["bounds"]["x_min"].Int()) << where;
        EXPECT_EQ(m->end.bounds.xMax, v["morph_bounds"]["x_max"].Int()) << where;
        const Json& fills = v["shape"]["initial_styles"]["fill"];
        // Fatal on purpose: the loop below indexes the style array by the JSON's count, so the two
        // must agree first. The line styles are handled the same way.
        ASSERT_EQ(size_t(m->start.fillStyles[0]->count), fills.Size()) << where;
        for (size_t k = 0; k < fills.Size(); ++k) {
            // Only solid fills carry the plain colour pair compared here; the other kinds are
            // checked by their number alone.
            if (fills[k]["type"].String() != "Solid") continue;
            EXPECT_EQ(m->start.fillStyles[0]->styles[k].color.red, fills[k]["color"]["r"].Int()) << where;
            EXPECT_EQ(m->end.fillStyles[0]->styles[k].color.blue, fills[k]["morph_color"]["b"].Int()) << where;
        }
        const Json& lines = v["shape"]["initial_styles"]["line"];
        ASSERT_EQ(size_t(m->start.lineStyles[0]->count), lines.Size()) << where;
        for (size_t k = 0; k < lines.Size(); ++k) {
            EXPECT_EQ(m->start.lineStyles[0]->styles[k].width, lines[k]["width"].Int()) << where;
            EXPECT_EQ(m->end.lineStyles[0]->styles[k].width, lines[k]["morph_width"].Int()) << where;
            if (lines[k].Has("fill") && lines[k]["fill"]["type"].String() == "Solid") {
                EXPECT_EQ(m->start.lineStyles[0]->styles[k].color.green, lines[k]["fill"]["color"]["g"].Int()) << where;
            }
        }
        // Only the newer tag carries separate edge bounds, so there is nothing to compare for code
        // 46.
        if (code == 84) {
            EXPECT_EQ(m->start.edgeBounds.yMax, v["edge_bounds"]["y_max"].Int()) << where;
            EXPECT_EQ(m->end.edgeBounds.xMin, v["morph_edge_bounds"]["x_min"].Int()) << where;
        }
        ASSERT_TRUE(m->SetRatio(0, l.Textures()));
        EXPECT_EQ(LiveEdges(m->current.shape), Normalised(m->start)) << where;
        ASSERT_TRUE(m->SetRatio(65535, l.Textures()));
        EXPECT_EQ(LiveEdges(m->current.shape), Normalised(m->end)) << where;
        ++checked;
    }
    // Entries with other tag codes are skipped, so without this a directory holding no morphs
    // would pass with nothing tested.
    EXPECT_GT(checked, 0);
}
