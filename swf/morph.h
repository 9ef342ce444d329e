// Morph shapes (DefineMorphShape): a start and an end shape with matching
// edges and styles, and the current shape between them that is drawn.
#pragma once
#include <cstdint>

#include "swf/character.h"
#include "swf/shape.h"

class VqMorph : public VqChar {
public:
    // The current ratio before the first SetRatio: no ratio has this value.
    static constexpr uint32_t kNoRatio = 0x10000;

    explicit VqMorph(uint16_t id) : VqChar(kCharMorph, id), start(0), end(0), current(0) {}

    // Rebuilds the current shape for ratio (0 the start, 65535 the end),
    // recomputing only the kinds of data that differ between start and end.
    // False only when memory runs out; the current shape may then be partly
    // updated.
    bool SetRatio(uint16_t ratio);

    // Builds the current shape from the start once both shapes are read;
    // false when memory runs out.
    bool PrepareCurrent();

    VqShape start, end;  // as read; the start's fill sides are fixed
    uint8_t fillsDiffer = 0, linesDiffer = 0, edgesDiffer = 0;
    VqShape current;     // what is drawn
    bool currentEmpty = false;  // the current bounds hold no edge
    uint32_t currentRatio = kNoRatio;

private:
    bool CopyFrom(const VqShape& source);
    void InterpolateEdges(double t);
    void InterpolateFills(double t);
    void InterpolateLines(double t);
    void ShareStartTextures();
    bool Normalize();

    bool normalized_ = false;  // the current live list is normalised
};
