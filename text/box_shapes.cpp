/*
 * Builds one filled shape out of a list of rectangles. Each colour becomes a solid fill style and
 * each rectangle four straight edges that carry its fill, while the bounds grow to hold them. All
 * storage is reserved first, and the edges are linked before they are prepared and their fill
 * sides fixed. A failed step frees the shape and gives null.
 */
#include "text/box_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "swf/shape.h"

namespace {

// A straight edge has its control point on its end point, and only fill1 is set.
void AddEdge(VqShapeEdge& e, int32_t x0, int32_t y0, int32_t x1, int32_t y1, VqFillStyle* fill, bool groupStart) {
    e = VqShapeEdge{};
    e.straight = 1;
    e.groupStart = groupStart;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.cx = x1, e.cy = y1;
    e.fill1 = fill;
}

int32_t Twips(float v) { return int32_t(std::lround(v)); }

}  // namespace

VqShape* VqNewBoxShape(const VqColor* colors, int32_t colorCount, const VqBoxRect* rects, int32_t rectCount) {
    if (colorCount <= 0 || rectCount <= 0) return nullptr;
    auto* shape = new (std::nothrow) VqShape(0);
    auto* fills = new (std::nothrow) VqFillStyleArray;
    bool ok = shape && fills && fills->Allocate(colorCount) && shape->fillStyles.Add(fills);
    // Clearing the pointer keeps the failure path below from freeing the fills twice.
    if (ok) fills = nullptr;  // the shape owns it now
    // The bound keeps rectCount * 4 within int32_t.
    ok = ok && rectCount <= (INT32_MAX / 4) && shape->edges.Allocate(rectCount * 4);
    if (!ok) {
        delete fills;
        delete shape;
        return nullptr;
    }
    VqFillStyleArray& styles = *shape->fillStyles[0];
    for (int32_t i = 0; i < colorCount; ++i) {
        styles.styles[i].type = kFillSolid;
        styles.styles[i].color = colors[i];
    }
    VqRect& b = shape->bounds;
    for (int32_t r = 0; r < rectCount; ++r) {
        const VqBoxRect& box = rects[r];
        const int32_t x0 = Twips(box.x0), y0 = Twips(box.y0), x1 = Twips(box.x1), y1 = Twips(box.y1);
        VqFillStyle* fill = styles.At(uint32_t(box.fill));
        VqShapeEdge* e = &shape->edges[r * 4];
        AddEdge(e[0], x0, y0, x1, y0, fill, r == 0);
        AddEdge(e[1], x1, y0, x1, y1, fill, false);
        AddEdge(e[2], x1, y1, x0, y1, fill, false);
        AddEdge(e[3], x0, y1, x0, y0, fill, false);
        // Starting from the first box keeps the origin out of the bounds. The min and max then
        // also order swapped corners: x from 100 to 40 gives 40 and 100.
        if (r == 0) b = VqRect{x0, x1, y0, y1};
        b.xMin = std::min({b.xMin, x0, x1}), b.xMax = std::max({b.xMax, x0, x1});
        b.yMin = std::min({b.yMin, y0, y1}), b.yMax = std::max({b.yMax, y0, y1});
    }
    shape->LinkEdges();
    if (!shape->PrepareEdges() || !shape->FixFillSides()) {
        delete shape;
        return nullptr;
    }
    return shape;
}
