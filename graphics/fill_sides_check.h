// The cheap test the fill-side fix-up makes first: whether the straight
// pieces of a shape's filled edges already meet its rule, in which case the
// fix-up would change nothing and its scan-line walk is not needed.
#pragma once
#include <cstdint>

struct VqFillStyle;

// One straight piece in integer twips, in the direction of its edge, with
// the fills on its left and right as the fix-up reads them. A shape of a
// million edges makes some millions of pieces, so they are kept small.
struct VqSidePiece {
    int32_t x0, y0, x1, y1;
    const VqFillStyle* left;   // the fill before the piece for a line walked towards +x, when y1 > y0
    const VqFillStyle* right;  // the fill after it
};

// True when no two pieces cross or touch other than end to end and, along
// every scan line, each piece is entered from the fill the piece before it
// leaves into (none outside the shape). Pieces of no height are left out.
// False also when memory runs out: the caller then runs the full fix-up.
// Each piece that runs upwards is turned round in place (ends and sides
// swapped), which describes the same piece.
bool VqSidesAgree(VqSidePiece* pieces, int32_t count);
