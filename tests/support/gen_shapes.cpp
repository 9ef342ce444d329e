/*
 * Collects edges for test shapes and links them into the list that the tessellator reads. Polygon
 * and Circle reduce to Line and Curve, which append to one vector in drawing order. Finish comes
 * last, since the list refers to the edges in that vector and adding more could move them.
 */
#include "tests/support/gen_shapes.h"

#include <cmath>

void GenShape::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, VqFillStyle* fill0, VqFillStyle* fill1) {
    VqShapeEdge e{};
    e.straight = 1;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.cx = x1, e.cy = y1;
    e.fill0 = fill0, e.fill1 = fill1;
    edges.push_back(e);
}

void GenShape::Curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1,
                     VqFillStyle* fill0, VqFillStyle* fill1) {
    // Line fills in the shared fields; the edge it appended is then turned into a curve.
    Line(x0, y0, x1, y1, fill0, fill1);
    edges.back().straight = 0;
    edges.back().cx = cx, edges.back().cy = cy;
}

void GenShape::Polygon(const std::vector<std::pair<int32_t, int32_t>>& points, VqFillStyle* inside,
                       VqFillStyle* outside) {
    // With y down, a positive shoelace sum runs clockwise on the screen: the
    // inside is on the right of the direction of travel, which is fill1.
    double sum = 0;
    // The points (0, 0), (10, 0), (10, 10) sum to 100, so inside goes to the right. Doubles keep
    // large products from overflowing, and a sum of zero is treated as anticlockwise.
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        sum += double(a.first) * b.second - double(b.first) * a.second;
    }
    VqFillStyle* right = sum > 0 ? inside : outside;
    VqFillStyle* left = sum > 0 ? outside : inside;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        Line(a.first, a.second, b.first, b.second, left, right);
    }
}

void GenShape::Circle(int32_t x, int32_t y, int32_t radius, VqFillStyle* inside, VqFillStyle* outside,
                      int segments) {
    // With two segments the cosine below would be zero; with three it is 0.5, putting the control
    // points at twice the radius.
    if (segments < 3) segments = 3;
    const double step = 2 * M_PI / segments;
    const double controlRadius = radius / std::cos(step / 2);
    auto at = [&](double r, double angle, int32_t& px, int32_t& py) {
        px = x + int32_t(std::lround(r * std::cos(angle)));
        py = y + int32_t(std::lround(r * std::sin(angle)));
    };
    // Increasing angle runs clockwise on a y-down screen: inside is fill1.
    for (int i = 0; i < segments; ++i) {
        int32_t x0, y0, cx, cy, x1, y1;
        at(radius, i * step, x0, y0);
        at(controlRadius, (i + 0.5) * step, cx, cy);
        at(radius, (i + 1) * step, x1, y1);
        Curve(x0, y0, cx, cy, x1, y1, outside, inside);
    }
}

bool GenShape::Finish(bool normalise, size_t groupEvery) {
    for (size_t i = 0; i < edges.size(); ++i) {
        // The first edge always starts a group. With 8 edges and groupEvery 3, edges 0, 3 and 6
        // do.
        edges[i].groupStart = i == 0 || (groupEvery && i % groupEvery == 0);
    }
    // Copied before normalisation changes the edges, so tests can compare against the shape as
    // drawn.
    original = edges;
    VqLinkEdges(list, edges.data(), int32_t(edges.size()));
    return !normalise || VqPrepareEdges(list);
}
