#include <gtest/gtest.h>

#include <string>

#include "player/action_vm.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "script/vm.h"
#include "swf/actions.h"
#include "tests/player/player_fixture.h"

namespace {

// A one-frame sprite whose frame runs the given actions.
SwfTags& ScriptSprite(SwfTags& t, uint16_t id, const Bytes& script, uint16_t frames = 1) {
    SwfTags inner;
    inner.DoAction(script).ShowFrame();
    for (uint16_t i = 1; i < frames; ++i) inner.ShowFrame();
    inner.End();
    return t.DefineSprite(id, frames, inner);
}

}  // namespace

TEST(ActionVM, StopThenPlayLeavesTheClipPlaying) {
    SwfTags t;
    t.DoAction(act::Script(act::Stop(), act::Play())).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->Step();
    EXPECT_TRUE(p->Root().playing);
    EXPECT_EQ(p->CurrentFrame(), 1);
}

TEST(ActionVM, BranchesAreTakenAndUnknownCodesAreSkipped) {
    // Push true, If over a Stop, Jump over a Play, codes the format does
    // not have, then the last Stop: the branches skip what they cover.
    Bytes script = act::Script(Bytes{0x96, 0x02, 0x00, 0x05, 0x01}, Bytes{0x9D, 0x02, 0x00, 0x01, 0x00},
                               act::Stop(), Bytes{0x99, 0x02, 0x00, 0x01, 0x00}, act::Play(), Bytes{0x19},
                               Bytes{0xC0, 0x01, 0x00, 0x00}, act::Stop());
    SwfTags t;
    t.DoAction(script).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->Step();
    EXPECT_FALSE(p->Root().playing);
    EXPECT_EQ(p->actionVM.QueuedCount(), 0);
    VqTArray<VqScriptVM::Unsupported> unsupported;
    VqTArray<VqScriptVM::ScriptError> errors;
    p->scripts.Machine()->TakeReport(unsupported, errors);
    ASSERT_EQ(unsupported.Count(), 2);
    EXPECT_STREQ(unsupported[0].name, "action 0x19");
}

TEST(ActionVM, SetTargetPaths) {
    struct Case {
        std::string path;
        const char* stopped;  // which clip the Stop that follows reaches
    };
    const Case cases[] = {
        {"/kid", "kid"},        {"kid", "kid"},        {"/kid/grandkid", "grandkid"},
        {"", "root"},           {"/", "root"},         {"..", "root"},
        {"./kid/.", "kid"},     {"/kid/..", "root"},   {"/kid//grandkid/", "grandkid"},
        {"missing", "none"},    {"/kid/missing/..", "none"},
        {"/Kid", "kid"},  // names ignore case up to SWF 6 (the fixture's version)
    };
    for (const Case& c : cases) {
        SwfTags t;
        ScriptSprite(t, 8, act::Script(), 3);
        SwfTags kid;
        kid.PlaceObject2(1, 8, 0, 0, "grandkid").ShowFrame().ShowFrame().ShowFrame().End();
        t.DefineSprite(9, 3, kid);
        t.PlaceObject2(1, 9, 0, 0, "kid").ShowFrame();
        t.DoAction(act::Script(act::SetTarget(c.path), act::Stop())).ShowFrame().ShowFrame().End();
        auto p = LoadPlayer(t, 3);
        ASSERT_TRUE(p);
        p->Step(2);
        VqMovieClip* kidClip = ChildAt(p->Root(), 1);
        ASSERT_TRUE(kidClip);
        VqMovieClip* grandkid = ChildAt(*kidClip, 1);
        ASSERT_TRUE(grandkid);
        std::string stopped = !p->Root().playing ? "root"
                              : !kidClip->playing ? "kid"
                              : !grandkid->playing ? "grandkid"
                                                   : "none";
        EXPECT_EQ(stopped, c.stopped) << "path \"" << c.path << "\"";
    }
}

