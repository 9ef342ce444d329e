/*
 * Checks the display list from bare bounds arithmetic up to whole timelines. Tags are written with
 * SwfTags, parsed by LoadPlayer and take effect only when Step runs, so shapes added by hand go
 * into the dictionary before the first Step. The region tests then call CollectBounds, which
 * overwrites both outputs and reports a change once, so each call covers what happened since the
 * call before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/display_list.h"
#include "tests/player/player_fixture.h"
#include "tests/support/button_writer.h"

namespace {

// Probes each slot with At() instead of using the list's own walk over occupied depths, so the
// result is ascending and does not depend on NextDepth.
std::vector<int32_t> OccupiedDepths(VqMovieClip& clip) {
    std::vector<int32_t> out;
    for (int32_t d = 0; d < clip.displayList.SlotCount(); ++d)
        if (clip.displayList.At(d)) out.push_back(d);
    return out;
}

// Takes the edges as xMin, xMax, yMin, yMax, the order of VqRect. The ASSERT leaves only this
// helper when the region is empty; the calling test runs on.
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
    a.Union(VqBounds());
    EXPECT_TRUE(a.empty);
    a.Union(b);
    ExpectBounds(a, 10, 20, 30, 40);
    // Each operand supplies two edges: xMin -5 and yMax 60 come from the new rectangle, xMax 20
    // and yMin 30 from the old one.
    a.Union(VqBounds::FromRect({-5, 15, 35, 60}));
    ExpectBounds(a, -5, 20, 30, 60);
    a.Union(VqBounds());
    ExpectBounds(a, -5, 20, 30, 60);

    // A quarter turn: x' = -y, y' = x, then translated by (100, 200).
    VqMatrix turn{0, 0, 1, -1, 100, 200};
    // x' = 100 - y maps y 30..40 to 60..70, so the larger y gives the smaller x and the edges must
    // be sorted again. y' = 200 + x maps x 10..20 to 210..220.
    ExpectBounds(b.Transformed(turn), 60, 70, 210, 220);
    VqMatrix scale{2, 3, 0, 0, 1, 1};
    ExpectBounds(b.Transformed(scale), 21, 41, 91, 121);
    // The translation must not turn an empty region into a point at (1, 1).
    EXPECT_TRUE(VqBounds().Transformed(scale).empty);
}

TEST(DisplayList, SparseDepthsAreVisitedInDepthOrder) {
    SwfTags t;
    // Character 1 is not defined in this movie; a placement takes its depth all the same, which is
    // enough here.
    t.PlaceObject2(5, 1, 0, 0).ShowFrame();
    t.PlaceObject2(2, 1, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    p->Step();
    // Slots run from 0 to the highest depth used, so depth 5 alone needs 6 of them.
    EXPECT_EQ(p->Root().displayList.SlotCount(), 6);
    EXPECT_EQ(OccupiedDepths(p->Root()), (std::vector<int32_t>{5}));
    p->Step();
    EXPECT_EQ(OccupiedDepths(p->Root()), (std::vector<int32_t>{2, 5}));
}

TEST(DisplayList, NextDepthSkipsEmptySlotsAcrossWordsAndRemovals) {
    // The walk agrees with a scan of every slot: around the 64-slot words,
    // at both ends of the range, and after objects are removed.
    VqDisplayList list;
    EXPECT_EQ(list.NextDepth(-1), 0);  // empty: SlotCount()
    // 63 and 64 lie on either side of the first word boundary, 127 ends the second word, and 4000
    // and 65535 leave long runs of empty words to skip.
    const std::vector<int32_t> placed = {0, 63, 64, 127, 129, 4000, 65535};
    for (int32_t d : placed) ASSERT_NE(list.GetOrCreate(d), nullptr);
    auto walk = [&list] {
        std::vector<int32_t> out;
        for (const VqDListObject* o : list.Objects()) out.push_back(o->depth);
        return out;
    };
    EXPECT_EQ(walk(), placed);
    for (int32_t d : {0, 64, 65535}) list.RemoveAt(d);
    EXPECT_EQ(walk(), (std::vector<int32_t>{63, 127, 129, 4000}));
    // The argument is exclusive: the search starts one above it and gives SlotCount() when nothing
    // is left there.
    EXPECT_EQ(list.NextDepth(4000), list.SlotCount());
    ASSERT_NE(list.GetOrCreate(64), nullptr);
    EXPECT_EQ(list.NextDepth(63), 64);
    list.Clear();
    EXPECT_EQ(list.SlotCount(), 0);
    EXPECT_EQ(list.NextDepth(-1), 0);
}

TEST(DisplayList, PlaceObjectOnOccupiedDepthKeepsNameRatioAndClipDepth) {
    SwfTags t;
    PlaceFull(t, 3, 1, 10, 20, "first", 7, 9).ShowFrame();
    // A PlaceObject tag has fields for character, depth, matrix and colour transform only, so
    // name, ratio and clip depth have to survive from the first placement.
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
    // Multipliers count in 256ths: 128 is one half, 64 one quarter.
    EXPECT_EQ(o->cxform.multRed, 128);
    EXPECT_EQ(o->cxform.multBlue, 64);
    EXPECT_STREQ(o->name.CStr(), "first");
    EXPECT_EQ(o->ratio, 7);
    EXPECT_EQ(o->clipDepth, 9);
}

// A placement naming another character at an occupied depth, by tag
// version, move flag, SWF version and the kinds involved: shapes 1 and 2,
// sprites 3 and 4, buttons 5 and 6.
TEST(DisplayList, PlacingAnotherCharacterAtAnOccupiedDepth) {
    // With the move flag, a character replaces another only within its own kind; across kinds the
    // old one stays but still takes the matrix and name. Without the flag the whole record is
    // dropped. PlaceObject has no such flag and replaces the occupant.
    struct Case {
        const char* what;
        uint16_t shown, placed;
        bool move;
        uint8_t version;
        bool placeObject1;
        uint16_t after;       // what the depth shows then
        bool recordApplies;   // the matrix and name of the record took effect
    } cases[] = {
        {"shape by shape, moved", 1, 2, true, 6, false, 2, true},
        {"shape by sprite, moved: the shape stays", 1, 3, true, 6, false, 1, true},
        {"sprite by shape, moved: the sprite stays", 3, 1, true, 6, false, 3, true},
        {"sprite by sprite, moved", 3, 4, true, 6, false, 4, true},
        {"sprite by button, moved: the sprite stays", 3, 5, true, 6, false, 3, true},
        {"button by sprite, moved: the button stays", 5, 3, true, 6, false, 5, true},
        {"button by button, moved", 5, 6, true, 6, false, 6, true},
        {"shape by shape, not moved: the depth is left alone", 1, 2, false, 6, false, 1, false},
        {"sprite by sprite, not moved", 3, 4, false, 7, false, 3, false},
        {"not moved in SWF 5: as in SWF 6", 1, 2, false, 5, false, 1, false},
        {"PlaceObject replaces whatever it finds", 3, 1, false, 6, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwfTags inner;
        inner.ShowFrame().ShowFrame().End();
        SwfTags t;
        t.DefineRectShape(1, 0, 0, 10, 10, 255, 0, 0).DefineRectShape(2, 0, 0, 10, 10, 0, 0, 255);
        t.DefineSprite(3, 2, inner).DefineSprite(4, 2, inner);
        t.Tag(34, DefineButton2Body(5, false, {{0x0F, 1, 1}}, {}));
        t.Tag(34, DefineButton2Body(6, false, {{0x0F, 2, 1}}, {}));
        t.PlaceObject2(1, c.shown, 0, 0).ShowFrame();
        if (c.placeObject1)
            t.PlaceObject(c.placed, 1, 500, 0);
        else
            t.PlaceObject2(1, c.placed, 500, 0, "renamed", c.move);
        t.ShowFrame().End();
        // The header is filled in here because the LoadPlayer overload that takes tags sets only
        // the frame count, and the cases differ in SWF version.
        SwfHeader h;
        h.version = c.version;
        h.frameCount = 2;
        auto p = LoadPlayer(BuildSwf(h, t), false);
        ASSERT_TRUE(p);
        p->Step();
        // Taken between the two placements, so that the pointer can be compared after the second;
        // null when a shape is shown.
        VqMovieClip* clipBefore = ChildAt(p->Root(), 1);
        p->Step();
        VqDListObject* o = p->Root().displayList.At(1);
        ASSERT_TRUE(o && o->character);
        EXPECT_EQ(o->character->id, c.after);
        EXPECT_FLOAT_EQ(o->matrix.translateX, c.recordApplies ? 500 : 0);
        if (!c.placeObject1) {
            EXPECT_EQ(std::string(o->name.CStr()), c.recordApplies ? "renamed" : "");
        }
        // Ids 1 and 2 are shapes; sprites and buttons start at 3, and both kinds carry a clip.
        const bool container = c.after >= 3;
        EXPECT_EQ(o->clip != nullptr, container);
        // A container kept, or changed within its group, keeps its clip.
        if (container && c.shown >= 3) {
            // Holds even where sprite 3 gives way to sprite 4: the character changes while the
            // clip object stays the same.
            EXPECT_EQ(o->clip, clipBefore);
        }
    }
}

TEST(DisplayList, RemoveObjectNeedsTheMatchingCharacter) {
    SwfTags t;
    t.PlaceObject2(1, 1, 0, 0).PlaceObject2(2, 1, 0, 0).ShowFrame();
    // Arguments are character, then depth. Only the second call matches what it names and empties
    // depth 2. Depths 40 and 300 lie beyond the slots in use and must be ignored.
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
    // The 40 by 20 shape covers x 100..140 at depth 1 and y 1000..1020 at depth 2; the union spans
    // both.
    ExpectBounds(total, 0, 140, 0, 1020);
    ExpectBounds(changed, 0, 140, 0, 1020);
    // No step in between: nothing is left to report, yet the total is still worked out in full.
    list.CollectBounds(total, changed);
    EXPECT_TRUE(changed.empty);
    ExpectBounds(total, 0, 140, 0, 1020);

    p->Step();  // depth 1 moves from x 100 to x 300: old and new are redrawn
    list.CollectBounds(total, changed);
    // 100..140 joined with 300..340. Depth 2 did not change, so y stays within 0..20.
    ExpectBounds(changed, 100, 340, 0, 20);

    p->Step();  // depth 2 goes away
    list.CollectBounds(total, changed);
    // The slot is already empty, so the list has to remember where the removed object was last
    // reported, or its old picture would stay on screen.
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
    // The second outer frame holds no tags; whatever changes there comes from the sprite's own
    // timeline.
    t.DefineSprite(9, 2, inner).PlaceObject2(4, 9, 20, 40).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 10, 0, 10);
    VqBounds total, changed;
    p->Step();
    p->Root().displayList.CollectBounds(total, changed);
    // The sprite runs its first frame in the step that places it, so its child already counts:
    // 0..10 shifted by (20, 40).
    ExpectBounds(total, 20, 30, 40, 50);
    ExpectBounds(changed, 20, 30, 40, 50);

    p->Step();  // only the sprite's child moved; the region is mapped by the sprite's matrix
    p->Root().displayList.CollectBounds(total, changed);
    // In the sprite's space the child covers 0..10 and then 1000..1010, together 0..1010, which
    // the offset of 20 turns into 20..1030.
    ExpectBounds(changed, 20, 1030, 40, 50);
    ExpectBounds(total, 1020, 1030, 40, 50);
}

TEST(DisplayList, ChangedAreaHoldsTheOutlinesBeyondTheTagsBounds) {
    // Bounds as many writers give them, around the edges only: a stroke 400
    // twips wide reaches 200 beyond them, and a moving shape leaves that
    // much behind if the changed area stops at the edges.
    SwfTags t;
    t.PlaceObject2(1, 1, 1000, 0).ShowFrame();
    t.PlaceObject2(1, -1, 3000, 0, "", true).ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    auto* shape = new VqShape(1);
    shape->bounds = VqRect{0, 400, 0, 400};
    auto* thin = new VqLineStyleArray;
    auto* thick = new VqLineStyleArray;
    // The widest line is the last style of the second array, so a search that stops at the first
    // array or the first style finds too small a margin.
    ASSERT_TRUE(thin->Allocate(1) && thick->Allocate(2));
    thin->styles[0].width = 20;
    thick->styles[0].width = 100;
    thick->styles[1].width = 400;
    ASSERT_TRUE(shape->lineStyles.Add(thin) && shape->lineStyles.Add(thick));
    p->dictionary.AddChar(shape);
    AddShape(*p, 2, 0, 400, 0, 400);  // no outlines: the tag's bounds
    VqBounds total, changed;
    p->Step();
    p->Root().displayList.CollectBounds(total, changed);
    // Half of 400 is added on each side: 1000 - 200 = 800 and 1400 + 200 = 1600.
    ExpectBounds(changed, 800, 1600, -200, 600);
    p->Step();  // old and new place, each with the outline around it
    p->Root().displayList.CollectBounds(total, changed);
    ExpectBounds(changed, 800, 3600, -200, 600);

    // Counterpart without line styles: the region must equal the tag's bounds, with no margin
    // added.
    SwfTags plain;
    plain.PlaceObject2(1, 2, 1000, 0).ShowFrame().End();
    auto q = LoadPlayer(plain, 1, false);
    ASSERT_TRUE(q);
    AddShape(*q, 2, 0, 400, 0, 400);
    q->Step();
    q->Root().displayList.CollectBounds(total, changed);
    ExpectBounds(changed, 1000, 1400, 0, 400);
}
