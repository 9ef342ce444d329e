// The drawing interface's own work: matrix and colour-transform
// arithmetic, culling against the clip rectangle, the dispatch by kind, the
// button hit pass and the mouse bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/draw.h"
#include "render/draw_math.h"
#include "swf/character.h"
#include "swf/shape.h"

namespace {

// The six arguments are the matrix written row by row: x' = sx * x + rs1 * y + tx and y' = rs0 * x
// + sy * y + ty. rs1 therefore comes before rs0, and swapping the two turns every rotated case in
// these tests the other way.
VqMatrix M(float sx, float rs1, float rs0, float sy, float tx, float ty) {
    VqMatrix m;
    m.scaleX = sx, m.rotateSkew1 = rs1, m.rotateSkew0 = rs0, m.scaleY = sy, m.translateX = tx, m.translateY = ty;
    return m;
}

// Checks the argument order as well as the product. The origin goes through the child to (7, 11),
// then through the parent to x = 3.5 - 13.75 + 100 = 89.75 and y = 14 + 33 - 40 = 7. Applied the
// other way round, x would come out as -223.
TEST(DrawMath, ConcatenationAppliesTheChildThenTheParent) {
    const VqMatrix parent = M(0.5f, -1.25f, 2, 3, 100, -40);
    const VqMatrix child = M(-2, 0.75f, 1.5f, 0.25f, 7, 11);
    const VqMatrix both = VqConcatMatrix(parent, child);
    // The origin tests the translations alone; the other two points bring in the scale and skew
    // terms, with mixed signs.
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, {10.0f, -3.0f}, {-250.0f, 77.0f}}) {
        float cx, cy, px, py, bx, by;
        VqTransformPoint(child, x, y, cx, cy);
        VqTransformPoint(parent, cx, cy, px, py);
        VqTransformPoint(both, x, y, bx, by);
        EXPECT_NEAR(bx, px, 1e-3);
        EXPECT_NEAR(by, py, 1e-3);
    }
}

// The determinant here is 2 * 0.25 + 0.5 * 1.5 = 1.25, so an inverse exists. The point (12, -34)
// maps to (341, -10.5) and has to come back from there.
TEST(DrawMath, InverseUndoesTheMatrixAndASingularOneInvertsToTheIdentity) {
    const VqMatrix m = M(2, -0.5f, 1.5f, 0.25f, 300, -20);
    const VqMatrix inv = VqInvertMatrix(m);
    float x, y, bx, by;
    VqTransformPoint(m, 12, -34, x, y);
    VqTransformPoint(inv, x, y, bx, by);
    EXPECT_NEAR(bx, 12, 1e-3);
    EXPECT_NEAR(by, -34, 1e-3);
    // Each of these has a zero determinant, the last two with no zero coefficient: 1 * 4 - 2 * 2
    // and 3 * 2 - 6 * 1. A test for a zero scale would not catch them. The translation is dropped
    // as well, so the result is a full identity.
    for (const VqMatrix& singular : {M(0, 0, 0, 0, 5, 5), M(1, 2, 2, 4, 10, 20), M(3, 6, 1, 2, 1, 1)}) {
        const VqMatrix r = VqInvertMatrix(singular);
        EXPECT_EQ(r.scaleX, 1);
        EXPECT_EQ(r.scaleY, 1);
        EXPECT_EQ(r.rotateSkew0, 0);
        EXPECT_EQ(r.rotateSkew1, 0);
        EXPECT_EQ(r.translateX, 0);
        EXPECT_EQ(r.translateY, 0);
    }
}

// An eighth of a turn makes every extreme come from a different corner: (0, 20) gives xMin, (10,
// 0) xMax, (0, 0) yMin and (10, 20) yMax. Mapping just the box's own minimum and maximum corners
// would give x from about -2.07 to 5 and lose both sides.
TEST(DrawMath, BoxTransformTakesTheFourCorners) {
    VqDrawBox box{0, 10, 0, 20, false};
    const VqDrawBox r = VqTransformBox(M(0.70710678f, -0.70710678f, 0.70710678f, 0.70710678f, 5, 0), box);
    EXPECT_NEAR(r.xMin, 5 - 20 * 0.70710678f, 1e-4);
    EXPECT_NEAR(r.xMax, 5 + 10 * 0.70710678f, 1e-4);
    EXPECT_NEAR(r.yMin, 0, 1e-4);
    EXPECT_NEAR(r.yMax, 30 * 0.70710678f, 1e-4);
    EXPECT_FALSE(r.empty);
    // An empty box has no corners to map, so it has to stay empty under a matrix that scales and
    // moves.
    EXPECT_TRUE(VqTransformBox(M(2, 0, 0, 2, 1, 1), VqDrawBox()).empty);
}

