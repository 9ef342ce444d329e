/*
 * Runs movie clips through whole timelines and checks which frame they reach, which children
 * survive, and where sound streams and resource limits take hold. The frame counter holds the
 * number of frames played: 0 before the first Step, 1 once frame 0 is shown. GotoFrame takes a
 * zero-based frame and leaves the counter one above it, while Seek takes the counter value itself.
 * Child clips advance along with the root's Step, so their counters tell whether a clip was kept,
 * restarted or left out.
 */
#include <gtest/gtest.h>

#include "player/action_vm.h"
#include "tests/player/player_fixture.h"

namespace {

// A sprite of n empty frames, defined as character id.
SwfTags& CountingSprite(SwfTags& t, uint16_t id, uint16_t frames) {
    SwfTags inner;
    for (uint16_t i = 0; i < frames; ++i) inner.ShowFrame();
    inner.End();
    return t.DefineSprite(id, frames, inner);
}

// The deepest nesting below clip and how many clips it holds, itself included.
void Measure(VqMovieClip& clip, int32_t& deepest, int64_t& clips) {
    // Adds to the caller's totals without resetting them, so both must start at zero. The
    // recursion goes as deep as the clips are nested, which kMaxNesting bounds.
    ++clips;
    if (clip.nesting > deepest) deepest = clip.nesting;
    for (int32_t d = 0; d < clip.displayList.SlotCount(); ++d)
        if (VqMovieClip* child = ChildAt(clip, d)) Measure(*child, deepest, clips);
}

}  // namespace

TEST(MovieClip, RootIsNamedMainAndTakesTheLoopSetting) {
    SwfTags t;
    t.ShowFrame().ShowFrame().End();
    // LoadPlayer sets the loop flag on the player before it reads the movie, and the root clip
    // takes it over from there.
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->Root().name.CStr(), "<main>");
    EXPECT_FALSE(p->Root().loop);
    EXPECT_EQ(p->FrameCount(), 2);
    p->Step(5);  // not looping: the counter stops at the frame count
    EXPECT_EQ(p->CurrentFrame(), 2);
}

TEST(MovieClip, ReplacingTheSameSpriteKeepsItsClipRunning) {
    SwfTags t;
    CountingSprite(t, 3, 10);
    t.PlaceObject2(1, 3, 0, 0).ShowFrame();
    // Names the same character again with the move flag, which changes the matrix and must not
    // restart the sprite.
    t.PlaceObject2(1, 3, 5, 5, "", true).ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->Step();
    VqMovieClip* child = ChildAt(p->Root(), 1);
    ASSERT_TRUE(child);
    // The child has already played one frame: it runs in the same step that places it.
    EXPECT_EQ(child->currentFrame, 1);
    EXPECT_EQ(child->parent, &p->Root());
    EXPECT_TRUE(child->loop);
    p->Step();
    EXPECT_EQ(ChildAt(p->Root(), 1), child);
    EXPECT_EQ(child->currentFrame, 2);
}

TEST(MovieClip, AWrapKeepsWhatTheFirstFramePlacesAgainAndRemovesTheRest) {
    SwfTags t;
    // With fifty frames the child does not wrap during this test, so its counter equals the number
    // of steps it has lived through.
    CountingSprite(t, 3, 50);
    t.DefineRectShape(4, 0, 0, 10, 10, 255, 0, 0);
    t.DefineRectShape(5, 0, 0, 10, 10, 0, 0, 255);
    t.PlaceObject2(1, 3, 0, 0).PlaceObject2(2, 4, 0, 0).ShowFrame();
    t.PlaceObject2(2, 5, 0, 0, "", true).PlaceObject2(3, 4, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->Step(2);
    VqMovieClip* child = ChildAt(p->Root(), 1);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->currentFrame, 2);
    EXPECT_EQ(p->Root().displayList.At(2)->character->id, 5);
    p->Step();  // wraps to the first frame
    EXPECT_EQ(p->CurrentFrame(), 1);
    EXPECT_EQ(ChildAt(p->Root(), 1), child) << "the same sprite at the same depth is kept";
    EXPECT_EQ(child->currentFrame, 3) << "and plays on";
    ASSERT_NE(p->Root().displayList.At(2), nullptr);
    EXPECT_EQ(p->Root().displayList.At(2)->character->id, 4) << "another character there: placed afresh";
    EXPECT_EQ(p->Root().displayList.At(3), nullptr) << "placed by a later frame: removed";

    // A one-frame loop is applied again and never cleared either.
    SwfTags one;
    CountingSprite(one, 3, 50);
    one.PlaceObject2(1, 3, 0, 0).ShowFrame().End();
    auto q = LoadPlayer(one, 1);
    ASSERT_TRUE(q);
    // The root wraps on each step after the first; a counter of 6 shows that the child was not
    // rebuilt on any of them.
    q->Step(6);
    ASSERT_TRUE(ChildAt(q->Root(), 1));
    EXPECT_EQ(ChildAt(q->Root(), 1)->currentFrame, 6);
}