TEST(ActionVM, EmptyTargetNameReturnsToTheRootForTheRestOfTheRun) {
    SwfTags t;
    ScriptSprite(t, 9, act::Script(act::Stop()), 3);
    t.PlaceObject2(1, 9, 0, 0, "kid").ShowFrame();
    t.DoAction(act::Script(act::SetTarget("/kid"), act::Play(), act::SetTarget(""), act::Stop()));
    t.ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 3);
    ASSERT_TRUE(p);
    p->Step();
    VqMovieClip* kid = ChildAt(p->Root(), 1);
    ASSERT_TRUE(kid);
    EXPECT_FALSE(kid->playing);  // its own first frame stops it
    p->Step();
    EXPECT_TRUE(kid->playing);
    EXPECT_FALSE(p->Root().playing);
}

TEST(ActionVM, SiblingPathFromASpriteFrame) {
    SwfTags t;
    ScriptSprite(t, 8, act::Script(), 3);
    ScriptSprite(t, 9, act::Script(act::SetTarget("../other"), act::Stop()), 3);
    t.PlaceObject2(1, 9, 0, 0, "speaker").PlaceObject2(2, 8, 0, 0, "other").ShowFrame().End();
    auto p = LoadPlayer(t, 1);
    ASSERT_TRUE(p);
    p->Step();
    EXPECT_TRUE(ChildAt(p->Root(), 1)->playing);
    EXPECT_FALSE(ChildAt(p->Root(), 2)->playing);
    EXPECT_TRUE(p->Root().playing);
}

TEST(ActionVM, GotoLabelExactCaseAndNumeric) {
    struct Case {
        std::string label;
        int frameAfter;  // currentFrame after the run
    };
    const Case cases[] = {
        {"Intro", 4},  // first frame carrying the label is 3; the counter is one past it
        {"intro", 1},  // labels are case-sensitive
        {"12", 13},    // no such label: read as the 0-based frame 12
        {"12abc", 13}, {"a12", 1}, {"", 1}, {"99999", 1},
    };
    for (const Case& c : cases) {
        SwfTags t;
        t.DoAction(act::Script(act::GotoLabel(c.label))).ShowFrame();
        t.ShowFrame().ShowFrame().FrameLabel("Intro").ShowFrame();
        for (int i = 4; i < 20; ++i) t.ShowFrame();
        t.End();
        auto p = LoadPlayer(t, 20, false);
        ASSERT_TRUE(p);
        p->Step();
        EXPECT_EQ(p->CurrentFrame(), c.frameAfter) << "label \"" << c.label << "\"";
        EXPECT_TRUE(p->Root().playing);
    }
}

TEST(ActionVM, GotoFrameActionsRunInTheSameRun) {
    SwfTags t;
    t.DoAction(act::Script(act::Goto(3), act::ToggleQuality())).ShowFrame();
    t.ShowFrame().ShowFrame();
    t.DoAction(act::Script(act::Stop(), act::ToggleQuality(), act::ToggleQuality())).ShowFrame();
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 5);
    ASSERT_TRUE(p);
    p->Step();
    EXPECT_FALSE(p->Root().playing);
    EXPECT_EQ(p->CurrentFrame(), 4);
    EXPECT_FALSE(p->highQuality);  // three toggles ran
    EXPECT_EQ(p->actionVM.QueuedCount(), 0);
}

TEST(ActionVM, GotosThatLeadToEachOtherEndWithinTheRun) {
    // Frame 2 goes to itself and stops (an authoring idiom); frames 5 and 6
    // send each other back and forth.
    SwfTags t;
    t.ShowFrame().ShowFrame();
    t.DoAction(act::Script(act::Goto(2), act::Stop())).ShowFrame();
    t.ShowFrame().ShowFrame();
    t.DoAction(act::Script(act::Goto(6))).ShowFrame();
    t.DoAction(act::Script(act::Goto(5))).ShowFrame().End();
    auto p = LoadPlayer(t, 7);
    ASSERT_TRUE(p);
    p->Step(3);
    EXPECT_FALSE(p->Root().playing);
    EXPECT_EQ(p->CurrentFrame(), 3);

    p->Root().Seek(5);
    p->Root().SetPlaying(true);
    p->Step();
    EXPECT_TRUE(p->Root().playing);
    EXPECT_EQ(p->actionVM.QueuedCount(), 0);
}

