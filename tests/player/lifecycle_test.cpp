// Loading, playing with gotos, seeks and removals, and destroying the player
// must leave every reference balanced (the sanitizer build checks for leaks
// and use after free) for the fixtures and the outside movies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/player_fixture.h"
#include "tests/support/fixtures.h"

namespace {

// 200 steps with the host's commands and the clip operations mixed in.
void Exercise(TestPlayer& p) {
    for (int step = 0; step < 200; ++step) {
        VqMovieClip& root = p.Root();
        switch (step % 25) {
            // The argument ranges from 0 to FrameCount() + 1, so a goto may aim past the last
            // frame; with 3 frames, step 7 gives 7 % 5 = 2. The added 2 also keeps the divisor
            // above zero.
            case 7: root.GotoFrame(uint32_t(step) % (root.FrameCount() + 2u)); break;
            case 11: root.Seek(uint32_t(step / 3)); break;
            case 13: root.SetPlaying(!root.playing); break;
            case 17: root.Rewind(); break;
            // Steps 19, 44, 69 and 94 give depths 3, 0, 1 and 2; the depth may be empty.
            case 19: root.displayList.RemoveAt(step % 4); break;
            case 23: p.SetSoundEnabled(step % 2 == 0); break;
            default: break;
        }
        p.StepTimeline();
        p.manualClock.Advance(83);
        VqBounds total, changed;
        root.displayList.CollectBounds(total, changed);
    }
}

void PlayAndDestroy(const Bytes& swf, const std::string& what) {
    auto p = LoadPlayer(swf);
    if (!p) return;  // movies that do not load have nothing to play
    Exercise(*p);
    p->actionVM.Clear();
    // The player outlives its root here so that its counters can still be read. A reference held
    // anywhere else would keep a clip alive and liveClips above zero.
    VqReleaseRef(p->rootClip);
    EXPECT_EQ(p->liveClips, 0) << what;
    EXPECT_EQ(p->slotBudget.used, 0) << what;
}

// Clips that act on each other while being removed and placed: the leaf's third frame steers its
// containing clip by path, outer's second frame drops the leaf at depth 1 and goes to a label that
// stands on the root's timeline, and the root's third frame swaps outer for a new instance. No tag
// defines character 1, so the leaf also places an unknown character.
Bytes NestedMovie() {
    SwfTags leaf;
    leaf.PlaceObject2(1, 1, 0, 0).ShowFrame().RemoveObject2(1).ShowFrame();
    leaf.DoAction(act::Script(act::SetTarget("/outer"), act::PrevFrame(), act::SetTarget("../.."),
                              act::Goto(1)))
        .ShowFrame()
        .End();
    SwfTags outer;
    outer.PlaceObject2(1, 20, 0, 0, "leaf").PlaceObject2(2, 20, 5, 5).ShowFrame();
    outer.RemoveObject(20, 1).DoAction(act::Script(act::GotoLabel("back"), act::Play())).ShowFrame();
    outer.End();
    SwfTags t;
    t.DefineSprite(20, 3, leaf).DefineSprite(21, 2, outer);
    t.PlaceObject2(1, 21, 0, 0, "outer").ShowFrame();
    t.FrameLabel("back").DoAction(act::Script(act::WaitForFrame(5, 1), act::Stop(), act::NextFrame()));
    t.ShowFrame().RemoveObject2(1).PlaceObject2(1, 21, 0, 0, "outer").ShowFrame().End();
    SwfHeader h;
    h.frameCount = 3;
    return BuildSwf(h, t);
}

}  // namespace

TEST(PlayerLifecycle, FixtureMoviesBalanceTheirReferences) {
    std::vector<Bytes> movies = FixtureMovies();
    movies.push_back(NestedMovie());
    movies.push_back(LargeMovie(40, false));
    // The nested and the large movie carry the two highest numbers in the failure text.
    for (size_t i = 0; i < movies.size(); ++i) PlayAndDestroy(movies[i], "fixture " + std::to_string(i));
}

TEST(PlayerLifecycle, OutsideMoviesBalanceTheirReferences) {
    int played = 0;
    for (const char* sub : {"gnash-samples", "flash-mx-tags", "movies", "swfdec-image"}) {
        std::string dir = CorpusDir(sub);
        if (dir.empty()) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.path().extension() != ".swf") continue;
            PlayAndDestroy(ReadFileBytes(entry.path().string()), entry.path().string());
            // Counts files tried, including those that do not load.
            ++played;
        }
    }
    if (played == 0) GTEST_SKIP() << "no outside movies: ../shared/corpus is absent";
}
