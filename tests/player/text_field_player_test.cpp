// Placed edit texts get a field of their own: made when placed, kept while
// the same definition stays at the depth, dropped when another character
// replaces it, and counted into the changed area when its text changes.
#include <gtest/gtest.h>

#include "player/movie_clip.h"
#include "tests/player/player_fixture.h"
#include "tests/support/font_writer.h"
#include "text/text_field.h"

TEST(TextFieldPlayer, EachPlacementHasItsOwnField) {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 100, 100, 1, 2, 3);
    SwfEditText e;
    e.id = 2, e.flags = 0x8000, e.text = "start", e.xMax = 2000, e.yMax = 400;
    t.Tag(37, DefineEditTextBody(e));
    t.PlaceObject2(1, 2, 0, 0).PlaceObject2(2, 2, 0, 1000).ShowFrame();  // two instances
    t.ShowFrame();
    t.PlaceObject2(2, 1, 0, 1000, "", true).ShowFrame().End();  // the second becomes a shape
    auto p = LoadPlayer(t, 3, false);
    ASSERT_TRUE(p);
    p->Step();
    VqDListObject* a = p->Root().displayList.At(1);
    VqDListObject* b = p->Root().displayList.At(2);
    ASSERT_TRUE(a && b && a->field && b->field);
    EXPECT_NE(a->field, b->field);
    EXPECT_EQ(std::string(a->field->Text().CStr()), "start");
    // One instance's text changes alone, and so does the area to redraw.
    VqBounds total, changed;
    p->Root().displayList.CollectBounds(total, changed);
    ASSERT_TRUE(a->field->SetText("changed", 7));
    p->Root().displayList.CollectBounds(total, changed);
    EXPECT_FALSE(changed.empty);
    EXPECT_FLOAT_EQ(changed.yMax, 400);  // the first field's box only
    EXPECT_EQ(std::string(b->field->Text().CStr()), "start");
    VqTextField* kept = a->field;
    p->Step();
    EXPECT_EQ(p->Root().displayList.At(1)->field, kept);
    p->Step();
    EXPECT_EQ(p->Root().displayList.At(2)->field, nullptr);
    EXPECT_EQ(p->Root().displayList.At(1)->field, kept);
}
