// The 3D views: a perspective camera orbiting the stage, drawn as a flat
// plane, as a stack of layers one per display-list entry (with the depth
// buffer), or on the faces of a cube that look at the camera.
#include <cmath>

#include "platform/gl.h"
#include "render/draw_camera.h"
#include "render/draw_scene.h"
#include "render/gl/gl_draw.h"

namespace {

constexpr double kFieldOfView = 1.0466667;
constexpr double kNear = 0.1, kFar = 50;
constexpr GLuint kStageList = 1;

void Perspective(int32_t w, int32_t h) {
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    const double top = kNear * std::tan(kFieldOfView / 2);
    const double right = top * double(w) / double(h);
    gGL.Frustum(-right, right, -top, top, kNear, kFar);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
}

// Keeps drawing within a pixel of the stage: -1 <= x <= w + 2, -1 <= y <= h + 2.
void EnableStageClip(int32_t w, int32_t h) {
    const GLdouble planes[4][4] = {{0, 1, 0, 1}, {0, -1, 0, double(h) + 2}, {1, 0, 0, 1}, {-1, 0, 0, double(w) + 2}};
    for (int i = 0; i < 4; ++i) {
        gGL.ClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
        gGL.Enable(GL_CLIP_PLANE0 + i);
    }
}

void DisableStageClip() {
    for (int i = 0; i < 4; ++i) gGL.Disable(GL_CLIP_PLANE0 + i);
}

void PlaceCubeFace(VqCubeFace face) {
    switch (face) {
        case kFaceYPlus:
            gGL.Translatef(0, 0.5f, 0);
            gGL.Rotatef(180, 0, 0, 1);
            gGL.Rotatef(90, 1, 0, 0);
            break;
        case kFaceYMinus:
            gGL.Translatef(0, -0.5f, 0);
            gGL.Rotatef(90, 1, 0, 0);
            break;
        case kFaceXPlus:
            gGL.Translatef(0.5f, 0, 0);
            gGL.Rotatef(180, 0, 0, -1);
            gGL.Rotatef(90, 0, -1, 0);
            gGL.Rotatef(90, 0, 0, -1);
            break;
        case kFaceXMinus:
            gGL.Translatef(-0.5f, 0, 0);
            gGL.Rotatef(90, 0, -1, 0);
            gGL.Rotatef(90, 0, 0, -1);
            break;
        case kFaceTop: gGL.Translatef(0, 0, 0.5f); break;
        case kFaceBottom:
            gGL.Translatef(0, 0, -0.5f);
            gGL.Rotatef(180, 0, 1, 0);
            break;
    }
}

}  // namespace

void VqGLDraw::CountLayers(const VqDrawList& root, const VqMatrix& rootMatrix) {
    countingPass = true;
    layerCounter = 0;
    DrawDisplayList(root, rootMatrix, nullptr);
    layerCount = layerCounter;
    layerCounter = 0;
    countingPass = false;
}

void VqGLDraw::Draw3DFrame(const VqDrawList& root, const VqMatrix& rootMatrix, int32_t w, int32_t h) {
    CountLayers(root, rootMatrix);
    Perspective(w, h);
    const VqCamera3D camera = VqPlaceCamera(*this, w, h, Now());
    gGL.MultMatrixf(camera.view);
    const float W = camera.largerSide;
    stageW3D_ = w;
    stageH3D_ = h;
    if (viewMode == kViewCut3D || viewMode == kViewPlane3D) {
        gGL.Rotatef(-90, 1, 0, 0);
        if (viewMode == kViewCut3D) {
            const float zs = layerCount >= 2 ? 1.0f / float(layerCount - 1) : 1.0f;
            gGL.Scalef(-1 / W, 1 / W, zs);
            gGL.Translatef(0, 0, float(1 - layerCount));
        } else {
            gGL.Scalef(-1 / W, 1 / W, 1);
        }
        EnableStageClip(w, h);
        outlines_.Shrink(0);
        outlinesFailed_ = false;
        gGL.PushMatrix();
        DrawDisplayList(root, rootMatrix, nullptr);
        DrawBatch();
        gGL.PopMatrix();
        DisableStageClip();
        DrawStageOutlines();
        return;
    }
    // The cube: the stage as a unit square centred on the origin, y up,
    // compiled once and placed on each face that looks at the camera.
    gGL.NewList(kStageList, GL_COMPILE);
    gGL.Translatef(-0.5f, 0.5f, 0);
    gGL.Scalef(1 / float(w), -1 / float(h), 1);
    EnableStageClip(w, h);
    DrawDisplayList(root, rootMatrix, nullptr);
    DrawBatch();
    DisableStageClip();
    gGL.EndList();
    const VqCubeFaces faces = VqVisibleCubeFaces(camera);
    for (int32_t i = 0; i < faces.count; ++i) {
        gGL.PushMatrix();
        PlaceCubeFace(faces.faces[i]);
        gGL.CallList(kStageList);
        gGL.PopMatrix();
    }
    gGL.DeleteLists(kStageList, 1);
}

// The stage outline after a layer (after every one in the cut view, the
// first one in the plane view). The cut view moves one layer up after each;
// the outlines, thousands in a movie of many nested sprites, are kept with
// their layer's height and drawn together after the frame.
void VqGLDraw::LayerStep3D() {
    const bool cut = viewMode == kViewCut3D;
    if (cut || (viewMode == kViewPlane3D && layerCounter == 0)) {
        const float z = cut ? float(layerCounter) : 0.0f;
        const float w = float(stageW3D_), h = float(stageH3D_);
        const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int i = 0; i < 4 && !outlinesFailed_; ++i) {
            const float* a = corners[i];
            const float* b = corners[(i + 1) % 4];
            const float line[6] = {a[0], a[1], z, b[0], b[1], z};
            for (float v : line) outlinesFailed_ = outlinesFailed_ || !outlines_.Add(v);
        }
    }
    if (cut) gGL.Translatef(0, 0, 1);
}

void VqGLDraw::DrawStageOutlines() {
    if (outlines_.Count() == 0) return;
    // Fainter outlines the more layers there are.
    const float c = 1.0f / std::pow(float(layerCount > 0 ? layerCount : 1), 0.125f);
    GLfloat color[4];
    if (outline && blackAndWhite) {
        color[0] = color[1] = color[2] = c, color[3] = 1;
    } else {
        const VqColor b = scene_->Background();
        color[0] = 1 - b.red / 255.0f, color[1] = 1 - b.green / 255.0f, color[2] = 1 - b.blue / 255.0f;
        color[3] = 1 - c;
    }
    gGL.LineWidth(0.5f);
    gGL.Enable(GL_LINE_SMOOTH);
    gGL.Enable(GL_BLEND);
    gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gGL.Color4fv(color);
    gGL.InterleavedArrays(GL_V3F, 0, outlines_.Data());
    gGL.DrawArrays(GL_LINES, 0, outlines_.Count() / 3);
    gGL.Disable(GL_LINE_SMOOTH);
    gGL.Disable(GL_BLEND);
    outlines_.Shrink(0);
}
