// The cheap test the fill-side fix-up makes first: whether the straight
// pieces of a shape's filled edges already meet its rule, in which case the
// fix-up would change nothing and its scan-line walk is not needed.
#pragma once
#include <cstdint>

#include "core/array.h"

struct VqFillStyle;

// One straight piece in integer twips, in the direction of its edge, with
// the fills on its left and right as the fix-up reads them. A shape of a
// million edges makes some millions of pieces, so they are kept small.
struct VqSidePiece {
    int32_t x0, y0, x1, y1;
    const VqFillStyle* left;   // the fill before the piece for a line walked towards +x, when y1 > y0
    const VqFillStyle* right;  // the fill after it
};

enum class VqSides {
    kAgree,     // no two pieces cross or touch other than end to end, and
                // along every scan line each piece is entered from the fill
                // the piece before it leaves into (none outside the shape)
    kDisagree,  // the pieces lie so, but some fills do not follow
    kTangled,   // some pieces cross or touch otherwise, or memory ran out
};

// Two pieces that were neighbours on some scan line, a left of b (-1 for
// the outside of the shape).
struct VqSidePair {
    int32_t a, b;
};

// Pieces of no height are left out. Each piece that runs upwards is turned
// round in place (ends and sides swapped), which describes the same piece.
// A shape whose pieces lie apart has one way of putting each piece's fills
// on its sides that agrees, which the fix-up can then look for cheaply.
// When pairs is given and the pieces lie apart, it receives every pair of
// neighbours met along the way: the same pieces with other fills agree
// when each of these pairs does (VqPairsAgree), as the neighbours depend
// on where the pieces lie alone.
VqSides VqCheckSides(VqSidePiece* pieces, int32_t count, VqTArray<VqSidePair>* pairs = nullptr);
// kAgree alone; false also when memory runs out (the caller then runs the
// full fix-up).
inline bool VqSidesAgree(VqSidePiece* pieces, int32_t count) { return VqCheckSides(pieces, count) == VqSides::kAgree; }

// Turns the pieces that run upwards round, as the check does.
void VqTurnDownwards(VqSidePiece* pieces, int32_t count);
// Whether each pair, of pieces turned downwards, has the fill after a
// equal to the fill before b (none outside).
bool VqPairsAgree(const VqSidePiece* pieces, const VqSidePair* pairs, int32_t count);