// On a wrap, a kept object whose first-frame placement has no matrix or
// colour transform takes the defaults, not what a later frame gave it.
TEST(MovieClip, AWrapResetsTheMatrixAndColourTransformOfAKeptObject) {
    SwfTags t;
    t.DefineRectShape(4, 0, 0, 10, 10, 255, 0, 0);
    t.DefineRectShape(5, 0, 0, 10, 10, 0, 0, 255);
    // Flag 0x02 announces a character id only, so the tag ends after the depth and the id.
    t.Tag(26, {0x02, 1, 0, 4, 0});                 // character 4 at depth 1, nothing else
    t.PlaceObject2(2, 5, 300, 0).ShowFrame();      // character 5 with a matrix
    SwfBits moved;                                 // both moved, and the first tinted
    // Move (0x01), matrix (0x04) and colour transform (0x08), with no character id.
    moved.U8(0x0D);
    moved.U16(1);
    moved.Translate(200, 100);
    // 256 stands for one, so this halves red and leaves the other channels alone.
    const int32_t mult[4] = {128, 256, 256, 256}, add[4] = {0, 0, 0, 0};
    moved.Cxform(true, true, mult, false, add);
    t.Tag(26, moved.Data()).PlaceObject2(2, -1, 700, 0, "", true).ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->Step(2);
    const VqDListObject* first = p->Root().displayList.At(1);
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->matrix.translateX, 200);
    EXPECT_EQ(first->cxform.multRed, 128);
    p->Step();  // wraps to the first frame
    first = p->Root().displayList.At(1);
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->matrix.translateX, 0) << "no matrix in the first frame: identity";
    EXPECT_FLOAT_EQ(first->matrix.translateY, 0);
    EXPECT_EQ(first->cxform.multRed, 256) << "no colour transform: identity";
    const VqDListObject* second = p->Root().displayList.At(2);
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(second->matrix.translateX, 300) << "a matrix in the first frame: that one";
}

