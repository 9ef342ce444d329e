// Buttons at run time: the player's transitions over a headless frame, the
// state switching and action queuing of FireEvent, the hit test, and the
// lifetime of buttons that are current or have actions queued.
#include <gtest/gtest.h>

#include <vector>

#include "player/button_clip.h"
#include "player/headless_frame.h"
#include "swf/button.h"
#include "tests/player/player_fixture.h"
#include "tests/support/button_writer.h"
#include "tests/support/shape_writer.h"

namespace {

constexpr uint16_t kEvents[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100};

// A square of side px pixels at the origin, drawn clockwise on the screen
// with its fill on the right of the path, the side a sweep fills.
SwfTags& DefineSquare(SwfTags& t, uint16_t id, int32_t px) {
    SwfShape s;
    s.fills.push_back(SwfFill::Solid(200, 0, 0));
    const int32_t w = px * 20;
    s.Polygon({{0, 0}, {w, 0}, {w, w}, {0, w}}, 0, 1);
    SwfBits b;
    b.U16(id);
    b.Rect(0, w, 0, w);
    b.Append(s.WithStyles(1));
    return t.Tag(2, b.Data());
}

// Conditions that report each transition on the timeline holding the
// button: the event's own value in NextFrame actions, so the frames a
// stopped timeline moves on by in one tick spell out the events fired.
std::vector<SwfButtonCondition> Reporting() {
    std::vector<SwfButtonCondition> out;
    for (uint16_t e : kEvents) out.push_back({e, act::Script(Bytes(e, 0x04))});
    return out;
}

// A push button and two track-as-menu buttons of 100-pixel squares side by
// side, and one without a hit state below the push button. The root has
// room to count events in and stops on its first frame.
std::unique_ptr<TestPlayer> Stage() {
    SwfTags t;
    DefineSquare(t, 1, 100);
    t.Tag(34, DefineButton2Body(10, false, {{0x0F, 1, 1}}, Reporting()));
    t.Tag(34, DefineButton2Body(11, true, {{0x0F, 1, 1}}, Reporting()));
    t.Tag(34, DefineButton2Body(12, false, {{0x07, 1, 1}}, Reporting()));
    t.PlaceObject2(3, 10, 0, 0).PlaceObject2(5, 11, 4000, 0).PlaceObject2(6, 11, 8000, 0);
    t.PlaceObject2(8, 12, 0, 4000).DoAction(act::Script(act::Stop())).ShowFrame().End();
    return LoadPlayer(t, 1000);
}

struct Mouse {
    int32_t x, y;
    bool down;
};

// Ticks once and returns the events fired, read off the root's counter.
uint32_t TickFired(TestPlayer& p, VqFrameDrawer& frame, Mouse m) {
    p.Root().currentFrame = 1;
    p.Tick(&frame, m.x, m.y, m.down, true);
    return uint32_t(p.Root().currentFrame - 1);
}

VqButtonClip* ButtonAt(VqMovieClip& clip, int32_t depth) {
    VqMovieClip* c = ChildAt(clip, depth);
    return c && c->isButton ? static_cast<VqButtonClip*>(c) : nullptr;
}

}  // namespace

TEST(ButtonTransitions, MouseSequencesFireTheirEvents) {
    const Mouse out{150, 150, false}, outDown{150, 150, true};
    const Mouse push{50, 50, false}, pushDown{50, 50, true};
    const Mouse menu1Down{250, 50, true}, menu1{250, 50, false}, gapDown{350, 50, true};
    const Mouse menu2Down{450, 50, true};
    struct Step {
        Mouse mouse;
        uint32_t fired;
        int current;  // depth of the current button, 0 for none
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"press on a push button", {{push, 0x01, 3}, {pushDown, 0x04, 3}}},
        {"drag off, back, off and release off",
         {{push, 0x01, 3}, {pushDown, 0x04, 3}, {outDown, 0x10, 3}, {outDown, 0x10, 3},
          {pushDown, 0, 3}, {outDown, 0x10, 3}, {out, 0x02, 0}, {out, 0, 0}}},
        {"release over", {{push, 0x01, 3}, {pushDown, 0x04, 3}, {push, 0x08, 3}, {push, 0, 3}}},
        {"menu drag onto another menu button",
         {{menu1, 0x01, 5}, {menu1Down, 0x04, 5}, {gapDown, 0x100, 0}, {gapDown, 0, 0},
          {menu2Down, 0x80, 6}, {menu2Down, 0, 6}}},
        {"menu to menu directly fires on both",
         {{menu1, 0x01, 5}, {menu1Down, 0x04, 5}, {menu2Down, 0x100 | 0x80, 6}}},
        {"press outside, then move onto a push button", {{outDown, 0, 0}, {pushDown, 0x20, 3}}},
        {"an empty hit state is never current", {{{50, 250, false}, 0, 0}, {{50, 250, true}, 0, 0}}},
        {"outside the window", {{{-1, -1, false}, 0, 0}, {{600, 50, true}, 0, 0}}},
    };
    for (const Case& c : cases) {
        auto p = Stage();
        ASSERT_TRUE(p);
        VqHeadlessFrame frame(*p);
        p->Tick(&frame, -1, -1, false, true);  // the root stops on frame 1
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(TickFired(*p, frame, s.mouse), s.fired) << c.what << ", step " << i;
            VqButtonClip* expected = s.current ? ButtonAt(p->Root(), s.current) : nullptr;
            EXPECT_EQ(p->currentButton, expected) << c.what << ", step " << i;
        }
    }
}

