// The view modes: the 3D camera's arithmetic (drags, automatic motion, the
// cube's faces) without a window, and the outline and 3D views drawn
// headless against golden images, at camera times from an injected clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/draw_camera.h"
#include "tests/render/headless_scene.h"

namespace {

constexpr int32_t kW = 160, kH = 120;

// A drawing backend that draws nothing: the camera arithmetic needs only
// the state every backend keeps.
class StateOnly : public VqDraw {
public:
    StateOnly() : VqDraw(nullptr) {}
    void RenderFrame(VqGLSurface*, int32_t, int32_t, bool) override {}
    void DrawDisplayList(const VqDrawList&, const VqMatrix&, const VqCxform*) override {}
    bool DrawShape(const VqMatrix&, const VqCxform*, const VqShape&) override { return true; }
};

// PlaceObject2 of a character at a depth that masks the depths up to clip.
void PlaceMask(SwfTags& t, uint16_t depth, uint16_t id, uint16_t clip) {
    SwfBits b;
    b.U8(0x02 | 0x40);
    b.U16(depth);
    b.U16(id);
    b.U16(clip);
    t.Tag(26, b.Data());
}

// Several depths and a mask: a backdrop, three coloured squares, and a
// mask over a bar and a square it cuts.
Bytes LayeredMovie() {
    SwfTags t;
    t.SetBackgroundColor(0x20, 0x30, 0x48);
    t.DefineRectShape(1, 0, 0, kW * 20, kH * 20, 0x30, 0x48, 0x68);
    t.DefineRectShape(2, 10 * 20, 10 * 20, 50 * 20, 50 * 20, 0xE0, 0x40, 0x40);
    t.DefineRectShape(3, 60 * 20, 20 * 20, 100 * 20, 60 * 20, 0xF0, 0xD0, 0x30);
    t.DefineRectShape(4, 110 * 20, 30 * 20, 150 * 20, 70 * 20, 0x40, 0xC0, 0x60);
    t.DefineRectShape(5, 20 * 20, 75 * 20, 100 * 20, 115 * 20, 0, 0, 0);  // the mask
    t.DefineRectShape(6, 0, 85 * 20, kW * 20, 105 * 20, 0xF0, 0x90, 0x30);
    t.DefineRectShape(7, 80 * 20, 70 * 20, 130 * 20, 118 * 20, 0x60, 0x90, 0xF0);
    t.PlaceObject2(1, 1, 0, 0);
    t.PlaceObject2(2, 2, 0, 0);
    t.PlaceObject2(3, 3, 0, 0);
    t.PlaceObject2(4, 4, 0, 0);
    PlaceMask(t, 5, 5, 7);
    t.PlaceObject2(6, 6, 0, 0);
    t.PlaceObject2(7, 7, 0, 0);
    t.ShowFrame();
    t.End();
    SwfHeader h;
    h.xMax = kW * 20;
    h.yMax = kH * 20;
    return BuildSwf(h, t);
}

Bytes OneEntryMovie() {
    SwfTags t;
    t.SetBackgroundColor(0xFF, 0xFF, 0xFF);
    t.DefineRectShape(1, 30 * 20, 20 * 20, 130 * 20, 100 * 20, 0x20, 0x60, 0xC0);
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame();
    t.End();
    SwfHeader h;
    h.xMax = kW * 20;
    h.yMax = kH * 20;
    return BuildSwf(h, t);
}

// A scene drawn with its camera clock in the test's hand.
struct ViewScene : HeadlessScene {
    VqManualClock clock{1000};
    bool Open(const Bytes& swf) {
        if (!HeadlessScene::Open(swf, kW, kH)) return false;
        draw->clock = &clock;
        return true;
    }
    RgbaImage DrawAt(int32_t mode, uint32_t ms) {
        draw->SetViewMode(mode);
        clock.now = 1000 + ms;
        Frame();
        return Image();
    }
};

}  // namespace

