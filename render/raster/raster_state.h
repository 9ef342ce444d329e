// What the raster backend keeps between frames: the cairo surface and
// context over the target, and the work arrays the path builder reuses.
#pragma once
#include <cairo.h>

#include <cstdint>

#include "core/array.h"

struct VqFillStyle;

// One edge beside a fill style, turned so that the style lies on its left
// (in the shape's own y-down twips), tagged with the style.
struct VqRasterSegment {
    const VqFillStyle* fill;
    int32_t x0, y0, x1, y1;
    int32_t cx, cy;
    int32_t skip;  // the next segment that may be unused, while linking
    uint8_t straight;
    uint8_t used;
};

struct VqRasterState {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    VqTArray<VqRasterSegment> segments;
    int32_t maskDepth = 0;  // masks being drawn into, nested
};
