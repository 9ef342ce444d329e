// Morph instances placed with a ratio, and the bounds of morphs and static
// text in the display list.
#include <gtest/gtest.h>

#include "player/display_list.h"
#include "swf/morph.h"
#include "swf/text.h"
#include "tests/player/player_fixture.h"
#include "tests/support/font_writer.h"

namespace {

// A 1000-twip square at the origin growing to a 3000-twip square at (1000, 0).
Bytes GrowingSquare(uint16_t id) {
    SwfMorph m;
    m.id = id;
    // Indexes follow xMin, xMax, yMin, yMax.
    m.bounds[1] = m.bounds[3] = 1000;
    m.endBounds[0] = 1000, m.endBounds[1] = 4000, m.endBounds[3] = 3000;
    m.fills = {{SwfFill::Solid(255, 0, 0), SwfFill::Solid(0, 0, 255)}};
    // Styles are chosen in the start edges only; the end edges carry bare geometry. Both outlines
    // list four lines in the same order, since a morph pairs its edges one to one.
    m.startEdges.Change({true, 0, 0, -1, 1, -1}).Line(1000, 0).Line(0, 1000).Line(-1000, 0).Line(0, -1000);
    m.endEdges.MoveTo(1000, 0).Line(3000, 0).Line(0, 3000).Line(-3000, 0).Line(0, -3000);
    return DefineMorphShapeBody(m);
}

// Gives null for an empty depth, a missing character or another kind; the kind has to be tested
// before the static_cast.
VqMorph* MorphOf(VqMovieClip& clip, int32_t depth) {
    VqDListObject* o = clip.displayList.At(depth);
    return o && o->character && o->character->kind == kCharMorph ? static_cast<VqMorph*>(o->character) : nullptr;
}

}  // namespace

// The shape belongs to the placed object, not to its character, so two depths showing one morph
// can give different results.
const VqMorphShape* ShapeAt(VqMovieClip& clip, int32_t depth) {
    VqDListObject* o = clip.displayList.At(depth);
    return o ? o->morphShape : nullptr;
}

TEST(MorphPlacement, EachInstanceDrawsAtItsOwnRatio) {
    SwfTags t;
    t.Tag(46, GrowingSquare(1), true);
    // A ratio of 0 is still written to the tag, since PlaceFull leaves out negative values only;
    // the -1 at the end omits the clip depth.
    PlaceFull(t, 1, 1, 0, 0, "", 0, -1);
    PlaceFull(t, 2, 1, 0, 0, "", 65535, -1);
    PlaceFull(t, 3, 1, 0, 0, "", 65535, -1);
    t.ShowFrame();
    PlaceFull(t, 1, -1, 0, 0, "", 32768, -1, true);  // a move that changes only the ratio
    t.ShowFrame();
    t.RemoveObject2(2).RemoveObject2(3);
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 3, false);
    ASSERT_TRUE(p);
    p->Step();
    VqMorph* m = MorphOf(p->Root(), 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MorphOf(p->Root(), 2), m);
    const VqMorphShape* first = ShapeAt(p->Root(), 1);
    const VqMorphShape* second = ShapeAt(p->Root(), 2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->ratio, 0u);
    EXPECT_EQ(first->shape.bounds.xMax, 1000);
    EXPECT_EQ(second->ratio, 65535u);
    EXPECT_EQ(second->shape.bounds.xMax, 4000);
    EXPECT_EQ(ShapeAt(p->Root(), 3), second) << "instances at one ratio share its shape";
    // Depths 2 and 3 each count as one user.
    EXPECT_EQ(second->users, 2);
    // Covers the two shapes built so far, one at ratio 0 and one at 65535, for three instances.
    const int64_t charged = p->morphBudget.used;
    EXPECT_GT(charged, 0);

    p->Step();
    first = ShapeAt(p->Root(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ratio, 32768u);
    // xMax runs from 1000 to 4000, so 1000 + 3000 * 32768 / 65535 gives 2500 once rounded to a
    // whole twip.
    EXPECT_EQ(first->shape.bounds.xMax, 2500);
    EXPECT_EQ(ShapeAt(p->Root(), 2)->shape.bounds.xMax, 4000) << "the other instances keep theirs";
    EXPECT_EQ(p->morphBudget.used, charged) << "a tweened instance rebuilds its own shape in place";

    p->Step();
    // Both users of the 65535 shape are gone, while depth 1 still holds its own, so the charge
    // drops without having to reach zero.
    EXPECT_LT(p->morphBudget.used, charged) << "the shape of the removed instances is freed";
    // Depth 1 still uses a shape at this point, so the player is torn down with an instance in
    // place.
    p.reset();
}