// Multipliers are fixed point with 256 as one. The child's addend passes through the parent's
// multiplier before the parent's addend joins it: red is 100 * 128 >> 8 = 50, plus 10, giving 60,
// and alpha is 30 * 512 >> 8 = 60, less 20, giving 40.
TEST(DrawMath, ColourTransformsCombineAndClamp) {
    VqCxform parent, child, out;
    parent.addRed = 10, parent.multRed = 128;
    parent.addAlpha = -20, parent.multAlpha = 512;
    child.addRed = 100, child.multRed = 384;
    child.addAlpha = 30, child.multAlpha = 64;
    // Null stands for no transform. With one side missing the other's own address comes back, so a
    // caller has to use the returned pointer and not read the output argument.
    EXPECT_EQ(VqConcatCxform(nullptr, &child, out), &child);
    EXPECT_EQ(VqConcatCxform(&parent, nullptr, out), &parent);
    EXPECT_EQ(VqConcatCxform(nullptr, nullptr, out), nullptr);
    ASSERT_EQ(VqConcatCxform(&parent, &child, out), &out);
    EXPECT_EQ(out.multRed, 128 * 384 >> 8);
    EXPECT_EQ(out.addRed, (100 * 128 >> 8) + 10);
    EXPECT_EQ(out.multAlpha, 512 * 64 >> 8);
    EXPECT_EQ(out.addAlpha, (30 * 512 >> 8) - 20);
    EXPECT_EQ(out.multGreen, 256);
    EXPECT_EQ(out.addGreen, 0);

    VqCxform c;
    c.addRed = 50, c.multRed = 512;     // 50 + 2 * 200 clamps to 255
    c.addGreen = -300;                  // clamps to 0
    c.multBlue = 128;                   // halves
    c.addAlpha = 0, c.multAlpha = -256; // negative: 0
    const VqColor r = VqTransformColor(c, VqColor{200, 100, 90, 255});
    EXPECT_EQ(r.red, 255);
    EXPECT_EQ(r.green, 0);
    EXPECT_EQ(r.blue, 45);
    EXPECT_EQ(r.alpha, 0);
    EXPECT_TRUE(VqIsIdentityCxform(VqCxform()));
    EXPECT_FALSE(VqIsIdentityCxform(c));
}

// ---- the walk, with a backend that records what it was asked to draw ----

class FakeList : public VqDrawList {
public:
    // Runs in step with the presence flags: both add methods push to both vectors, so one index
    // serves for the two.
    std::vector<VqDrawEntry> entries;
    std::vector<bool> present;
    void Add(const VqDrawEntry& e) { entries.push_back(e), present.push_back(true); }
    // Still counts towards the length, so a walk meets an index that yields no entry, like a depth
    // with nothing on it.
    void AddEmpty() { entries.emplace_back(), present.push_back(false); }
    int32_t DrawCount() const override { return int32_t(entries.size()); }
    bool DrawEntryAt(int32_t i, VqDrawEntry& e) const override {
        if (!present[size_t(i)]) return false;
        e = entries[size_t(i)];
        return true;
    }
};

// Matrix and colour transform are copied, since the ones passed in may be gone by the time a test
// looks. The shape is kept as an address because the tests compare identity.
struct ShapeCall {
    const VqShape* shape;
    VqMatrix matrix;
    bool hasCxform;
    VqCxform cxform;
    bool hitTest;
    const void* button;
};

// Leaves the base class's object dispatch in place as the code under test and replaces what it
// calls out to. Nested lists come back through the list method here, and shapes end in the
// recorded calls.
class RecordingDraw : public VqDraw {
public:
    RecordingDraw() : VqDraw(nullptr) {}
    void RenderFrame(VqGLSurface*, int32_t, int32_t, bool) override {}
    void DrawDisplayList(const VqDrawList& list, const VqMatrix& m, const VqCxform* c) override {
        for (int32_t i = 0; i < list.DrawCount(); ++i) {
            // Declared inside the loop so that no field of one entry leaks into the next.
            VqDrawEntry e;
            if (list.DrawEntryAt(i, e)) DrawObject(e, m, c);
        }
    }
    bool DrawShape(const VqMatrix& m, const VqCxform* c, const VqShape& shape) override {
        // The hit-test mode and button are read during the call because the walk resets both once
        // the hit pass is over.
        calls.push_back({&shape, m, c != nullptr, c ? *c : VqCxform(), hitTestMode, hitTestButton});
        return true;
    }
    std::vector<ShapeCall> calls;
};

