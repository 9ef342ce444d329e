/*
 * Paints trapezoids into per-pixel records by testing pixel centres, and sums their exact areas
 * separately from that sampling. Each emission is counted, checked for finite coordinates, added
 * to its fill's area and then scanned row by row between its two sides. Results accumulate over
 * emissions until Clear.
 */
#include "tests/support/soft_raster.h"

#include <algorithm>
#include <cmath>

SoftRaster::SoftRaster(int32_t width, int32_t height) : width(width), height(height) { Clear(); }

// Leaves keep and failAt as set. Since count restarts at 0, failAt is an index counted from the
// latest Clear.
void SoftRaster::Clear() {
    fills.assign(size_t(width) * size_t(height), nullptr);
    hits.assign(size_t(width) * size_t(height), 0);
    area.clear();
    kept.clear();
    count = 0;
    minHeight = 1e30;
    finite = true;
}

namespace {

// The parameter at which the quadratic from top through cy to bottom
// (monotone in y) reaches y.
double CurveT(double top, double cy, double bottom, double y) {
    // Solves a*t*t + 2*b*t = dy. The root is written as dy / (b + sqrt(d)) to avoid dividing by a,
    // which is 0 when cy lies midway: for top 0, cy 1, bottom 2 and y 1 it gives 1 / (1 + 1) =
    // 0.5.
    const double a = top + bottom - 2 * cy, b = cy - top, dy = y - top;
    const double d = std::max(0.0, b * b + a * dy);
    const double denominator = b + std::sqrt(d);
    double t = denominator > 0 ? dy / denominator : (bottom > top ? dy / (bottom - top) : 0);
    return std::clamp(t, 0.0, 1.0);
}

// The integral of x dy along a side from top to bottom, exact for a
// quadratic (the integrand is a cubic in t: two Gauss points suffice).
double IntegralXdy(const VqTrapezoidSide& s, double top, double bottom) {
    if (s.straight) return (double(s.xTop) + s.xBottom) / 2 * (bottom - top);
    // The two sample points lie g either side of 0.5 and weigh one half each, hence the division
    // by 2 in the sum. dy below is the derivative of y by t.
    const double g = 0.5 / std::sqrt(3.0);
    double sum = 0;
    for (double t : {0.5 - g, 0.5 + g}) {
        const double u = 1 - t;
        const double x = u * u * s.xTop + 2 * u * t * s.cx + t * t * s.xBottom;
        const double dy = 2 * u * (s.cy - top) + 2 * t * (bottom - s.cy);
        sum += x * dy / 2;
    }
    return sum;
}

}  // namespace

double SoftRaster::SideX(const VqTrapezoidSide& s, double top, double bottom, double y) {
    if (bottom <= top) return s.xTop;
    if (s.straight) return s.xTop + (double(s.xBottom) - s.xTop) * (y - top) / (bottom - top);
    const double t = CurveT(top, s.cy, bottom, y), u = 1 - t;
    return u * u * s.xTop + 2 * u * t * s.cx + t * t * s.xBottom;
}

double SoftRaster::Area(const VqTrapezoid& t) {
    // Signed: negative where the right side runs left of the left one. With left at x = 1, right
    // going from 3 to 5 and height 2, it is 8 - 2 = 6.
    return IntegralXdy(t.right, t.top, t.bottom) - IntegralXdy(t.left, t.top, t.bottom);
}

bool SoftRaster::EmitTrapezoid(const VqMatrix&, const VqCxform*, const VqTrapezoid& t) {
    // The count advances even for the refused emission, which leaves no other trace. A failAt of
    // -1 matches nothing.
    if (count++ == failAt) return false;
    const float all[10] = {t.top, t.bottom, t.left.xTop, t.left.xBottom, t.left.cx, t.left.cy,
                           t.right.xTop, t.right.xBottom, t.right.cx, t.right.cy};
    for (float v : all) finite = finite && std::isfinite(v);
    // finite stays false until Clear, so after one bad coordinate later trapezoids are counted but
    // not recorded either.
    if (!finite) return true;
    if (keep) kept.push_back(t);
    minHeight = std::min(minHeight, double(t.bottom) - t.top);
    area[t.fill] += Area(t);
    // Rows whose centre lies in [top, bottom), columns whose centre lies in
    // [left, right).
    const double rowFirst = std::max(0.0, std::ceil(double(t.top) - 0.5));
    // The half-open range gives a row on a shared border to one trapezoid only: 0.5 to 2.5 covers
    // rows 0 and 1, and a neighbour starting at 2.5 begins with row 2.
    const double rowEnd = std::min(double(height), std::ceil(double(t.bottom) - 0.5));
    for (double row = rowFirst; row < rowEnd; ++row) {
        const double y = row + 0.5;
        const double xl = SideX(t.left, t.top, t.bottom, y);
        const double xr = SideX(t.right, t.top, t.bottom, y);
        const double colFirst = std::max(0.0, std::ceil(xl - 0.5));
        const double colEnd = std::min(double(width), std::ceil(xr - 0.5));
        for (double col = colFirst; col < colEnd; ++col) {
            const size_t i = size_t(row) * size_t(width) + size_t(col);
            fills[i] = t.fill;
            if (hits[i] < UINT16_MAX) ++hits[i];
        }
    }
    return true;
}