TEST(ActionVM, WaitForFrameSkipsOnceThenNever) {
    SwfTags t;
    t.DoAction(act::Script(act::WaitForFrame(1, 1), act::Stop())).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->Step();
    EXPECT_TRUE(p->Root().playing);  // the Stop was skipped
    p->Step();
    EXPECT_TRUE(p->Root().playing);
    p->Step();  // frame 0 again: the frame now counts as loaded
    EXPECT_FALSE(p->Root().playing);
}

TEST(ActionVM, WaitForFrameSkipReachesOnlyAsFarAsTheQueue) {
    // Skip 2 with one record left; the run ends and the next run is clean.
    SwfTags t;
    t.DoAction(act::Script(act::WaitForFrame(1, 2), act::Stop())).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    p->manualClock.now = 0;  // a clock reading 0 must still mark the record as run
    p->Step();
    EXPECT_TRUE(p->Root().playing);
    EXPECT_EQ(p->actionVM.QueuedCount(), 0);
    p->Step(2);
    EXPECT_FALSE(p->Root().playing);
}

TEST(ActionVM, ToggleQualityNeedsNoTargetAndUrlsChangeNothing) {
    Bytes getUrl = {0x83, 0x10, 0x00};
    for (char ch : std::string("fscommand:quit")) getUrl.push_back(uint8_t(ch));
    getUrl.push_back(0);
    getUrl.push_back(0);  // an empty window name
    SwfTags t;
    t.DoAction(act::Script(act::SetTarget("nowhere"), act::ToggleQuality(), act::Stop(), getUrl,
                           act::Op(0x09)));
    t.ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->highQuality);
    p->Step();
    EXPECT_FALSE(p->highQuality);
    EXPECT_TRUE(p->Root().playing);  // the Stop had no target
}

TEST(ActionVM, ActionsOfARemovedClipDoNotRun) {
    // The root's goto removes the sprite whose own actions are queued behind
    // it; they do not run, so its ".." Stop never reaches the root.
    SwfTags t;
    ScriptSprite(t, 9, act::Script(act::SetTarget(".."), act::Stop(), act::NextFrame()), 3);
    t.PlaceObject2(1, 9, 0, 0, "kid").DoAction(act::Script(act::Goto(2))).ShowFrame();
    t.RemoveObject2(1).ShowFrame().ShowFrame().End();
    auto p = LoadPlayer(t, 3);
    ASSERT_TRUE(p);
    p->Step();
    EXPECT_TRUE(p->Root().playing);
    EXPECT_EQ(p->CurrentFrame(), 3);
    EXPECT_EQ(p->liveClips, 1);
}

TEST(ActionVM, EnqueueRunAndClearHoldReferences) {
    VqActionVM vm;
    const uint8_t bytes[] = {0x07, 0x00};
    VqActionBlock* block = VqDecodeActionBlock(bytes, 2, 6);
    auto* clip = new VqMovieClip(nullptr);
    clip->AddRef();
    ASSERT_TRUE(vm.Enqueue(block, clip));
    ASSERT_TRUE(vm.Enqueue(block, clip));
    EXPECT_EQ(block->refCount, 3);
    EXPECT_EQ(clip->refCount, 3);
    EXPECT_TRUE(vm.Run());
    EXPECT_EQ(block->refCount, 1);
    ASSERT_TRUE(vm.Enqueue(block, clip));
    vm.Clear();
    EXPECT_EQ(block->refCount, 1);
    EXPECT_EQ(clip->refCount, 1);
    EXPECT_EQ(vm.QueuedCount(), 0);
    block->Release();
    clip->Release();
}