// The shape is reference counted and lives on the heap; each test lets go of its own with Release
// at the end.
VqShape* NewShape(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    auto* s = new VqShape(1);
    s->bounds = VqRect{xMin, xMax, yMin, yMax};
    return s;
}

VqDrawEntry EntryOf(const VqChar* c, float tx = 0, float ty = 0) {
    VqDrawEntry e;
    e.character = c;
    e.matrix.translateX = tx, e.matrix.translateY = ty;
    return e;
}

// The clip behaves as closed on its left and top and open on its right and bottom. The shape is
// 100 wide, so at x = 100 its right edge lies on 200 and counts as touching, while at 99.9 it ends
// at 199.9 and is culled.
TEST(DrawWalk, CullingAtTheClipRectangleEdges) {
    VqShape* shape = NewShape(0, 100, 0, 100);  // 100 by 100 at the origin
    RecordingDraw draw;
    draw.clipXMin = 200, draw.clipYMin = 200, draw.clipXMax = 400, draw.clipYMax = 400;
    struct Case {
        float tx, ty;
        bool drawn;
    } cases[] = {
        {100, 250, true},   // its right edge on the clip's left edge
        {250, 100, true},   // its bottom on the clip's top
        {400, 250, false},  // its left edge on the clip's right edge
        {250, 400, false},  // its top on the clip's bottom
        {99.9f, 250, false},
        {250, 99.9f, false},
        {399.9f, 399.9f, true},
    };
    for (const Case& c : cases) {
        draw.calls.clear();
        // Culling is not a failure: the result is true whether or not a shape call follows.
        EXPECT_TRUE(draw.DrawObject(EntryOf(shape, c.tx, c.ty), VqMatrix(), nullptr));
        EXPECT_EQ(draw.calls.size(), c.drawn ? 1u : 0u) << c.tx << ", " << c.ty;
    }
    shape->Release();
}

TEST(DrawWalk, IdentityColourTransformsAreNone) {
    VqShape* shape = NewShape(0, 10, 0, 10);
    VqSprite* sprite = new VqSprite(2, nullptr);
    sprite->AddRef();
    FakeList inner;
    inner.Add(EntryOf(shape, 5, 5));
    VqDrawEntry outer = EntryOf(sprite, 3, 4);
    outer.children = &inner;
    RecordingDraw draw;
    VqCxform identity;
    // The incoming transform is a real object that changes nothing, yet the shape has to receive
    // null, so a backend can take null as the sign for unchanged colours.
    draw.DrawObject(outer, VqMatrix(), &identity);
    ASSERT_EQ(draw.calls.size(), 1u);
    EXPECT_FALSE(draw.calls[0].hasCxform);
    // The sprite's offset and the inner entry's add up: 3 + 5 and 4 + 5.
    EXPECT_EQ(draw.calls[0].matrix.translateX, 8);
    EXPECT_EQ(draw.calls[0].matrix.translateY, 9);

    // A tint on the sprite reaches the shape combined with the incoming one.
    outer.cxform.multRed = 128;
    VqCxform incoming;
    incoming.addBlue = 40;
    draw.calls.clear();
    draw.DrawObject(outer, VqMatrix(), &incoming);
    ASSERT_EQ(draw.calls.size(), 1u);
    ASSERT_TRUE(draw.calls[0].hasCxform);
    EXPECT_EQ(draw.calls[0].cxform.multRed, 128);
    EXPECT_EQ(draw.calls[0].cxform.addBlue, 40);
    sprite->Release();
    shape->Release();
}

TEST(DrawWalk, KindsEmptyDepthsAndTheCountingPass) {
    VqShape* shape = NewShape(0, 10, 0, 10);
    VqShape* morphFrame = NewShape(0, 10, 0, 10);
    VqSprite* sprite = new VqSprite(2, nullptr);
    // These characters live on the stack and are never released, unlike the heap objects around
    // them.
    VqChar morph(kCharMorph, 3), bitmap(kCharBitmap, 4), sound(kCharSound, 5);
    FakeList inner;
    inner.Add(EntryOf(shape));
    FakeList root;
    root.Add(EntryOf(shape));
    root.AddEmpty();
    root.Add(EntryOf(&bitmap));
    root.Add(EntryOf(&sound));
    root.Add(EntryOf(nullptr));
    VqDrawEntry s = EntryOf(sprite);
    s.children = &inner;
    root.Add(s);
    VqDrawEntry m = EntryOf(&morph);
    m.morphShape = morphFrame;
    root.Add(m);
    RecordingDraw draw;
    draw.DrawDisplayList(root, VqMatrix(), nullptr);
    // Seven entries give three calls: the direct shape, the shape inside the sprite and the
    // morph's current shape. The empty depth, the bitmap, the sound and the null character add
    // none.
    ASSERT_EQ(draw.calls.size(), 3u);
    EXPECT_EQ(draw.calls[0].shape, shape);
    EXPECT_EQ(draw.calls[1].shape, shape);
    EXPECT_EQ(draw.calls[2].shape, morphFrame);
    // Changes the local entry alone. The list holds a copy that keeps its morph shape, so the
    // counting pass below still walks a drawable morph.
    m.morphShape = nullptr;
    EXPECT_FALSE(draw.DrawObject(m, VqMatrix(), nullptr));  // a morph without a current shape

    draw.calls.clear();
    draw.countingPass = true;  // only containers are entered
    draw.DrawDisplayList(root, VqMatrix(), nullptr);
    EXPECT_EQ(draw.calls.size(), 0u);
    sprite->Release();
    shape->Release();
    morphFrame->Release();
}

