// The paint of a fill style: a solid colour, a gradient or a bitmap under
// its matrix, each through the colour transform, set as the source of the
// backend's cairo context.
#pragma once

#include "swf/types.h"

struct VqFillStyle;
struct VqRasterState;
class VqDictionary;

struct VqRasterPaint {
    bool draws = false;  // false: the fill draws nothing
    // The paint is laid on at this opacity: the alpha multiplier of a
    // colour transform that has no other term, for bitmaps.
    double alpha = 1;
};

// Sets the source for filling with fill under matrix (the shape's, twips to
// window pixels). Draws nothing for an unknown fill type, a gradient
// without stops, or a bitmap whose picture is gone.
VqRasterPaint VqSetFillSource(VqRasterState& state, const VqFillStyle& fill, const VqMatrix& matrix,
                              const VqCxform* cxform, const VqDictionary* dictionary);
