// A software trapezoid emitter: rasterises what the tessellator emits into
// a coverage image, sampling each pixel at its centre, and keeps per pixel
// how many trapezoids covered it and which fill came last, plus the exact
// area of every fill's trapezoids. Tests judge the sweep's output with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "render/gl/trapezoid.h"

class SoftRaster : public VqTrapezoidEmitter {
public:
    SoftRaster(int32_t width, int32_t height);

    bool EmitTrapezoid(const VqMatrix& matrix, const VqCxform* cxform,
                       const VqTrapezoid& trapezoid) override;
    void Clear();

    // x of a side at height y within its trapezoid.
    static double SideX(const VqTrapezoidSide& side, double top, double bottom, double y);
    // The exact area between the two sides.
    static double Area(const VqTrapezoid& trapezoid);

    int32_t width, height;
    std::vector<const VqFillStyle*> fills;  // last fill at each pixel centre
    std::vector<uint16_t> hits;             // trapezoids covering each pixel centre
    std::map<const VqFillStyle*, double> area;
    std::vector<VqTrapezoid> kept;          // every trapezoid, when keep is set
    bool keep = false;
    int64_t count = 0;
    int64_t failAt = -1;  // the emission with this index reports out of memory
    double minHeight = 1e30;  // of the thinnest trapezoid
    bool finite = true;       // every coordinate received was finite

    const VqFillStyle* FillAt(int32_t x, int32_t y) const { return fills[size_t(y) * size_t(width) + size_t(x)]; }
    uint16_t HitsAt(int32_t x, int32_t y) const { return hits[size_t(y) * size_t(width) + size_t(x)]; }
};