TEST(ButtonTransitions, ShownStateFollowsTheMouse) {
    auto p = Stage();
    ASSERT_TRUE(p);
    VqHeadlessFrame frame(*p);
    p->Tick(&frame, -1, -1, false, true);
    VqButtonClip* b = ButtonAt(p->Root(), 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->currentFrame, kButtonStateUp);
    EXPECT_EQ(b->hitClip->currentFrame, kButtonStateHit);
    const struct {
        Mouse mouse;
        uint16_t state;
    } steps[] = {{{50, 50, false}, kButtonStateOver}, {{50, 50, true}, kButtonStateDown},
                 {{150, 50, true}, kButtonStateDown}, {{50, 50, false}, kButtonStateOver},
                 {{150, 50, false}, kButtonStateUp}};
    for (const auto& s : steps) {
        EXPECT_TRUE(p->Tick(&frame, s.mouse.x, s.mouse.y, s.mouse.down, true));
        EXPECT_EQ(b->currentFrame, s.state);
    }
    EXPECT_FALSE(p->Tick(&frame, 150, 50, false, true));  // nothing to handle
}

TEST(ButtonTransitions, TheHigherOfTwoOverlappingButtonsGetsTheEvents) {
    SwfTags t;
    DefineSquare(t, 1, 100);
    // The lower button toggles the quality on every event it sees.
    std::vector<SwfButtonCondition> toggles = {{0x01FF, act::Script(act::ToggleQuality())}};
    t.Tag(34, DefineButton2Body(10, false, {{0x0F, 1, 1}}, toggles));
    t.Tag(34, DefineButton2Body(11, false, {{0x0F, 1, 1}}, Reporting()));
    t.PlaceObject2(3, 10, 0, 0).PlaceObject2(7, 11, 1000, 1000);
    t.DoAction(act::Script(act::Stop())).ShowFrame().End();
    auto p = LoadPlayer(t, 1000);
    ASSERT_TRUE(p);
    VqHeadlessFrame frame(*p);
    p->Tick(&frame, -1, -1, false, true);
    EXPECT_EQ(TickFired(*p, frame, {80, 80, false}), 0x01u);
    EXPECT_EQ(TickFired(*p, frame, {80, 80, true}), 0x04u);
    EXPECT_EQ(p->currentButton, ButtonAt(p->Root(), 7));
    EXPECT_TRUE(p->highQuality);
    // Where only the lower one lies, it takes over.
    EXPECT_EQ(TickFired(*p, frame, {20, 20, false}), 0x02u);
    EXPECT_EQ(p->currentButton, ButtonAt(p->Root(), 3));
    EXPECT_FALSE(p->highQuality);
}

TEST(ButtonTransitions, AButtonInsideASpriteActsOnTheSprite) {
    SwfTags inner;
    inner.PlaceObject2(1, 10, 2000, 2000).DoAction(act::Script(act::Stop())).ShowFrame().End();
    SwfTags t;
    DefineSquare(t, 1, 100);
    t.Tag(34, DefineButton2Body(10, false, {{0x0F, 1, 1}}, Reporting()));
    t.DefineSprite(20, 1000, inner);
    t.PlaceObject2(2, 20, 0, 0).DoAction(act::Script(act::Stop())).ShowFrame().End();
    auto p = LoadPlayer(t, 1000);
    ASSERT_TRUE(p);
    VqHeadlessFrame frame(*p);
    p->Step(2);
    VqMovieClip* sprite = ChildAt(p->Root(), 2);
    ASSERT_TRUE(sprite);
    const uint16_t before = sprite->currentFrame;
    p->Tick(&frame, 150, 150, false, true);  // inside the square moved by 100 pixels
    EXPECT_EQ(sprite->currentFrame, before + 0x01);
    EXPECT_EQ(p->Root().currentFrame, 1);
    EXPECT_EQ(p->currentButton, ButtonAt(*sprite, 1));
}

