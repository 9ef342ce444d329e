// The paint of a fill style: a solid colour, a gradient or a bitmap under
// its matrix, each through the colour transform, set as the source of the
// backend's cairo context.
#pragma once

#include "swf/types.h"

struct VqFillStyle;
struct VqRasterState;
class VqDictionary;

// Sets the source for filling with fill under matrix (the shape's, twips to
// window pixels). False when the fill draws nothing (an unknown type, or a
// bitmap whose picture is gone).
bool VqSetFillSource(VqRasterState& state, const VqFillStyle& fill, const VqMatrix& matrix,
                     const VqCxform* cxform, const VqDictionary* dictionary);