// A character freed and defined again each frame, as ffmpeg's movies do
// with their one picture: each frame shows the definition in force when it
// is reached, going forward, back, and round the loop.
TEST(MovieClip, EachFrameShowsTheDefinitionInForceThen) {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 10, 10, 255, 0, 0).PlaceObject2(1, 1, 0, 0).ShowFrame();
    // Tag 3 frees the character whose id is in its body, here 1, so the same id can be defined
    // again within the frame.
    t.RemoveObject2(1).Tag(3, {1, 0}).DefineRectShape(1, 0, 0, 10, 10, 0, 0, 255).PlaceObject2(1, 1, 0, 0).ShowFrame();
    t.RemoveObject2(1).Tag(3, {1, 0}).DefineRectShape(1, 0, 0, 10, 10, 0, 255, 0).PlaceObject2(1, 1, 0, 0).ShowFrame();
    t.DefineRectShape(2, 0, 0, 10, 10, 9, 9, 9).End();  // defined once: nothing kept for it
    auto p = LoadPlayer(t, 3);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Root().movie->definitions.Count(), 5) << "id 1's three definitions and two frees";
    // Gives 0 for red, 1 for blue, 2 for green and -1 when no shape is shown. This works because
    // each placed shape has a single non-zero channel; the grey shape 2 would read as red, but it
    // is not placed.
    auto shown = [&p] {
        const VqDListObject* o = p->Root().displayList.At(1);
        if (!o || !o->character || o->character->kind != kCharShape) return -1;
        const VqColor& c = static_cast<const VqShape*>(o->character)->fillStyles[0]->styles[0].color;
        return c.red ? 0 : c.blue ? 1 : 2;
    };
    const int expected[] = {0, 1, 2, 0, 1};  // the fourth step wraps to the first frame
    for (int step = 0; step < 5; ++step) {
        p->Step();
        EXPECT_EQ(shown(), expected[step]) << "step " << step;
    }
    // The fifth step left the root on the middle frame, so this goes backwards and has to bring
    // back a definition that was freed since.
    p->Root().GotoFrame(0);
    EXPECT_EQ(shown(), 0) << "back to the first frame";
    // Passes over the middle frame, whose free and new definition must not be what remains.
    p->Root().GotoFrame(2);
    EXPECT_EQ(shown(), 2) << "on past the middle one";
}

TEST(MovieClip, StoppedRootKeepsItsLoopingSpriteAnimating) {
    SwfTags t;
    CountingSprite(t, 3, 4);
    // The stop runs in the first frame, so the root's counter stays at 1 for the rest of the test.
    t.PlaceObject2(1, 3, 0, 0).DoAction(act::Script(act::Stop())).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->Step(3);
    EXPECT_FALSE(p->Root().playing);
    EXPECT_EQ(p->CurrentFrame(), 1);
    VqMovieClip* child = ChildAt(p->Root(), 1);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->currentFrame, 3);
    // From 3 the child goes to 4 and then back to 1.
    p->Step(2);  // wraps within its four frames
    EXPECT_EQ(child->currentFrame, 1);
    EXPECT_EQ(p->CurrentFrame(), 1);
}

TEST(MovieClip, GotoFrameClampsAndRebuildsWithoutIntermediateActions) {
    SwfTags t;
    // ToggleQuality leaves the timeline alone, so the blocks can be counted in the queue without
    // affecting where the clip goes.
    t.PlaceObject2(1, 1, 0, 0).DoAction(act::Script(act::ToggleQuality())).ShowFrame();
    t.DoAction(act::Script(act::ToggleQuality())).ShowFrame();
    t.PlaceObject2(2, 1, 0, 0).ShowFrame();
    t.PlaceObject2(3, 1, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 4, false);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 10, 0, 10);
    p->Step(4);
    EXPECT_EQ(p->CurrentFrame(), 4);
    // Stopped first, so that the check on playing below shows GotoFrame itself starting the clip
    // again.
    p->Root().SetPlaying(false);

    // Zero-based frame 1, hence a counter of 2. Depths 2 and 3 are placed by later frames, so
    // going back has to drop them.
    p->Root().GotoFrame(1);
    EXPECT_EQ(p->CurrentFrame(), 2);
    EXPECT_TRUE(p->Root().playing);
    EXPECT_TRUE(p->Root().displayList.At(1));
    EXPECT_FALSE(p->Root().displayList.At(2));
    EXPECT_FALSE(p->Root().displayList.At(3));
    // Frame 1's block; frame 0's was not queued.
    EXPECT_EQ(p->actionVM.QueuedCount(), 1);
    // Empties the queue so that the next count covers only the next jump.
    p->actionVM.Clear();

    // Clamped to the last frame, index 3. Neither that frame nor the one passed on the way has
    // actions, so nothing is queued.
    p->Root().GotoFrame(1000);
    EXPECT_EQ(p->CurrentFrame(), 4);
    EXPECT_TRUE(p->Root().displayList.At(3));
    EXPECT_EQ(p->actionVM.QueuedCount(), 0);
}

