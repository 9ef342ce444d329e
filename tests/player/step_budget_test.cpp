// A button whose states place copies of itself, removing them again in the
// next state, stays under the clip limits while its clips re-run each
// other's frames; the step's work budget ends that in bounded time.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/player/player_fixture.h"
#include "tests/support/button_writer.h"
#include "tests/support/hostile_movies.h"

TEST(StepBudget, SelfPlacingButtonsEndInBoundedTime) {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 100, 100, 1, 2, 3);
    // The up state holds the button itself; the over state removes it again.
    // Making a button runs its hit clip through every state, so each level
    // makes and drops a whole copy of the levels below, then makes another.
    t.Tag(7, DefineButtonBody(2, {{0x01, 2, 1}, {0x0E, 1, 2}}, {0x00}));
    t.PlaceObject2(1, 2, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 1);
    ASSERT_TRUE(p);
    const auto start = std::chrono::steady_clock::now();
    p->Step(3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(p->stepWork, VqPlayer::kMaxStepWork + 65536 + VqPlayer::kClipStepWork);
    EXPECT_LE(p->liveClips, VqPlayer::kMaxLiveClips);
    EXPECT_LT(seconds, 30.0);
    ASSERT_NE(p->Root().displayList.At(1), nullptr);  // the root still shows its button
}

TEST(StepBudget, GotosBackToTheirOwnFrameQueueABoundedRun) {
    // Each goto applies the frame again and queues all of its gotos again:
    // 3,000 of them would queue nine million records in one step.
    auto p = LoadPlayer(GotoListMovie(3000));
    ASSERT_TRUE(p);
    const auto start = std::chrono::steady_clock::now();
    p->Step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(p->actionVM.LastRunRecords(), VqActionVM::kMaxQueued);
    EXPECT_GT(p->actionVM.LastRunRecords(), 3000);  // the frame's own actions all ran
    EXPECT_EQ(p->actionVM.QueuedCount(), 0);
    EXPECT_LT(seconds, 30.0);
    EXPECT_NE(p->Root().displayList.At(1), nullptr);
}

TEST(StepBudget, GotosThatRebuildADeepListEndOnTheRunsWork) {
    // Every goto back empties the list and grows it again to depth 65535:
    // 131,072 slot visits each, though the goto applies a single record.
    auto p = LoadPlayer(GotoListMovie(10000, 65535));
    ASSERT_TRUE(p);
    const auto start = std::chrono::steady_clock::now();
    p->Step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first block's gotos stop moving once the run's work is spent.
    EXPECT_GE(p->actionVM.LastRunDone(), 1);
    EXPECT_LT(seconds, 30.0);
    EXPECT_NE(p->Root().displayList.At(65535), nullptr);
}

TEST(StepBudget, GrowingADisplayListIsChargedPerSlot) {
    // Buttons that place copies of themselves at a deep depth grow and drop
    // such lists over and over within one step; the budget must see each.
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 100, 100, 1, 2, 3);
    t.PlaceObject2(65535, 1, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 1);
    ASSERT_TRUE(p);
    p->Step();
    EXPECT_GE(p->stepWork, 65536);
    EXPECT_NE(p->Root().displayList.At(65535), nullptr);
}
