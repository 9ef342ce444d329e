// A timeline stopped by its frame's actions keeps showing that frame: the
// next frame's placements and actions wait until it plays again.
#include <gtest/gtest.h>

#include "player/display_list.h"
#include "tests/player/player_fixture.h"

namespace {

// Frame 1 places character 1 and stops; frames 2 and 3 move it, so its
// position tells which frame is shown.
SwfTags StoppingTimeline(const Bytes& frameTwoActions) {
    SwfTags t;
    t.PlaceObject2(1, 1, 100, 0).DoAction({0x07, 0x00}).ShowFrame();
    t.PlaceObject2(1, -1, 200, 0, "", true).DoAction(frameTwoActions).ShowFrame();
    t.PlaceObject2(1, -1, 300, 0, "", true).ShowFrame().End();
    return t;
}

float ShownX(TestPlayer& p) {
    VqDListObject* o = p.Root().displayList.At(1);
    return o ? o->matrix.translateX : -1;
}

}  // namespace

TEST(StoppedTimeline, KeepsShowingTheFrameItStoppedOn) {
    auto p = LoadPlayer(StoppingTimeline({0x00}), 3);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 20, 0, 20);
    p->Step(5);
    EXPECT_FALSE(p->Root().playing);
    EXPECT_EQ(ShownX(*p), 100);
    EXPECT_EQ(p->Root().currentFrame, 1);  // the 1-based number of the frame shown
}

TEST(StoppedTimeline, NextFrameActionsRunOnceWhenPlayResumes) {
    // Frame 2 stops again: played once it must show frame 2 and stay there,
    // not re-run frame 3's records every tick.
    auto p = LoadPlayer(StoppingTimeline({0x07, 0x00}), 3);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 20, 0, 20);
    p->Step(3);
    p->Root().SetPlaying(true);
    p->Step(4);
    EXPECT_FALSE(p->Root().playing);
    EXPECT_EQ(ShownX(*p), 200);
    EXPECT_EQ(p->Root().currentFrame, 2);
}

TEST(StoppedTimeline, GotoAndStopShowsTheTargetFrame) {
    // Frame 1: GotoFrame 2 (index 2, the third frame), Stop.
    SwfTags t;
    t.PlaceObject2(1, 1, 100, 0).DoAction({0x81, 0x02, 0x00, 0x02, 0x00, 0x07, 0x00}).ShowFrame();
    t.PlaceObject2(1, -1, 200, 0, "", true).ShowFrame();
    t.PlaceObject2(1, -1, 300, 0, "", true).ShowFrame().End();
    auto p = LoadPlayer(t, 3);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 20, 0, 20);
    p->Step(4);
    EXPECT_EQ(ShownX(*p), 300);
    EXPECT_FALSE(p->Root().playing);
}