TEST(Camera3D, DragsTurnAndZoomAsFractionsOfTheWindow) {
    struct Case {
        bool zoom;
        float x0, y0, x1, y1;
        float yaw, pitch, zoom2;  // while dragging
        float zoom1;              // after the release
    } cases[] = {
        {true, 0.5f, 0.75f, 0.5f, 0.25f, 0, 0, 2, 2},          // half the window upwards doubles
        {true, 0.5f, 0.0f, 0.5f, 1.0f, 0, 0, 0.001f, 0.001f},  // the full window downwards floors
        {true, 0.2f, 0.5f, 0.9f, 0.6f, 0, 0, 0.9f, 0.9f},      // only the vertical motion zooms
        {false, 0.5f, 0.5f, 0.75f, 0.5f, -1.57f, 0, 1, 1},     // a quarter to the right
        {false, 0.5f, 0.5f, 0.5f, 0.25f, 0, -0.785f, 1, 1},    // a quarter upwards
    };
    for (const Case& c : cases) {
        StateOnly d;
        d.SetViewMode(kViewPlane3D);
        d.BeginDrag(c.x0, c.y0, c.zoom, 5000);
        d.Drag(c.x1, c.y1);
        EXPECT_NEAR(d.currentDragYaw, c.yaw, 1e-4) << c.x1 << "," << c.y1;
        EXPECT_NEAR(d.currentDragPitch, c.pitch, 1e-4);
        EXPECT_NEAR(d.zoom2, c.zoom2, 1e-5);
        d.EndDrag(5400);
        EXPECT_NEAR(d.zoom1, c.zoom1, 1e-5);
        EXPECT_EQ(d.zoom2, 1);
        EXPECT_NEAR(d.dragYaw, c.yaw, 1e-4);
        EXPECT_NEAR(d.dragPitch, c.pitch, 1e-4);
        EXPECT_EQ(d.currentDragYaw, 0);
        EXPECT_FALSE(d.autoRotate) << "a finished drag stops the motion";
    }
}

TEST(Camera3D, TimeFreezesWhileDraggingAndAnglesOutliveTheStandardView) {
    StateOnly d;
    d.SetViewMode(kViewCube3D);
    VqPlaceCamera(d, 400, 300, 10000);  // the clock starts at the first 3D frame
    VqCamera3D at2s = VqPlaceCamera(d, 400, 300, 12000);
    EXPECT_NEAR(at2s.yaw, 1.57f + 0.8722222f * 2, 1e-4);
    EXPECT_NEAR(at2s.pitch, 0.4012222f * 2, 1e-4);
    // While the drag lasts the automatic motion stands at its start.
    d.BeginDrag(0.5f, 0.5f, false, 12000);
    d.Drag(0.5f, 0.5f);
    EXPECT_NEAR(VqPlaceCamera(d, 400, 300, 15000).yaw, at2s.yaw, 1e-4);
    d.Drag(0.75f, 0.5f);
    d.EndDrag(15000);
    EXPECT_EQ(d.clockStart3D, 13000u) << "the drag's three seconds are taken out";
    const float turned = VqPlaceCamera(d, 400, 300, 20000).yaw;
    EXPECT_NEAR(turned, at2s.yaw - 1.57f, 1e-4) << "no more automatic motion, the drag kept";
    // The standard view and back: the accumulated angles stay and the
    // automatic motion starts again.
    d.SetViewMode(kViewStandard);
    EXPECT_FALSE(d.autoRotate);
    d.SetViewMode(kViewPlane3D);
    EXPECT_TRUE(d.autoRotate);
    EXPECT_NEAR(d.dragYaw, -1.57f, 1e-4);
    const VqCamera3D plane = VqPlaceCamera(d, 400, 300, 13000);  // t = 0 for the other views
    EXPECT_NEAR(plane.yaw, 1.57f - 1.57f, 1e-4);
    EXPECT_NEAR(plane.pitch, 0.4012222f, 1e-4);
}