TEST(DrawWalk, AButtonsHitAreaIsTestedOnlyWithTheMouseInsideAndNotNested) {
    VqShape* face = NewShape(0, 10, 0, 10);
    VqShape* hit = NewShape(0, 20, 0, 20);
    VqChar button(kCharButton, 6), innerButton(kCharButton, 7);
    // Used for their addresses alone, to tell the outer button's instance from the nested one's.
    int instance = 0, innerInstance = 0;
    FakeList innerHit;
    innerHit.Add(EntryOf(hit));
    FakeList shown, hitArea;
    shown.Add(EntryOf(face));
    hitArea.Add(EntryOf(hit));
    VqDrawEntry nested = EntryOf(&innerButton);
    nested.children = &shown;
    // If nested hit areas were walked, this list would add a fourth call below.
    nested.hitArea = &innerHit;
    nested.instance = &innerInstance;
    hitArea.Add(nested);
    VqDrawEntry e = EntryOf(&button);
    e.children = &shown;
    e.hitArea = &hitArea;
    e.instance = &instance;

    RecordingDraw draw;
    draw.BeginFrame(-1, 5, 640, 480);
    draw.clipXMin = 0, draw.clipYMin = 0, draw.clipXMax = 5, draw.clipYMax = 5;
    draw.DrawObject(e, VqMatrix(), nullptr);
    ASSERT_EQ(draw.calls.size(), 1u);  // the mouse is outside: no hit pass
    EXPECT_FALSE(draw.calls[0].hitTest);

    draw.calls.clear();
    draw.BeginFrame(3, 3, 640, 480);
    draw.clipXMin = 0, draw.clipYMin = 0, draw.clipXMax = 5, draw.clipYMax = 5;
    draw.DrawObject(e, VqMatrix(), nullptr);
    // The face, then the hit area (with the nested button's face but not
    // its hit area), tested against the whole viewport.
    ASSERT_EQ(draw.calls.size(), 3u);
    EXPECT_FALSE(draw.calls[0].hitTest);
    EXPECT_TRUE(draw.calls[1].hitTest);
    EXPECT_EQ(draw.calls[1].shape, hit);
    EXPECT_EQ(draw.calls[1].button, &instance);
    EXPECT_EQ(draw.calls[2].shape, face);
    // Shapes of the nested button count for the outer one: the reported instance is the outer
    // button's.
    EXPECT_EQ(draw.calls[2].button, &instance);
    EXPECT_FALSE(draw.hitTestMode);
    EXPECT_EQ(draw.hitTestButton, nullptr);
    // The hit pass works with a wider clip, so finding 5 here shows that the caller's clip was put
    // back.
    EXPECT_EQ(draw.clipXMax, 5);
    face->Release();
    hit->Release();
}

TEST(DrawWalk, MouseBookkeeping) {
    RecordingDraw draw;
    // Any non-null address will do. It is set once before the loop, so the first round is the one
    // that shows it being cleared.
    draw.hitResult = &draw;
    struct Case {
        int32_t x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {639, 479, true}, {640, 10, false}, {10, 480, false}, {-1, 10, false}, {10, -1, false}};
    for (const Case& c : cases) {
        draw.BeginFrame(c.x, c.y, 640, 480);
        EXPECT_EQ(draw.mouseInside, c.inside);
        // One coordinate out of range invalidates both: (640, 10) leaves x and y at -1 although 10
        // is a valid row.
        EXPECT_EQ(draw.mouseX, c.inside ? c.x : -1);
        EXPECT_EQ(draw.mouseYf, c.inside ? float(c.y) : -1.0f);
        EXPECT_EQ(draw.viewportWidth, 640);
        EXPECT_EQ(draw.hitResult, nullptr);
    }
}

}  // namespace