TEST(MovieClip, GotoFrameOnTheLargestTimelineEnds) {
    SwfTags t;
    t.PlaceObject2(1, 1, 0, 0).ShowFrame().End();
    // The header claims 65535 frames though the tags hold one. That is the largest 16-bit value: a
    // 16-bit counter looping up to and including it would wrap to 0 and not finish.
    auto p = LoadPlayer(t, 65535, false);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->FrameCount(), 65535);
    // One past the last zero-based frame, so it is clamped to 65534, which leaves the counter at
    // 65535.
    p->Root().GotoFrame(65535);
    EXPECT_EQ(p->CurrentFrame(), 65535);
    p->Root().GotoFrame(0);
    EXPECT_EQ(p->CurrentFrame(), 1);
    p->Root().Seek(65535);
    EXPECT_EQ(p->CurrentFrame(), 65535);
    EXPECT_TRUE(p->Root().displayList.At(1));
}

TEST(MovieClip, SeekKeepsPlayStateAndMovesTheStreamOnlyWhenMoving) {
    SwfTags t;
    // Tag 18 opens the sound stream and tag 19 below holds a block of its data; both belong to the
    // first frame.
    t.Tag(18, {0x0F, 0x2E, 0x40, 0x02});
    t.Tag(19, {0, 0, 0, 0, 1, 2, 3, 4}).PlaceObject2(1, 1, 0, 0).ShowFrame();
    t.ShowFrame().PlaceObject2(2, 1, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 3, false);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Root().movie->streams.Count(), 1);
    VqAudio* stream = p->Root().movie->streams[0];
    p->Step();
    EXPECT_EQ(p->Root().streamSound, stream);
    EXPECT_EQ(p->Root().streamStartFrame, 0);
    // The stream is anchored by a frame and a clock tick. The manual clock starts at 5000 and
    // moves only when a test advances it.
    EXPECT_EQ(p->Root().streamStartTick, 5000u);

    // A seek to the frame already shown must leave the running stream alone.
    p->Root().Seek(p->CurrentFrame());
    EXPECT_EQ(p->Root().streamSound, stream);

    // A playing clip goes on with the stream in effect where it now is.
    p->manualClock.Advance(100);
    // Re-anchors the stream at the new position: frame 3, tick 5000 + 100.
    p->Root().Seek(3);
    EXPECT_EQ(p->Root().streamSound, stream);
    EXPECT_EQ(p->Root().streamStartFrame, 3);
    EXPECT_EQ(p->Root().streamStartTick, 5100u);
    EXPECT_TRUE(p->Root().playing);
    EXPECT_EQ(p->CurrentFrame(), 3);
    EXPECT_TRUE(p->Root().displayList.At(2));

    p->Root().SetPlaying(false);
    p->Root().Seek(1);
    EXPECT_EQ(p->Root().streamSound, nullptr) << "a stopped clip stays silent";
    EXPECT_FALSE(p->Root().playing);
    EXPECT_EQ(p->CurrentFrame(), 1);
    EXPECT_FALSE(p->Root().displayList.At(2));

    // Playing again picks up the stream in effect, one frame into it.
    p->manualClock.Advance(250);
    // Resumes from where the clip now stands, not from the old anchor: frame 1, tick 5100 + 250 =
    // 5350.
    p->Root().SetPlaying(true);
    EXPECT_EQ(p->Root().streamSound, stream);
    EXPECT_EQ(p->Root().streamStartFrame, 1);
    EXPECT_EQ(p->Root().streamStartTick, 5350u);
}

TEST(MovieClip, RewindAndPrevFrame) {
    SwfTags t;
    t.PlaceObject2(1, 1, 0, 0).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2, false);
    ASSERT_TRUE(p);
    p->Step();
    // Takes the counter back to 0 but keeps what the first frame placed; a second call stays at 0.
    p->Root().PrevFrame();
    EXPECT_EQ(p->CurrentFrame(), 0);
    EXPECT_TRUE(p->Root().displayList.At(1));
    p->Root().PrevFrame();
    EXPECT_EQ(p->CurrentFrame(), 0);
    p->Step(2);
    // Unlike PrevFrame, this also empties the display list.
    p->Root().Rewind();
    EXPECT_EQ(p->CurrentFrame(), 0);
    EXPECT_EQ(p->Root().displayList.SlotCount(), 0);
}