TEST(Camera3D, DistanceFollowsTheWindowShapeAndTheZooms) {
    StateOnly d;
    d.SetViewMode(kViewPlane3D);
    EXPECT_NEAR(VqPlaceCamera(d, 300, 300, 0).distance, 1.4f, 1e-5);
    EXPECT_NEAR(VqPlaceCamera(d, 300, 400, 0).distance, 1.4f, 1e-5) << "taller windows keep it";
    EXPECT_NEAR(VqPlaceCamera(d, 400, 100, 0).distance, 1.4f * std::pow(0.25f, 0.25f), 1e-5);
    d.zoom1 = 2;
    d.zoom2 = 0.5f;
    d.zoom3 = 3;
    EXPECT_NEAR(VqPlaceCamera(d, 300, 300, 0).distance, 1.4f * 3, 1e-5);
    d.SetViewMode(kViewCube3D);
    d.zoom1 = d.zoom2 = d.zoom3 = 1;
    const VqCamera3D cube = VqPlaceCamera(d, 300, 300, 0);
    EXPECT_NEAR(cube.distance, 1.8f, 1e-5);
    // The eye on the orbit around the target, the view matrix taking it to
    // the origin.
    const float* m = cube.view;
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(m[r] * cube.eye[0] + m[4 + r] * cube.eye[1] + m[8 + r] * cube.eye[2] + m[12 + r], 0, 1e-5);
}

TEST(Camera3D, CubeFacesFacingTheEye) {
    struct Case {
        float yaw, pitch, distance;
        int32_t count;
        VqCubeFace first, second, third;
    } cases[] = {
        {1.57f, 0, 1.8f, 2, kFaceXPlus, kFaceYPlus, kFaceTop},      // pitch 0: no top, no bottom
        {0.3f, 0, 1.8f, 2, kFaceYPlus, kFaceXPlus, kFaceTop},        // mostly across x: y first
        {3.5f, 0.5f, 1.8f, 3, kFaceYMinus, kFaceXMinus, kFaceTop},   // high enough for the top
        {-1.2f, -0.6f, 1.8f, 3, kFaceXPlus, kFaceYMinus, kFaceBottom},
        {-1.2f, -0.2f, 1.8f, 2, kFaceXPlus, kFaceYMinus, kFaceTop},  // |1.8 sin -0.2| < 0.5
    };
    for (const Case& c : cases) {
        VqCamera3D camera;
        camera.yaw = c.yaw;
        camera.pitch = c.pitch;
        camera.distance = c.distance;
        const VqCubeFaces faces = VqVisibleCubeFaces(camera);
        ASSERT_EQ(faces.count, c.count) << c.yaw << "," << c.pitch;
        EXPECT_EQ(faces.faces[0], c.first) << c.yaw << "," << c.pitch;
        EXPECT_EQ(faces.faces[1], c.second) << c.yaw << "," << c.pitch;
        if (c.count == 3) {
            EXPECT_EQ(faces.faces[2], c.third) << c.yaw << "," << c.pitch;
        }
    }
}

