// The 3D views' orbit camera: where it stands for a frame, from the view
// mode, the time and the drags recorded in a VqDraw, and which faces of the
// cube view face it. Pure arithmetic, so each backend and the tests share it.
#pragma once
#include <cstdint>

class VqDraw;

struct VqCamera3D {
    float yaw = 0, pitch = 0, distance = 0;
    float target[3] = {0, 0, 0};
    float eye[3] = {0, 0, 0};
    float view[16] = {};  // column-major, for glMultMatrixf
    float largerSide = 1;  // the larger of the window's width and height
};

// The cube view's faces, in the order they are drawn.
enum VqCubeFace : int32_t { kFaceYPlus, kFaceYMinus, kFaceXPlus, kFaceXMinus, kFaceTop, kFaceBottom };
struct VqCubeFaces {
    int32_t count = 0;
    VqCubeFace faces[3] = {};
};

// The camera for a frame of w by h pixels at tick now. It starts the 3D
// clock on the first call and moves the automatic angles while the view
// turns by itself, so it is called once per 3D frame.
VqCamera3D VqPlaceCamera(VqDraw& draw, int32_t w, int32_t h, uint32_t now);
VqCubeFaces VqVisibleCubeFaces(const VqCamera3D& camera);
