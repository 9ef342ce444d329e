// What the scan-line tessellator produces: trapezoids in window pixels with
// straight or quadratic left and right sides, handed to an emitter. The GL
// backend draws them; tests rasterise them in software.
#pragma once

#include "swf/types.h"

struct VqFillStyle;

// One side from the trapezoid's top to its bottom. A curved side is the
// quadratic from (xTop, top) through the control point to (xBottom, bottom).
struct VqTrapezoidSide {
    float xTop = 0, xBottom = 0;
    float cx = 0, cy = 0;
    bool straight = true;
};

struct VqTrapezoid {
    float top = 0, bottom = 0;
    VqTrapezoidSide left, right;
    const VqFillStyle* fill = nullptr;
};

class VqTrapezoidEmitter {
public:
    virtual ~VqTrapezoidEmitter() = default;
    // The matrix and colour transform (or null) the shape is drawn with, for
    // fills that map textures. False when the emitter ran out of memory: the
    // tessellator then abandons the group.
    virtual bool EmitTrapezoid(const VqMatrix& matrix, const VqCxform* cxform,
                               const VqTrapezoid& trapezoid) = 0;
};
