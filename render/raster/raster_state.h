// What the raster backend keeps between frames: the cairo surface and
// context over the target, the bitmaps it has turned into cairo surfaces,
// and the work arrays the path builder reuses.
#pragma once
#include <cairo.h>

#include <cstdint>

#include "core/array.h"
#include "graphics/gradient.h"
#include "swf/types.h"

struct VqFillStyle;
struct VqShapeEdge;

// One edge beside a fill style, in the shape's own twips.
struct VqRasterSegment {
    int32_t x0, y0, x1, y1;
    int32_t cx, cy;
    uint8_t straight;
    uint8_t used;  // already part of a contour
};

// One end of a segment, tagged with the segment's fill style; the path
// builder sorts them to find the segments that meet at a point.
struct VqRasterEnd {
    const VqFillStyle* fill;
    int32_t x, y;
    int32_t segment;
    int32_t skip;      // the next end that may be unused, while linking
    uint8_t atEnd;     // (x, y) is the segment's end rather than its start
};

// An edge to stroke, tagged with what decides its paint (its line style, or
// in the outline views its fill), its place in the group and the place of
// the first edge of the same paint.
struct VqRasterStroke {
    const void* key;
    int32_t order, first;
    const VqShapeEdge* edge;
};

// A bitmap's picture as a premultiplied ARGB32 surface, and the copy of it
// under the colour transform it was last drawn with.
struct VqRasterBitmap {
    const void* bitmap;  // the character, compared only
    const void* image;   // the picture the surface was made from, compared only
    cairo_surface_t* surface;
    VqCxform cxform;
    cairo_surface_t* transformed;  // or null
};

// A gradient's 256 straight RGBA entries seen through a colour transform,
// and the entries that stand for them as cairo stops. Building them costs
// more than filling a small shape, and a movie draws the same few
// gradients again and again.
struct VqRasterRamp {
    VqGradTexStops stops;
    VqCxform cxform;
    bool transformed = false;  // cxform applies
    uint8_t rgba[256][4];
    uint8_t stopAt[256];       // the entries taken as stops, in order
    int32_t stopCount = 0;
};

struct VqRasterState {
    // Bytes the bitmap surfaces may hold together; past it the cache starts
    // again empty.
    static constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;

    VqRasterState() = default;
    VqRasterState(const VqRasterState&) = delete;
    VqRasterState& operator=(const VqRasterState&) = delete;
    ~VqRasterState() { ClearBitmaps(); }

    void ClearBitmaps() {
        for (VqRasterBitmap& b : bitmaps) {
            cairo_surface_destroy(b.surface);
            if (b.transformed) cairo_surface_destroy(b.transformed);
        }
        bitmaps.SetCount(0);
        bitmapBytes = 0;
    }

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    VqTArray<VqRasterSegment> segments;
    VqTArray<VqRasterEnd> ends;
    VqTArray<VqRasterStroke> strokes;
    VqTArray<VqRasterBitmap> bitmaps;  // in order of the character's address
    int64_t bitmapBytes = 0;
    static constexpr int32_t kRampCacheSize = 16;
    VqRasterRamp ramps[kRampCacheSize];
    int32_t rampCount = 0;
    int32_t nextRamp = 0;  // the entry a new ramp replaces once all are used
    int32_t maskDepth = 0;  // masks being drawn into, nested
    // The middle of the area the fill being set up covers, window pixels.
    double fillCentreX = 0, fillCentreY = 0;
    bool smoothBitmaps = true;
};
