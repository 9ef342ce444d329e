// Rectangles as shapes, for what a text field draws besides its glyphs:
// its background, its border and the underlines of its text.
#pragma once
#include <cstdint>

#include "swf/types.h"

class VqShape;

struct VqBoxRect {
    float x0, y0, x1, y1;  // twips
    int32_t fill;          // 1-based index into the colours
};

// A shape of id 0 with one solid fill per colour and the rectangles' edges,
// normalised as the loader normalises shapes; null when memory runs out or
// nothing is given. The rectangles must not overlap.
VqShape* VqNewBoxShape(const VqColor* colors, int32_t colorCount, const VqBoxRect* rects, int32_t rectCount);