TEST(MovieClip, PlacementWithUnknownCharacterKeepsTheOldClipButSkipsIt) {
    SwfTags t;
    CountingSprite(t, 3, 10);
    CountingSprite(t, 4, 10);
    t.PlaceObject2(1, 3, 0, 0).PlaceObject2(2, 4, 0, 0).ShowFrame();
    // Character 77 is not defined. The object loses its character but keeps its clip, and a clip
    // whose object has no character is not advanced.
    t.PlaceObject2(1, 77, 0, 0, "", true).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 3, false);
    ASSERT_TRUE(p);
    p->Step(3);
    VqDListObject* o = p->Root().displayList.At(1);
    ASSERT_TRUE(o && o->clip);
    EXPECT_EQ(o->character, nullptr);
    EXPECT_EQ(o->clip->currentFrame, 1);  // no longer advanced
    ASSERT_TRUE(ChildAt(p->Root(), 2));
    EXPECT_EQ(ChildAt(p->Root(), 2)->currentFrame, 3);  // the clip above it still runs
}

TEST(MovieClip, SelfPlacingSpritesStopAtTheNestingAndClipLimits) {
    // Sprite 5 places itself twice; sprites 6 and 7 place each other.
    SwfTags five;
    // Each copy of sprite 5 places two more, so the number of clips doubles with each level, while
    // 6 and 7 form a single chain that only the nesting limit ends.
    five.PlaceObject2(1, 5, 0, 0).PlaceObject2(2, 5, 0, 0).ShowFrame().End();
    SwfTags six, seven;
    six.PlaceObject2(1, 7, 0, 0).ShowFrame().End();
    seven.PlaceObject2(1, 6, 0, 0).ShowFrame().End();
    for (uint16_t id : {5, 6}) {
        SwfTags t;
        t.DefineSprite(5, 1, five).DefineSprite(6, 1, six).DefineSprite(7, 1, seven);
        t.PlaceObject2(1, id, 0, 0).ShowFrame().End();
        auto p = LoadPlayer(t, 1);
        ASSERT_TRUE(p);
        p->Step(3);
        int32_t deepest = 0;
        int64_t clips = 0;
        Measure(p->Root(), deepest, clips);
        EXPECT_LT(deepest, VqMovieClip::kMaxNesting);
        EXPECT_LE(clips, VqPlayer::kMaxLiveClips);
        // Walking the tree must find as many clips as the player has counted, so a refused clip
        // may not stay in the count.
        EXPECT_EQ(clips, p->liveClips);
        if (id == 6) {
            EXPECT_EQ(deepest, VqMovieClip::kMaxNesting - 1);
        }
        p->actionVM.Clear();
        // The root is released while the player still exists, so its counters can be read
        // afterwards: the whole tree must be gone and its display slots handed back.
        VqReleaseRef(p->rootClip);
        EXPECT_EQ(p->liveClips, 0);
        EXPECT_EQ(p->slotBudget.used, 0);
    }
}

TEST(MovieClip, DeepDepthsAreBoundedByTheSlotBudget) {
    SwfTags five;
    // Depth 65535 makes a list grow to 65536 slots, so a few nested clips use up the budget; 65534
    // then fits into slots already there.
    five.PlaceObject2(65535, 5, 0, 0).PlaceObject2(65534, 5, 0, 0).ShowFrame().End();
    SwfTags t;
    t.DefineSprite(5, 1, five).PlaceObject2(1, 5, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 1);
    ASSERT_TRUE(p);
    p->Step(2);
    EXPECT_LE(p->slotBudget.used, VqPlayer::kMaxDisplaySlots);
    // The lower bound shows that placements went on until the budget ran short, not that they were
    // refused early.
    EXPECT_GT(p->slotBudget.used, VqPlayer::kMaxDisplaySlots / 2);
}