TEST(MorphPlacement, APlacementWithoutARatioBuildsRatioZero) {
    SwfTags t;
    t.Tag(46, GrowingSquare(1), true);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 1, false);
    ASSERT_TRUE(p);
    p->Step();
    const VqMorphShape* shape = ShapeAt(p->Root(), 1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->ratio, 0u);
    // Four edges show that the outline was really built; a ratio of 0 alone could also be read
    // from a shape nobody had filled in.
    EXPECT_EQ(shape->shape.EdgeCount(), 4);
}

TEST(MorphPlacement, PastTheBudgetOrTheShapeLimitInstancesShareTheCommonShape) {
    SwfTags t;
    t.Tag(46, GrowingSquare(1), true);
    PlaceFull(t, 1, 1, 0, 0, "", 0, -1);
    PlaceFull(t, 2, 1, 0, 0, "", 65535, -1);
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 1, false);
    ASSERT_TRUE(p);
    // Must be set before Step, because the placements that charge the budget run there.
    p->morphBudget.limit = 0;
    p->Step();
    VqMorph* m = MorphOf(p->Root(), 1);
    ASSERT_NE(m, nullptr);
    // With no budget, both instances fall back to the one shape held by the morph itself. Depth 2
    // is placed last, so its ratio is the one that shape ends up with.
    EXPECT_EQ(ShapeAt(p->Root(), 1), &m->current);
    EXPECT_EQ(ShapeAt(p->Root(), 2), &m->current);
    EXPECT_EQ(m->current.ratio, 65535u) << "the ratio set last, as one shared shape shows";
    EXPECT_EQ(p->morphBudget.used, 0);

    // One morph at more distinct ratios than it keeps shapes for.
    SwfTags many;
    many.Tag(46, GrowingSquare(1), true);
    const int n = VqMorph::kMaxInstanceShapes + 3;
    // Each ratio differs, so no two instances can share a shape. Depths start at 1, which puts
    // instance i at depth i + 1.
    for (int i = 0; i < n; ++i) PlaceFull(many, uint16_t(i + 1), 1, 0, 0, "", i * 100, -1);
    many.ShowFrame().End();
    auto q = LoadPlayer(many, 1, false);
    ASSERT_TRUE(q);
    q->Step();
    VqMorph* morph = MorphOf(q->Root(), 1);
    ASSERT_NE(morph, nullptr);
    for (int i = 0; i < n; ++i) {
        const VqMorphShape* shape = ShapeAt(q->Root(), i + 1);
        ASSERT_NE(shape, nullptr) << i;
        // Shapes go to instances in placing order; the last three find none left and draw the
        // common one.
        if (i < VqMorph::kMaxInstanceShapes) {
            EXPECT_EQ(shape->ratio, uint32_t(i * 100)) << i;
        } else {
            EXPECT_EQ(shape, &morph->current) << i;
        }
    }
}

TEST(MorphPlacement, BoundsFollowTheCurrentShape) {
    SwfTags t;
    t.Tag(46, GrowingSquare(1), true);
    PlaceFull(t, 1, 1, 100, 0, "", 0, -1);
    t.ShowFrame();
    // Same matrix as before: the ratio alone has to mark the object as changed.
    PlaceFull(t, 1, -1, 100, 0, "", 65535, -1, true);
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    p->Step();
    VqBounds total, changed;
    p->Root().displayList.CollectBounds(total, changed);
    EXPECT_FLOAT_EQ(total.xMin, 100);
    EXPECT_FLOAT_EQ(total.xMax, 1100);
    p->Step();
    p->Root().displayList.CollectBounds(total, changed);
    // The end shape starts at x 1000, plus the placement's 100; its right edge is 4000 + 100.
    EXPECT_FLOAT_EQ(total.xMin, 1100);
    EXPECT_FLOAT_EQ(total.xMax, 4100);
    // The changed region holds the old and the new shape.
    EXPECT_FLOAT_EQ(changed.xMin, 100);
    EXPECT_FLOAT_EQ(changed.xMax, 4100);
}

TEST(TextPlacement, TextBoundsComeFromTheTag) {
    SwfText text;
    text.id = 4;
    text.xMin = -50, text.xMax = 950, text.yMin = 10, text.yMax = 410;
    SwfTags t;
    t.Tag(11, DefineTextBody(text, false));
    // Character 4 at depth 3. The text holds no glyphs, so the bounds can only come from the tag:
    // -50 + 1000 = 950 and 10 + 2000 = 2010.
    PlaceFull(t, 3, 4, 1000, 2000, "", -1, -1);
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 1, false);
    ASSERT_TRUE(p);
    p->Step();
    VqBounds total, changed;
    p->Root().displayList.CollectBounds(total, changed);
    EXPECT_FALSE(total.empty);
    EXPECT_FLOAT_EQ(total.xMin, 950);
    EXPECT_FLOAT_EQ(total.xMax, 1950);
    EXPECT_FLOAT_EQ(total.yMin, 2010);
    EXPECT_FLOAT_EQ(total.yMax, 2410);
}
