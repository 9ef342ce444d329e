// Buttons through the OpenGL backend: the hit pass of the drawing walk as
// the player's frame drawer, its states in the drawn pixels, the actions
// of a release, and agreement with the headless hit test on a fixture and
// on a real movie.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/button_clip.h"
#include "player/drawn_frame.h"
#include "player/headless_frame.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "swf/button.h"
#include "swf/reader.h"
#include "tests/support/button_movie.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/png.h"

namespace {

namespace bm = button_movie;

// A movie played by the player with its frames drawn into a headless view,
// and the same movie in a second player ticked with the headless frame.
struct TwoPlayers {
    VqPlayer player, headlessPlayer;
    VqPlayerScene scene{player};
    VqHeadlessView view;
    std::unique_ptr<VqGLDraw> draw;
    std::unique_ptr<VqDrawnFrame> drawn;
    std::unique_ptr<VqHeadlessFrame> headless;

    static bool Load(VqPlayer& p, const Bytes& swf) {
        p.loop = true;
        MemoryStream stream(swf);
        VqSwfReader reader;
        return p.Init() && reader.LoadMovie(stream, p);
    }
    // False when there is no GL context; a fixture that does not load fails.
    bool Open(const Bytes& swf, int32_t w, int32_t h) {
        if (!Load(player, swf) || !Load(headlessPlayer, swf)) {
            ADD_FAILURE() << "the movie does not load";
            return false;
        }
        if (view.Open(w, h) != 0) return false;
        draw = std::make_unique<VqGLDraw>(&player, &scene, view.TakeView());
        draw->dictionary = &player.dictionary;
        if (!draw->Init()) return false;
        drawn = std::make_unique<VqDrawnFrame>(*draw);
        headless = std::make_unique<VqHeadlessFrame>(headlessPlayer, w, h);
        return true;
    }
    ~TwoPlayers() {
        drawn.reset();
        draw.reset();
    }
    RgbaImage Image() const {
        RgbaImage image;
        image.width = view.Width();
        image.height = view.Height();
        image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
        EXPECT_TRUE(view.ReadPresented(draw->View(), image.pixels.data()));
        return image;
    }
};

#define OPEN_OR_SKIP(t, ...)                                                   \
    do {                                                                       \
        if (!(t).Open(__VA_ARGS__)) GTEST_SKIP() << "no headless GL context"; \
    } while (0)

struct Mouse {
    int32_t x, y;
    bool down;
};

// What a tick left behind, for comparing the two players.
struct After {
    bool handled;
    int32_t currentDepth;  // of the current button, 0 for none
    int32_t state;         // its shown state, -1 for none
    int32_t rootFrame;
    bool operator==(const After&) const = default;
};

std::string Text(const After& a) {
    return "handled " + std::to_string(a.handled) + ", button at depth " + std::to_string(a.currentDepth) +
           " in state " + std::to_string(a.state) + ", root frame " + std::to_string(a.rootFrame);
}

int32_t DepthOf(const VqButtonClip* b) {
    if (!b || !b->parent) return 0;
    const VqDisplayList& list = b->parent->displayList;
    for (int32_t d = 0; d < list.SlotCount(); ++d)
        if (list.At(d) && list.At(d)->clip == b) return d;
    return -1;
}

After TickOnce(VqPlayer& p, VqFrameDrawer& frame, Mouse m) {
    After a;
    a.handled = p.Tick(&frame, m.x, m.y, m.down, true);
    a.currentDepth = DepthOf(p.currentButton);
    a.state = p.currentButton ? int32_t(p.currentButton->currentFrame) : -1;
    a.rootFrame = p.rootClip ? int32_t(p.rootClip->currentFrame) : -1;
    return a;
}

void ExpectColour(const RgbaImage& image, int32_t x, int32_t y, const uint8_t rgb[3], const std::string& what) {
    const uint8_t* p = image.At(x, y);
    EXPECT_TRUE(p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2])
        << what << " at " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

}  // namespace

TEST(ButtonsDrawn, StatesShowInThePixelsAndAReleaseOverRunsItsActions) {
    TwoPlayers t;
    OPEN_OR_SKIP(t, bm::Build(), bm::kStageW, bm::kStageH);
    struct Step {
        const char* what;
        Mouse mouse;
        const uint8_t* shown;  // the colour inside the shown square
        bool marker;           // the second frame's marker is shown
    } steps[] = {
        {"outside", {-1, -1, false}, bm::kUp, false},
        {"over the shown square", {30, 20, false}, bm::kUp, false},  // switched after drawing
        {"still over it", {30, 20, false}, bm::kOver, false},
        {"still over it, nothing changed", {30, 20, false}, bm::kOver, false},
        {"pressed", {30, 20, true}, bm::kOver, false},
        {"held", {30, 20, true}, bm::kDown, false},
        {"released over the hit area only", {45, 35, false}, bm::kDown, false},
        {"the action has run", {45, 35, false}, bm::kOver, true},
        {"off the hit area", {55, 35, false}, bm::kOver, true},
        {"gone", {55, 35, false}, bm::kUp, true},
    };
    for (const Step& s : steps) {
        const After gl = TickOnce(t.player, *t.drawn, s.mouse);
        const After headless = TickOnce(t.headlessPlayer, *t.headless, s.mouse);
        EXPECT_EQ(gl, headless) << s.what << ": drawn " << Text(gl) << "; headless " << Text(headless);
        const RgbaImage image = t.Image();
        ExpectColour(image, 30, 20, s.shown, s.what);
        ExpectColour(image, 45, 35, bm::kBackground, std::string(s.what) + ", the hit area is not drawn");
        ExpectColour(image, 5, 55, s.marker ? bm::kMarker : bm::kBackground, std::string(s.what) + ", marker");
    }
    EXPECT_EQ(t.player.currentButton, nullptr);
}

