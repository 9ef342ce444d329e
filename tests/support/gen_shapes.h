// Shapes made in code for the tessellator's tests, benchmark and fuzz
// target: polygons, circles from quadratic curves, rings and cells, as edge
// lists in twips, linked and normalised as the loader leaves them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/shape_edges.h"

struct GenShape {
    std::vector<VqShapeEdge> edges;     // in drawing order; normalisation edits them
    std::vector<VqShapeEdge> original;  // the edges as drawn, copied by Finish
    VqEdgeList list;                 // valid once Finish has run

    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, VqFillStyle* fill0, VqFillStyle* fill1);
    void Curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1,
               VqFillStyle* fill0, VqFillStyle* fill1);
    // A closed polygon with inside on its inner side and outside on the
    // other, whichever way the points run.
    void Polygon(const std::vector<std::pair<int32_t, int32_t>>& points, VqFillStyle* inside,
                 VqFillStyle* outside = nullptr);
    // A circle of `segments` quadratic curves (at least 3).
    void Circle(int32_t x, int32_t y, int32_t radius, VqFillStyle* inside, VqFillStyle* outside = nullptr,
                int segments = 8);
    // Marks the first edge of every `groupEvery` edges (0: one group) and
    // links them; normalises them the way the loader does when asked.
    bool Finish(bool normalise = true, size_t groupEvery = 0);
    VqShapeEdge* Head() const { return list.head; }
};