TEST(ButtonClip, FireEventSwitchesStatesAndQueuesMatchingActions) {
    SwfTags t;
    DefineSquare(t, 1, 100);
    DefineSquare(t, 2, 50);
    // Depth 1 only in the up state; depth 2 in over and down. One condition
    // answers release or roll-over, one only a key press.
    t.Tag(34, DefineButton2Body(10, false, {{0x09, 1, 1}, {0x06, 2, 2}},
                                {{0x0009, act::Script(act::NextFrame())},
                                 {0xFE00, act::Script(act::ToggleQuality())}}));
    t.PlaceObject2(3, 10, 0, 0).DoAction(act::Script(act::Stop())).ShowFrame().End();
    auto p = LoadPlayer(t, 100);
    ASSERT_TRUE(p);
    p->Step();
    VqButtonClip* b = ButtonAt(p->Root(), 3);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->displayList.At(1));
    EXPECT_FALSE(b->displayList.At(2));

    EXPECT_TRUE(b->FireEvent(kButtonIdleToOverUp, p->actionVM));
    EXPECT_FALSE(b->displayList.At(1));
    ASSERT_TRUE(b->displayList.At(2));
    EXPECT_EQ(p->actionVM.QueuedCount(), 1);  // the NextFrame block

    // The state already shown: the same objects stay, actions still queue.
    VqDListObject* shown = b->displayList.At(2);
    EXPECT_TRUE(b->FireEvent(kButtonOverDownToOverUp, p->actionVM));
    EXPECT_EQ(b->displayList.At(2), shown);
    EXPECT_EQ(p->actionVM.QueuedCount(), 2);

    // Every transition but the two in the mask leaves the queue alone; the
    // key-press condition never matches; other values are no transition.
    for (uint16_t e : kEvents) {
        if (e == 0x0001 || e == 0x0008) continue;
        EXPECT_TRUE(b->FireEvent(e, p->actionVM));
    }
    EXPECT_EQ(p->actionVM.QueuedCount(), 2);
    EXPECT_FALSE(b->FireEvent(0x0200, p->actionVM));
    EXPECT_FALSE(b->FireEvent(0, p->actionVM));

    EXPECT_TRUE(b->FireEvent(kButtonOverUpToIdle, p->actionVM));
    EXPECT_TRUE(b->displayList.At(1));  // back in the up state
    EXPECT_FALSE(b->displayList.At(2));
    p->actionVM.Run();
    EXPECT_EQ(p->Root().currentFrame, 3);  // two NextFrames reached the root
    EXPECT_TRUE(p->highQuality);
}

TEST(ButtonClip, BoundsComeFromTheShownStateNotTheHitState) {
    SwfTags t;
    DefineSquare(t, 1, 100);
    DefineSquare(t, 2, 10);
    t.Tag(34, DefineButton2Body(10, false, {{0x07, 2, 1}, {0x08, 1, 1}}, {}));
    t.PlaceObject2(3, 10, 2000, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 1);
    ASSERT_TRUE(p);
    p->Step();
    VqBounds total, changed;
    p->Root().displayList.CollectBounds(total, changed);
    EXPECT_FLOAT_EQ(total.xMin, 2000);
    EXPECT_FLOAT_EQ(total.xMax, 2200);
    EXPECT_FLOAT_EQ(total.yMax, 200);
    // The hit area is the larger square: the mouse finds it beyond the
    // small square that is shown.
    VqHeadlessFrame frame(*p);
    frame.RenderFrame(150, 50);
    EXPECT_EQ(frame.HitResult(), ButtonAt(p->Root(), 3));
}