// Each 3D view at two camera times, and the flat outline views.
TEST(View3D, EachViewMatchesItsGoldenAtTwoCameraTimes) {
    ViewScene r;
    if (!r.Open(LayeredMovie())) GTEST_SKIP() << "no headless GL context";
    r.Step();
    const RgbaImage flat = r.DrawAt(kViewStandard, 0);
    struct View {
        int32_t mode;
        const char* name;
    } views[] = {{kViewPlane3D, "plane"}, {kViewCut3D, "cut"}, {kViewCube3D, "cube"}};
    for (const View& v : views) {
        const RgbaImage early = r.DrawAt(v.mode, 0);
        const RgbaImage late = r.DrawAt(v.mode, 7500);
        ExpectGolden(early, std::string("view3d_") + v.name + "_0s");
        ExpectGolden(late, std::string("view3d_") + v.name + "_7500ms");
        EXPECT_FALSE(early.pixels == late.pixels) << v.name << " does not move by itself";
        EXPECT_FALSE(early.pixels == flat.pixels) << v.name;
        // The same time draws the same picture again.
        EXPECT_TRUE(r.DrawAt(v.mode, 7500).pixels == late.pixels) << v.name;
        r.DrawAt(kViewStandard, 0);  // the next view's clock starts where this one's did
    }
    // The layers of the cut view were counted: seven entries, the mask with
    // what it masks counting once.
    r.DrawAt(kViewCut3D, 0);
    EXPECT_EQ(r.draw->layerCount, 5);
    // Back in the standard view the picture is the flat one again.
    EXPECT_TRUE(r.DrawAt(kViewStandard, 0).pixels == flat.pixels);
    r.draw->outline = r.draw->blackAndWhite = true;
    r.draw->fullRedraw = true;
    const RgbaImage bw = r.DrawAt(kViewStandard, 0);
    ExpectGolden(bw, "view_bw_outline");
    ExpectPixel(bw, 2, 60, {255, 255, 255}, "the white background of the black-and-white outlines");
}

TEST(View3D, OneEntryCutViewAndACubeAtPitchZero) {
    ViewScene r;
    if (!r.Open(OneEntryMovie())) GTEST_SKIP() << "no headless GL context";
    r.Step();
    const RgbaImage cut = r.DrawAt(kViewCut3D, 2000);
    EXPECT_EQ(r.draw->layerCount, 1) << "one layer, depth scale 1";
    ExpectGolden(cut, "view3d_cut_one_entry");
    // The cube turns with pitch 0.4 t: at its clock's start the pitch is 0
    // and only two faces show.
    r.draw->clock3DStarted = false;
    const RgbaImage cube = r.DrawAt(kViewCube3D, 0);
    const VqCamera3D camera = VqPlaceCamera(*r.draw, kW, kH, r.clock.now);
    EXPECT_EQ(camera.pitch, 0);
    EXPECT_EQ(VqVisibleCubeFaces(camera).count, 2);
    ExpectGolden(cube, "view3d_cube_pitch0");
}

// Leaving a 3D view, the partial redraw of the frames that follow matches a
// forced full redraw step by step.
TEST(View3D, PartialRedrawAfterA3DViewMatchesFullFrames) {
    SwfTags t;
    t.SetBackgroundColor(0xF0, 0xF0, 0xE0);
    t.DefineRectShape(1, 0, 0, 20 * 20, 20 * 20, 0xC0, 0x20, 0x20);
    t.DefineRectShape(2, 0, 0, 160 * 20, 10 * 20, 0x20, 0x60, 0xC0);
    t.PlaceObject2(1, 2, 0, 100 * 20);
    for (int f = 0; f < 8; ++f) {
        t.PlaceObject2(2, f == 0 ? 1 : -1, f * 15 * 20, f * 10 * 20, "", f != 0);
        t.ShowFrame();
    }
    t.End();
    SwfHeader h;
    h.xMax = kW * 20;
    h.yMax = kH * 20;
    h.frameCount = 8;
    const Bytes swf = BuildSwf(h, t);
    ViewScene partial, full;
    if (!partial.Open(swf) || !full.Open(swf)) GTEST_SKIP() << "no headless GL context";
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int32_t mode = step == 3 || step == 4 ? kViewPlane3D : kViewStandard;
        if (partial.draw->viewMode != mode) partial.draw->SetViewMode(mode);
        if (full.draw->viewMode != mode) full.draw->SetViewMode(mode);
        partial.Step();
        full.Step();
        partial.Frame();
        full.Frame(true);
        if (step >= 6) {
            EXPECT_TRUE(partial.draw->stats.partial) << "partial redraw is back";
        }
        const RgbaImage a = partial.Image(), b = full.Image();
        ASSERT_TRUE(a.pixels == b.pixels) << CompareImages(a, b, 0).pixelsOutside << " pixels differ";
    }
}
