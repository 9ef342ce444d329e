// Morph shapes (DefineMorphShape): a start and an end shape with matching
// edges and styles, and the shapes between them that placed instances draw.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "swf/character.h"
#include "swf/shape.h"

class VqGradTexList;

// How many edges the interpolated shapes of one player's morph instances
// may hold together, beyond the one shape every morph keeps. Past it, new
// ratios are drawn with that one shape, rebuilt for the ratio set last.
struct VqMorphBudget {
    int64_t used = 0;
    int64_t limit = 0;
};

// One shape between start and end, shared by the instances placed at its
// ratio.
struct VqMorphShape {
    VqMorphShape() : shape(0) {}
    VqShape shape;
    uint32_t ratio = 0x10000;  // no ratio has this value before the first build
    bool empty = false;        // the bounds hold no edge
    bool normalized = false;   // the live list is the normalised form of the edges
    int32_t users = 0;         // instances showing it
    int64_t charged = 0;       // edges charged to budget
    VqMorphBudget* budget = nullptr;
};

class VqMorph : public VqChar {
public:
    // The ratio of a shape before its first build: no ratio has this value.
    static constexpr uint32_t kNoRatio = 0x10000;
    // Distinct ratios one morph shows at once with shapes of their own; more
    // share the common shape. Authored tweens show one or a few, and the
    // search for a shape to share stays short.
    static constexpr int32_t kMaxInstanceShapes = 64;

    explicit VqMorph(uint16_t id) : VqChar(kCharMorph, id), start(0), end(0) {}
    ~VqMorph() override;

    // Rebuilds the common shape for ratio (0 the start, 65535 the end),
    // recomputing only the kinds of data that differ between start and end.
    // Gradient fills between the two get textures of their own from
    // textures. False only when memory runs out; the shape may then be
    // partly updated.
    bool SetRatio(uint16_t ratio, VqGradTexList& textures);

    // Points held at a shape for ratio, one shared with the other instances
    // at that ratio where there is one, and lets go of the shape held
    // before. Held starts null; false only when memory runs out (held is
    // then null).
    bool HoldShape(VqMorphShape*& held, uint16_t ratio, VqGradTexList& textures,
                   VqMorphBudget& budget);
    // Lets go of a shape that HoldShape gave; held becomes null.
    void DropShape(VqMorphShape*& held);

    // Builds the common shape from the start once both shapes are read;
    // false when memory runs out.
    bool PrepareCurrent();

    VqShape start, end;  // as read; the start's fill sides are fixed
    uint8_t fillsDiffer = 0, linesDiffer = 0, edgesDiffer = 0;
    // The common shape: built by SetRatio, and drawn by instances that the
    // budget leaves without a shape of their own.
    VqMorphShape current;

private:
    bool InitShape(VqMorphShape& target);
    bool Build(VqMorphShape& target, uint16_t ratio, VqGradTexList& textures);
    bool CopyFrom(VqMorphShape& target, const VqShape& source);
    void InterpolateEdges(VqMorphShape& target, double t);
    bool InterpolateFills(VqMorphShape& target, double t, VqGradTexList& textures);
    void InterpolateLines(VqMorphShape& target, double t);
    bool Normalize(VqMorphShape& target);

    VqTArray<VqMorphShape*> instances_;  // owned; each with at least one user
};