TEST(HeadlessFrame, ShapesAreHitInsideTheirFillOnly) {
    SwfTags t;
    // A ring: an outer square with its fill on the right of a clockwise
    // path, an inner square running the other way with the same fill on
    // its right, leaving a hole. And a curved lens.
    SwfShape ring;
    ring.fills.push_back(SwfFill::Solid(1, 2, 3));
    ring.Polygon({{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}}, 0, 1);
    ring.Polygon({{500, 500}, {500, 1500}, {1500, 1500}, {1500, 500}}, 0, 1);
    SwfBits b;
    b.U16(1);
    b.Rect(0, 2000, 0, 2000);
    b.Append(ring.WithStyles(1));
    t.Tag(2, b.Data());
    SwfShape lens;
    lens.fills.push_back(SwfFill::Solid(1, 2, 3));
    lens.MoveTo(0, 1000).Styles(0, 1).Curve(1000, -1000, 1000, 1000).Curve(-1000, 1000, -1000, -1000);
    SwfBits l;
    l.U16(2);
    l.Rect(0, 2000, 0, 2000);
    l.Append(lens.WithStyles(1));
    t.Tag(2, l.Data()).ShowFrame().End();
    auto p = LoadPlayer(t, 1);
    ASSERT_TRUE(p);
    auto* ringShape = static_cast<VqShape*>(p->dictionary.GetChar(1));
    auto* lensShape = static_cast<VqShape*>(p->dictionary.GetChar(2));
    ASSERT_TRUE(ringShape && lensShape);
    VqMatrix pixels;  // twips to pixels
    pixels.scaleX = pixels.scaleY = 0.05f;
    VqMatrix mirrored = pixels;
    mirrored.scaleX = -0.05f;
    mirrored.translateX = 100;
    const struct {
        const VqShape* shape;
        const VqMatrix* matrix;
        float x, y;
        bool hit;
    } cases[] = {
        {ringShape, &pixels, 10, 10, true},    {ringShape, &pixels, 50, 50, false},
        {ringShape, &pixels, 90, 50, true},    {ringShape, &pixels, 101, 50, false},
        {ringShape, &mirrored, 10, 10, true},  {ringShape, &mirrored, 50, 50, false},
        {lensShape, &pixels, 50, 50, true},    {lensShape, &pixels, 50, 30, true},
        {lensShape, &pixels, 50, 20, false},   {lensShape, &pixels, 5, 50, true},
        {lensShape, &pixels, 2, 40, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VqHeadlessFrame::ShapeContains(*c.shape, *c.matrix, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(ButtonLifetime, ButtonsGoneWhileCurrentOrQueuedAreNotTouched) {
    // Frame 1 shows the button; frame 2 removes it; the root loops.
    SwfTags t;
    DefineSquare(t, 1, 100);
    t.Tag(34, DefineButton2Body(10, false, {{0x0F, 1, 1}}, {{0x01FF, act::Script(act::ToggleQuality())}}));
    t.PlaceObject2(3, 10, 0, 0).ShowFrame();
    t.RemoveObject2(3).ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    VqHeadlessFrame frame(*p);
    p->Tick(&frame, 50, 50, false, true);
    ASSERT_TRUE(p->currentButton);
    // Pressed; then the button is removed while current, with the mouse
    // held and with ticks that do not render (the last hit is reused).
    p->Tick(&frame, 50, 50, true, false);
    EXPECT_FALSE(p->Root().displayList.At(3));
    p->Tick(&frame, 50, 50, true, false);
    p->Tick(&frame, 50, 50, false, false);
    EXPECT_FALSE(p->currentButton);  // released off a button that is gone
    // Back on frame 1 a new button appears under the mouse.
    p->Tick(&frame, 50, 50, false, true);
    VqButtonClip* fresh = ButtonAt(p->Root(), 3);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(p->currentButton, fresh);
    // Its actions queued, then the player goes with the button current.
    EXPECT_TRUE(fresh->FireEvent(kButtonOverUpToOverDown, p->actionVM));
    EXPECT_GT(p->actionVM.QueuedCount(), 0);
    p.reset();  // the sanitizer build reports any leak or use after free
}

TEST(ButtonLifetime, AButtonWhoseStatesPlaceItselfStopsAtTheNestingLimit) {
    SwfTags t;
    DefineSquare(t, 1, 100);
    t.Tag(34, DefineButton2Body(10, false, {{0x0F, 1, 1}, {0x0F, 10, 2}}, {}));
    t.PlaceObject2(1, 10, 0, 0).ShowFrame().End();
    auto p = LoadPlayer(t, 1);
    ASSERT_TRUE(p);
    VqHeadlessFrame frame(*p);
    for (int i = 0; i < 3; ++i) p->Tick(&frame, 50, 50, i == 1, true);
    EXPECT_LE(p->liveClips, VqPlayer::kMaxLiveClips);
    EXPECT_TRUE(p->currentButton);
}
