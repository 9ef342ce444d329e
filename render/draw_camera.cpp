/*
 * Turns drags and elapsed time into an orbit camera for the 3D views. The drag methods keep a live
 * offset and zoom in the VqDraw, which EndDrag folds into the accumulated ones; VqPlaceCamera
 * combines both with the automatic angles and derives the eye and view matrix. VqVisibleCubeFaces
 * picks and orders faces from that camera. Angles are in radians, and Drag and EndDrag do nothing
 * unless BeginDrag came first.
 */
#include "render/draw_camera.h"

#include <algorithm>
#include <cmath>

#include "render/draw.h"

namespace {

constexpr float kYawRate = 0.8722222f;
constexpr float kPitchRate = 0.4012222f;

// The rows are the camera's right, up and target-to-eye axes. The last column is minus each axis
// dotted with the eye, which puts the eye at the origin, so c.eye must be set first.
void SetViewMatrix(VqCamera3D& c) {
    const float cy = std::cos(c.yaw), sy = std::sin(c.yaw);
    const float cp = std::cos(c.pitch), sp = std::sin(c.pitch);
    const float rows[3][3] = {{-sy, cy, 0}, {-sp * cy, -sp * sy, cp}, {cp * cy, cp * sy, sp}};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) c.view[k * 4 + r] = rows[r][k];
        c.view[12 + r] = -(rows[r][0] * c.eye[0] + rows[r][1] * c.eye[1] + rows[r][2] * c.eye[2]);
    }
    c.view[3] = c.view[7] = c.view[11] = 0;
    c.view[15] = 1;
}

}  // namespace

void VqDraw::SetViewMode(int32_t mode) {
    viewMode = mode;
    autoRotate = mode != kViewStandard;
    fullRedraw = true;
}

void VqDraw::BeginDrag(float x, float y, bool zoom, uint32_t now) {
    dragStartX = x;
    dragStartY = y;
    frozenTime3D = now;
    dragging3D = true;
    dragZooms = zoom;
}

void VqDraw::Drag(float x, float y) {
    if (!dragging3D) return;
    if (dragZooms) {
        const float d = dragStartY - y;
        // Scales the distance, so above 1 moves away: d = 0.5 gives 2, d = -0.5 gives 0.5. The
        // floor keeps the distance positive.
        zoom2 = d >= 0 ? 2 * d + 1 : std::max(d + 1, 0.001f);
    } else {
        currentDragYaw = (x - dragStartX) * -2 * 3.14f;
        currentDragPitch = (y - dragStartY) * 3.14f;
    }
}

void VqDraw::EndDrag(uint32_t now) {
    if (!dragging3D) return;
    // Leaves the drag out of the elapsed time: start 1000 and a drag from 4000 to 6000 give start
    // 3000, still 3 s.
    clockStart3D += now - frozenTime3D;
    frozenTime3D = 0;
    dragging3D = false;
    autoRotate = false;
    if (dragZooms) {
        zoom1 *= zoom2;
        zoom2 = 1;
    } else {
        dragYaw += currentDragYaw;
        dragPitch += currentDragPitch;
        currentDragYaw = currentDragPitch = 0;
    }
}

VqCamera3D VqPlaceCamera(VqDraw& draw, int32_t w, int32_t h, uint32_t now) {
    if (!draw.clock3DStarted) {
        draw.clock3DStarted = true;
        draw.clockStart3D = now;
    }
    const uint32_t at = draw.dragging3D ? draw.frozenTime3D : now;
    // Unsigned subtraction stays right when the tick count wraps.
    const float t = float(uint32_t(at - draw.clockStart3D)) / 1000.0f;
    const bool cube = draw.viewMode == kViewCube3D;
    if (draw.autoRotate) {
        if (cube) {
            draw.autoYaw = 1.57f + kYawRate * t;
            draw.autoPitch = kPitchRate * t;
        } else {
            // Swings about 1.57 with a 30 s period, where the cube turns steadily.
            draw.autoYaw = 1.57f + kYawRate * std::sin(6.28f * t / 30);
            draw.autoPitch = kPitchRate * std::cos(6.28f * t / 53);
        }
    }
    VqCamera3D c;
    const float fw = float(std::max(w, 1)), fh = float(std::max(h, 1));
    c.distance = cube ? 1.8f : 1.4f;
    // Wide windows move closer: a height 1/16 of the width halves the distance.
    if (fh / fw < 1) c.distance *= std::pow(fh / fw, 0.25f);
    c.distance *= draw.zoom3 * draw.zoom1 * draw.zoom2;
    c.yaw = draw.autoYaw + draw.dragYaw + draw.currentDragYaw;
    c.pitch = draw.autoPitch + draw.dragPitch + draw.currentDragPitch;
    c.largerSide = std::max(fw, fh);
    const float W = c.largerSide;
    switch (draw.viewMode) {
        case kViewCut3D: c.target[0] = -0.5f * fw / W, c.target[1] = -0.5f, c.target[2] = -0.5f * fh / W; break;
        case kViewPlane3D: c.target[0] = -0.5f * fw / W, c.target[1] = 0, c.target[2] = -0.5f * fh / W; break;
        default: break;
    }
    const float cp = std::cos(c.pitch);
    const float direction[3] = {cp * std::cos(c.yaw), cp * std::sin(c.yaw), std::sin(c.pitch)};
    for (int i = 0; i < 3; ++i) c.eye[i] = c.target[i] + c.distance * direction[i];
    SetViewMatrix(c);
    return c;
}

VqCubeFaces VqVisibleCubeFaces(const VqCamera3D& c) {
    const float cy = std::cos(c.yaw), sy = std::sin(c.yaw), cp = std::cos(c.pitch), sp = std::sin(c.pitch);
    const VqCubeFace acrossY = cp * sy >= 0 ? kFaceYPlus : kFaceYMinus;
    const VqCubeFace acrossX = cp * cy >= 0 ? kFaceXPlus : kFaceXMinus;
    VqCubeFaces faces;
    // The face more nearly facing the eye is drawn last.
    if (std::fabs(sy) < std::fabs(cy)) {
        faces.faces[faces.count++] = acrossY;
        faces.faces[faces.count++] = acrossX;
    } else {
        faces.faces[faces.count++] = acrossX;
        faces.faces[faces.count++] = acrossY;
    }
    // The cube's target is the origin, so this is the eye's height: distance 1.8 and pitch 0.4
    // give 0.70, which adds the top.
    if (std::fabs(c.distance * sp) > 0.5f) faces.faces[faces.count++] = sp > 0 ? kFaceTop : kFaceBottom;
    return faces;
}
