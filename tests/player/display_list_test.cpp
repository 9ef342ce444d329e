/*
 * Plays small hand-built movies and checks which depths a display list holds after each frame and
 * which area it reports as changed. Each test writes tags, loads them into a player, adds shapes
 * with known bounds where sizes or characters matter, and only then steps. CollectBounds uses up
 * the pending changes as it reports them, so the order of steps and calls is part of what is
 * tested. Coordinates are small whole numbers, so the expected boxes can be added up by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/display_list.h"
#include "tests/player/player_fixture.h"

namespace {

// Slots are indexed by depth and may be null, so the result is ascending and skips the gaps.
std::vector<int32_t> OccupiedDepths(VqMovieClip& clip) {
    std::vector<int32_t> out;
    for (int32_t d = 0; d < clip.displayList.SlotCount(); ++d)
        if (clip.displayList.At(d)) out.push_back(d);
    return out;
}

// The order is xMin, xMax, yMin, yMax, the same as in FromRect. A failed ASSERT here leaves only
// this helper, and the calling test goes on.
void ExpectBounds(const VqBounds& b, float xMin, float xMax, float yMin, float yMax) {
    ASSERT_FALSE(b.empty);
    EXPECT_FLOAT_EQ(b.xMin, xMin);
    EXPECT_FLOAT_EQ(b.xMax, xMax);
    EXPECT_FLOAT_EQ(b.yMin, yMin);
    EXPECT_FLOAT_EQ(b.yMax, yMax);
}

}  // namespace

TEST(Bounds, UnionAndTransform) {
    VqBounds a;
    VqBounds b = VqBounds::FromRect({10, 20, 30, 40});
    // An empty box must add nothing to a union. Counted as a point at the origin, it would stretch
    // the next result from 10..20 to 0..20.
    a.Union(VqBounds());
    EXPECT_TRUE(a.empty);
    a.Union(b);
    ExpectBounds(a, 10, 20, 30, 40);
    a.Union(VqBounds::FromRect({-5, 15, 35, 60}));
    ExpectBounds(a, -5, 20, 30, 60);
    a.Union(VqBounds());
    ExpectBounds(a, -5, 20, 30, 60);

    // A quarter turn: x' = -y, y' = x, then translated by (100, 200).
    VqMatrix turn{0, 0, 1, -1, 100, 200};
    // The turn swaps the ends of a range: y 30..40 becomes x 100 - 40 = 60 to 100 - 30 = 70, so
    // minimum and maximum have to be sorted again after mapping. x 10..20 becomes y 210..220.
    ExpectBounds(b.Transformed(turn), 60, 70, 210, 220);
    VqMatrix scale{2, 3, 0, 0, 1, 1};
    ExpectBounds(b.Transformed(scale), 21, 41, 91, 121);
    EXPECT_TRUE(VqBounds().Transformed(scale).empty);
}

TEST(DisplayList, SparseDepthsAreVisitedInDepthOrder) {
    SwfTags t;
    t.PlaceObject2(5, 1, 0, 0).ShowFrame();
    t.PlaceObject2(2, 1, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    p->Step();
    // One object at depth 5 needs slots 0 to 5, five of them null.
    EXPECT_EQ(p->Root().displayList.SlotCount(), 6);
    EXPECT_EQ(OccupiedDepths(p->Root()), (std::vector<int32_t>{5}));
    p->Step();
    EXPECT_EQ(OccupiedDepths(p->Root()), (std::vector<int32_t>{2, 5}));
}

TEST(DisplayList, PlaceObjectOnOccupiedDepthKeepsNameRatioAndClipDepth) {
    SwfTags t;
    PlaceFull(t, 3, 1, 10, 20, "first", 7, 9).ShowFrame();
    // The second tag names character 2 for the occupied depth 3. It carries no name, ratio or clip
    // depth, so those must survive from the first placement while character and matrix are
    // replaced.
    t.PlaceObject(2, 3, 50, 60, true).ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 10, 0, 10);
    AddShape(*p, 2, 0, 10, 0, 10);
    p->Step(2);
    VqDListObject* o = p->Root().displayList.At(3);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->character, p->dictionary.GetChar(2));
    EXPECT_FLOAT_EQ(o->matrix.translateX, 50);
    EXPECT_FLOAT_EQ(o->matrix.translateY, 60);
    EXPECT_EQ(o->cxform.multRed, 128);
    EXPECT_EQ(o->cxform.multBlue, 64);
    EXPECT_STREQ(o->name.CStr(), "first");
    EXPECT_EQ(o->ratio, 7);
    EXPECT_EQ(o->clipDepth, 9);
}

TEST(DisplayList, RemoveObjectNeedsTheMatchingCharacter) {
    SwfTags t;
    t.PlaceObject2(1, 1, 0, 0).PlaceObject2(2, 1, 0, 0).ShowFrame();
    // Arguments are character, then depth. Only the second removal matches what is shown; depths
    // 40 and 300 lie past the last slot and must be ignored.
    t.RemoveObject(2, 1).RemoveObject(1, 2).RemoveObject2(40).RemoveObject(1, 300).ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 10, 0, 10);
    AddShape(*p, 2, 0, 10, 0, 10);
    p->Step(2);
    // Depth 1 shows character 1, so removing character 2 there changes nothing.
    EXPECT_EQ(OccupiedDepths(p->Root()), (std::vector<int32_t>{1}));
}

TEST(DisplayList, CollectBoundsReportsChangesOnce) {
    SwfTags t;
    t.PlaceObject2(1, 1, 100, 0).PlaceObject2(2, 1, 0, 1000).ShowFrame();
    // Character -1 with the move flag keeps the object at depth 1 and changes only its position.
    t.PlaceObject2(1, -1, 300, 0, "", true).ShowFrame();
    t.RemoveObject2(2).ShowFrame();
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 4, false);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 40, 0, 20);
    VqDisplayList& list = p->Root().displayList;
    VqBounds total, changed;

    p->Step();
    list.CollectBounds(total, changed);
    // The 40 by 20 shape covers x 100..140 at depth 1 and y 1000..1020 at depth 2, and the union
    // spans both.
    ExpectBounds(total, 0, 140, 0, 1020);
    ExpectBounds(changed, 0, 140, 0, 1020);
    // The same variables are passed again without a step between, so the call must reset them and
    // not add to old values.
    list.CollectBounds(total, changed);
    EXPECT_TRUE(changed.empty);
    ExpectBounds(total, 0, 140, 0, 1020);

    p->Step();  // depth 1 moves from x 100 to x 300: old and new are redrawn
    list.CollectBounds(total, changed);
    ExpectBounds(changed, 100, 340, 0, 20);

    p->Step();  // depth 2 goes away
    list.CollectBounds(total, changed);
    // The removed object is no longer in the list, yet its last area must still be reported once
    // so that it gets redrawn.
    ExpectBounds(changed, 0, 40, 1000, 1020);
    ExpectBounds(total, 300, 340, 0, 20);

    p->Step();  // an empty frame
    list.CollectBounds(total, changed);
    EXPECT_TRUE(changed.empty);
}

TEST(DisplayList, SpriteBoundsFollowTheChildTimeline) {
    SwfTags inner;
    inner.PlaceObject2(1, 1, 0, 0).ShowFrame();
    inner.PlaceObject2(1, -1, 1000, 0, "", true).ShowFrame().End();
    SwfTags t;
    t.DefineSprite(9, 2, inner).PlaceObject2(4, 9, 20, 40).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 10, 0, 10);
    VqBounds total, changed;
    // The sprite runs its own first frame in the step that places it, so its child already counts
    // in the bounds.
    p->Step();
    p->Root().displayList.CollectBounds(total, changed);
    ExpectBounds(total, 20, 30, 40, 50);
    ExpectBounds(changed, 20, 30, 40, 50);

    p->Step();  // only the sprite's child moved; the region is mapped by the sprite's matrix
    p->Root().displayList.CollectBounds(total, changed);
    // Inside the sprite the child goes from x 0..10 to 1000..1010. The union 0..1010 shifted by
    // the sprite's 20 gives 20..1030.
    ExpectBounds(changed, 20, 1030, 40, 50);
    ExpectBounds(total, 1020, 1030, 40, 50);
}
