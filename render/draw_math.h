// Matrix, colour-transform and bounds arithmetic used while drawing.
#pragma once
#include <cstdint>

#include "swf/types.h"

// A float rectangle, in whatever units its user works in, with an empty flag.
struct VqDrawBox {
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool empty = true;

    static VqDrawBox FromRect(const VqRect& r);
};

// The child's matrix followed by the parent's: what the child's coordinates
// become in the parent's parent space.
VqMatrix VqConcatMatrix(const VqMatrix& parent, const VqMatrix& child);
void VqTransformPoint(const VqMatrix& m, float x, float y, float& outX, float& outY);
// The inverse; a singular matrix (or one whose inverse does not fit in a
// float) inverts to the identity.
VqMatrix VqInvertMatrix(const VqMatrix& m);
// The axis-aligned box of the four mapped corners; empty stays empty.
VqDrawBox VqTransformBox(const VqMatrix& m, const VqDrawBox& box);

bool VqIsIdentityCxform(const VqCxform& c);
// The combination of a parent and a child colour transform (either may be
// null): the child alone when there is no parent, the parent alone when
// there is no child, otherwise out, filled with the child followed by the
// parent.
const VqCxform* VqConcatCxform(const VqCxform* parent, const VqCxform* child, VqCxform& out);
// Each channel becomes add + (multiply * value >> 8), clamped to 0..255.
VqColor VqTransformColor(const VqCxform& c, VqColor color);