// A frame in which nothing changed is not drawn, but its hit test still
// runs: the button under a still mouse stays current.
TEST(ButtonsDrawn, AStillMouseKeepsTheButtonWhenNothingIsRedrawn) {
    TwoPlayers t;
    OPEN_OR_SKIP(t, bm::Build(true), bm::kStageW, bm::kStageH);
    for (int i = 0; i < 5; ++i) {
        const After a = TickOnce(t.player, *t.drawn, {30, 20, false});
        EXPECT_EQ(a.handled, i == 0) << "tick " << i;
    }
    ASSERT_TRUE(t.draw->stats.partial);
    ASSERT_FALSE(t.draw->stats.drew) << "the last frames changed nothing and drew nothing";
    ASSERT_NE(t.player.currentButton, nullptr);
    EXPECT_EQ(t.player.currentButton->currentFrame, 1);
    // Pressing on a stage that changed nothing is still a press on it.
    const After pressed = TickOnce(t.player, *t.drawn, {30, 20, true});
    EXPECT_TRUE(pressed.handled);
    EXPECT_EQ(pressed.state, 2);
}

// A walk of the mouse over the stage, pressed and released at random, gives
// the same transitions, shown states and actions through either drawer.
TEST(ButtonsDrawn, RandomMouseWalksAgreeWithTheHeadlessHitTest) {
    TwoPlayers t;
    OPEN_OR_SKIP(t, bm::Build(), bm::kStageW, bm::kStageH);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int32_t currentSteps = 0;
    for (int i = 0; i < 300; ++i) {
        const Mouse m{int32_t(next(bm::kStageW + 10)) - 5, int32_t(next(bm::kStageH + 10)) - 5, next(3) == 0};
        const After gl = TickOnce(t.player, *t.drawn, m);
        const After headless = TickOnce(t.headlessPlayer, *t.headless, m);
        ASSERT_EQ(gl, headless) << "step " << i << " at " << m.x << "," << m.y << (m.down ? " down" : "")
                                << ": drawn " << Text(gl) << "; headless " << Text(headless);
        currentSteps += gl.currentDepth != 0;
    }
    EXPECT_GT(currentSteps, 10) << "the walk hardly met the button";
}

// The real movie's hit area is twice its shown rectangle: the shown one
// covers (37.5, 23) to (102.5, 59), the hit one (37.5, 23) to (167.5, 95).
TEST(ButtonsDrawn, CorpusButtonHitAreaAgreesWithTheHeadlessHitTest) {
    const std::string dir = CorpusDir("flash-mx-tags");
    if (dir.empty()) GTEST_SKIP() << "corpus folder flash-mx-tags is absent";
    const Bytes swf = ReadFileBytes(dir + "/DefineButton-MX.swf");
    ASSERT_FALSE(swf.empty());
    TwoPlayers t;
    OPEN_OR_SKIP(t, swf, 550, 400);
    TickOnce(t.player, *t.drawn, {-1, -1, false});
    TickOnce(t.headlessPlayer, *t.headless, {-1, -1, false});
    VqMovieClip* button = t.player.rootClip->displayList.At(1)->clip;
    VqMovieClip* headlessButton = t.headlessPlayer.rootClip->displayList.At(1)->clip;
    int64_t hits = 0, points = 0;
    for (int32_t y = 0; y < 120; y += 1) {
        // On the hit area's top row a point lies exactly on its edge, where
        // the scan-line rule (half-open rows) and the trapezoid test (open
        // rows) differ by design.
        if (y == 23) continue;
        for (int32_t x = 20; x < 190; x += 3) {
            t.drawn->RenderFrame(x, y);
            t.headless->RenderFrame(x, y);
            const bool gl = t.drawn->HitResult() == button;
            const bool headless = t.headless->HitResult() == headlessButton;
            ASSERT_EQ(gl, headless) << "at " << x << "," << y;
            ASSERT_EQ(gl, x > 37 && x < 168 && y > 23 && y < 95) << "at " << x << "," << y;
            hits += gl;
            ++points;
        }
    }
    EXPECT_GT(hits, 1000);
    // Its one condition is a release over it; outside the shown rectangle
    // but inside the hit area the press and release are handled.
    const Mouse path[] = {{150, 80, false}, {150, 80, true}, {150, 80, false}};
    const bool expected[] = {true, true, true};
    for (int i = 0; i < 3; ++i) {
        const After gl = TickOnce(t.player, *t.drawn, path[i]);
        EXPECT_EQ(gl.handled, expected[i]) << "step " << i;
        EXPECT_EQ(gl.currentDepth, 1) << "step " << i;
    }
    EXPECT_EQ(t.player.currentButton->currentFrame, 1);
}
