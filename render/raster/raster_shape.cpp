// Shapes as anti-aliased paths. For each fill style of an edge group, the
// edges that carry it on either side are linked end to end into closed
// contours and filled with the even-odd rule, styles in the order of their
// array: where regions of one style overlap they cancel, and a later style
// covers an earlier one, as the reference player draws such shapes. The
// group's line styles are then stroked along runs of connected edges.
#include <algorithm>
#include <cmath>
#include <functional>

#include "render/draw_scene.h"
#include "render/raster/raster_draw.h"
#include "render/raster/raster_paint.h"
#include "render/raster/raster_state.h"
#include "swf/shape.h"

namespace {

// Window coordinates are kept within this many pixels of the origin, where
// cairo's fixed-point arithmetic is exact enough; no window comes near it.
constexpr double kCoordinateLimit = double(1 << 22);
// Strokes are at most this wide, in pixels.
constexpr double kMaxStrokeWidth = double(1 << 16);

double Bound(double v) {
    if (!(v == v)) return 0;  // NaN
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// The shape's matrix (twips to window pixels) in double precision.
cairo_line_cap_t CairoCap(uint8_t cap) {
    switch (cap) {
        case kCapNone: return CAIRO_LINE_CAP_BUTT;
        case kCapSquare: return CAIRO_LINE_CAP_SQUARE;
        default: return CAIRO_LINE_CAP_ROUND;
    }
}

cairo_line_join_t CairoJoin(uint8_t join) {
    switch (join) {
        case kJoinBevel: return CAIRO_LINE_JOIN_BEVEL;
        case kJoinMiter: return CAIRO_LINE_JOIN_MITER;
        default: return CAIRO_LINE_JOIN_ROUND;
    }
}

// The pen of a stroke, set on the context for the path already built in
// window pixels. A line's width, in twips, grows with the shape's matrix
// as a shape's own outline does: under a non-uniform scale the pen is an
// ellipse, set by making the matrix's linear part the pen's space. Flags
// that keep the width from scaling one way take the scale of the other
// (both: the width as it is, 20 twips a pixel). A pen that would come out
// thinner than a pixel in some direction, and a hairline (width 0), is a
// round pen one pixel wide: fainter rather than broken. Caps and joins are
// the style's; cairo has one cap per path, so the start cap stands for
// both ends, and a miter past its limit is bevelled where the reference
// cuts it off.
void SetStrokePen(cairo_t* cr, const VqMatrix& matrix, const VqLineStyle* line, double plainWidth) {
    cairo_set_line_cap(cr, line ? CairoCap(line->startCap) : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, line ? CairoJoin(line->join) : CAIRO_LINE_JOIN_ROUND);
    // The extension of a miter beyond the corner, in widths, is half
    // cairo's ratio of the miter's length to the width.
    if (line && line->join == kJoinMiter) cairo_set_miter_limit(cr, std::max(1.0, 2.0 * line->miterLimit));
    if (!line) {
        cairo_set_line_width(cr, plainWidth);
        return;
    }
    const double a = matrix.scaleX, b = matrix.rotateSkew0, c = matrix.rotateSkew1, d = matrix.scaleY;
    const double xScale = std::hypot(a, b), yScale = std::hypot(c, d);
    double uniform = -1;  // a round pen of this many pixels, when the pen is not the matrix's
    if (line->noHScale && line->noVScale) uniform = line->width / 20.0;
    else if (line->noHScale) uniform = line->width * yScale;
    else if (line->noVScale) uniform = line->width * xScale;
    const double det = a * d - b * c;
    if (uniform < 0) {
        // The thinnest the pen gets across the stroke: the smaller singular
        // value of the linear part.
        const double sum = a * a + b * b + c * c + d * d;
        const double least = std::sqrt(std::max(0.0, (sum - std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2));
        const double widest = line->width * std::max(xScale, yScale);
        if (line->width > 0 && least * line->width >= 1 && widest <= kMaxStrokeWidth && std::isfinite(det) &&
            std::fabs(det) > 1e-12) {
            const cairo_matrix_t pen{a, b, c, d, 0, 0};
            cairo_set_line_width(cr, 1);
            cairo_transform(cr, &pen);
            cairo_set_line_width(cr, double(line->width));
            return;
        }
        uniform = line->width * std::sqrt(std::fabs(det));
    }
    cairo_set_line_width(cr, std::min(kMaxStrokeWidth, uniform >= 1 ? uniform : 1.0));
    if (!(uniform >= 1)) cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
}

struct Mapping {
    double a, b, c, d, tx, ty;
    explicit Mapping(const VqMatrix& m)
        : a(m.scaleX), b(m.rotateSkew0), c(m.rotateSkew1), d(m.scaleY), tx(m.translateX), ty(m.translateY) {}
    void Map(int32_t x, int32_t y, double& ox, double& oy) const {
        ox = Bound(double(x) * a + double(y) * c + tx);
        oy = Bound(double(x) * b + double(y) * d + ty);
    }
};

void LineTo(cairo_t* cr, const Mapping& m, int32_t x, int32_t y) {
    double px, py;
    m.Map(x, y, px, py);
    cairo_line_to(cr, px, py);
}

// A quadratic from the current point as the cubic that traces it exactly.
void CurveTo(cairo_t* cr, const Mapping& m, int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1,
             int32_t y1) {
    double p0x, p0y, cpx, cpy, p1x, p1y;
    m.Map(x0, y0, p0x, p0y);
    m.Map(cx, cy, cpx, cpy);
    m.Map(x1, y1, p1x, p1y);
    cairo_curve_to(cr, p0x + 2.0 / 3.0 * (cpx - p0x), p0y + 2.0 / 3.0 * (cpy - p0y),
                   p1x + 2.0 / 3.0 * (cpx - p1x), p1y + 2.0 / 3.0 * (cpy - p1y), p1x, p1y);
}

// The segment from one of its ends to the other.
void AddSegment(cairo_t* cr, const Mapping& m, const VqRasterSegment& s, bool backwards) {
    const int32_t x0 = backwards ? s.x1 : s.x0, y0 = backwards ? s.y1 : s.y0;
    const int32_t x1 = backwards ? s.x0 : s.x1, y1 = backwards ? s.y0 : s.y1;
    if (s.straight) LineTo(cr, m, x1, y1);
    else CurveTo(cr, m, x0, y0, s.cx, s.cy, x1, y1);
}

bool KeyLess(const VqRasterEnd& e, const VqFillStyle* fill, int32_t x, int32_t y) {
    if (e.fill != fill) return std::less<const VqFillStyle*>()(e.fill, fill);
    if (e.x != x) return e.x < x;
    return e.y < y;
}

// The first end at or after i whose segment is not used yet, with the skip
// links shortened on the way, so that each used end is passed over about
// once in all.
int32_t NextUnused(VqRasterEnd* ends, const VqRasterSegment* segments, int32_t i, int32_t stop) {
    auto used = [&](int32_t k) { return segments[ends[k].segment].used != 0; };
    int32_t j = i;
    while (j < stop && used(j)) j = ends[j].skip;
    while (i < stop && used(i) && ends[i].skip != j) {
        const int32_t next = ends[i].skip;
        ends[i].skip = j;
        i = next;
    }
    return j;
}

// The ends [begin, stop) of one fill style, sorted by point, as closed
// contours: from an unused segment's end along it to its other end, then
// on along any unused segment that meets it there, until none does. In a
// closed outline every point is met by an even number of segments, so the
// walk comes back to where it began; a broken outline is closed straight.
void AddContours(cairo_t* cr, const Mapping& m, VqRasterEnd* ends, VqRasterSegment* segments, int32_t begin,
                 int32_t stop) {
    for (int32_t i = begin; i < stop; ++i) {
        if (segments[ends[i].segment].used) continue;
        double px, py;
        m.Map(ends[i].x, ends[i].y, px, py);
        cairo_move_to(cr, px, py);
        const VqFillStyle* fill = ends[i].fill;
        int32_t k = i;
        for (;;) {
            VqRasterSegment& seg = segments[ends[k].segment];
            const bool backwards = ends[k].atEnd != 0;
            seg.used = 1;
            AddSegment(cr, m, seg, backwards);
            const int32_t x = backwards ? seg.x0 : seg.x1, y = backwards ? seg.y0 : seg.y1;
            const VqRasterEnd* at = std::lower_bound(
                ends + begin, ends + stop, 0, [&](const VqRasterEnd& e, int) { return KeyLess(e, fill, x, y); });
            const int32_t j = NextUnused(ends, segments, int32_t(at - ends), stop);
            if (j >= stop || ends[j].x != x || ends[j].y != y) break;
            k = j;
        }
        cairo_close_path(cr);
    }
}

const VqShapeEdge* NextGroup(const VqShapeEdge* first) {
    const VqShapeEdge* e = first->next;
    while (e && !e->groupStart) e = e->next;
    return e;
}

}  // namespace

bool VqRasterDraw::FillGroup(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                             const VqShapeEdge* stop) {
    VqTArray<VqRasterSegment>& segments = state_->segments;
    VqTArray<VqRasterEnd>& ends = state_->ends;
    segments.SetCount(0);
    ends.SetCount(0);
    for (const VqShapeEdge* e = first; e != stop; e = e->next) {
        // An edge with one style on both sides is inside it and bounds
        // nothing.
        if (e->fill0 == e->fill1) continue;
        const int32_t index = segments.Count();
        if (!segments.Add(VqRasterSegment{e->x0, e->y0, e->x1, e->y1, e->cx, e->cy, e->straight, 0}))
            return false;
        for (const VqFillStyle* fill : {e->fill0, e->fill1}) {
            if (!fill) continue;
            if (!ends.Add(VqRasterEnd{fill, e->x0, e->y0, index, 0, 0}) ||
                !ends.Add(VqRasterEnd{fill, e->x1, e->y1, index, 0, 1}))
                return false;
        }
    }
    const int32_t n = ends.Count();
    if (n == 0) return true;
    VqRasterEnd* s = ends.Data();
    // Styles in the order of their array, each style's ends by point.
    std::sort(s, s + n, [](const VqRasterEnd& a, const VqRasterEnd& b) { return KeyLess(a, b.fill, b.x, b.y); });
    for (int32_t i = 0; i < n; ++i) s[i].skip = i + 1;

    cairo_t* cr = state_->cr;
    const Mapping m(matrix);
    for (int32_t begin = 0; begin < n;) {
        int32_t end = begin + 1;
        while (end < n && s[end].fill == s[begin].fill) ++end;
        const VqFillStyle& fill = *s[begin].fill;
        cairo_new_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        // A segment is used once per style: the marks start again.
        for (int32_t i = begin; i < end; ++i) segments[s[i].segment].used = 0;
        AddContours(cr, m, s, segments.Data(), begin, end);
        if (hitTestMode) {
            if (cairo_in_fill(cr, mouseXf, mouseYf)) hitResult = hitTestButton;
        } else if (drawingMask) {
            // A mask covers wherever it is filled, whatever the fill.
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_fill(cr);
            ++stats.paths;
        } else {
            // Only gradients and pictures are placed by the middle of what
            // they fill; cairo finds a fill's extents by tessellating it,
            // which on a path that crosses itself often costs far more
            // than filling it.
            if (fill.type != kFillSolid) {
                double x0, y0, x1, y1;
                cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
                state_->fillCentreX = (std::clamp(x0, double(clipXMin), double(clipXMax)) +
                                       std::clamp(x1, double(clipXMin), double(clipXMax))) / 2;
                state_->fillCentreY = (std::clamp(y0, double(clipYMin), double(clipYMax)) +
                                       std::clamp(y1, double(clipYMin), double(clipYMax))) / 2;
            }
            const VqRasterPaint paint = VqSetFillSource(*state_, fill, matrix, cxform, dictionary);
            if (paint.draws && paint.alpha >= 1) {
                cairo_fill(cr);
            } else if (paint.draws && paint.alpha > 0) {
                cairo_save(cr);
                cairo_clip(cr);
                cairo_paint_with_alpha(cr, paint.alpha);
                cairo_restore(cr);
            }
            stats.paths += paint.draws;
        }
        cairo_new_path(cr);
        begin = end;
    }
    return true;
}

void VqRasterDraw::StrokeGroup(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                               const VqShapeEdge* stop) {
    if (drawingMask || hitTestMode) return;
    // The stroked edges, each with what decides its paint: its line style,
    // or in the outline views the fill beside it.
    VqTArray<VqRasterStroke>& strokes = state_->strokes;
    strokes.SetCount(0);
    int32_t order = 0;
    for (const VqShapeEdge* e = first; e != stop; e = e->next, ++order) {
        const VqLineStyle* line = e->line;  // a width of 0 is a hairline
        if (!line && !outline) continue;
        const void* key = line ? static_cast<const void*>(line) : static_cast<const void*>(e->fill1 ? e->fill1 : e->fill0);
        if (!strokes.Add(VqRasterStroke{key, order, order, e})) return;  // out of memory: no strokes
    }
    const int32_t n = strokes.Count();
    if (n == 0) return;
    // Each style's edges together, in the order of the file; the styles in
    // the order they first appear.
    VqRasterStroke* s = strokes.Data();
    std::stable_sort(s, s + n, [](const VqRasterStroke& a, const VqRasterStroke& b) {
        return std::less<const void*>()(a.key, b.key);
    });
    for (int32_t begin = 0; begin < n;) {
        int32_t end = begin + 1;
        while (end < n && s[end].key == s[begin].key) ++end;
        for (int32_t i = begin; i < end; ++i) s[i].first = s[begin].order;
        begin = end;
    }
    std::stable_sort(s, s + n, [](const VqRasterStroke& a, const VqRasterStroke& b) { return a.first < b.first; });

    cairo_t* cr = state_->cr;
    const Mapping m(matrix);
    const bool blackAndWhiteOutline = outline && blackAndWhite;
    for (int32_t begin = 0; begin < n;) {
        int32_t end = begin + 1;
        while (end < n && s[end].key == s[begin].key) ++end;
        const VqShapeEdge& head = *s[begin].edge;
        const VqLineStyle* line = head.line;
        VqColor color{0, 0, 0, 255};
        if (blackAndWhiteOutline) {
            color = VqColor{0, 0, 0, 255};
        } else if (line) {
            color = cxform ? VqTransformColor(*cxform, line->color) : line->color;
        } else {
            const auto* fill = static_cast<const VqFillStyle*>(s[begin].key);
            if (fill && fill->type == kFillSolid) color = cxform ? VqTransformColor(*cxform, fill->color) : fill->color;
        }
        // One path for the style: runs of connected edges are its pieces,
        // joined where they meet, and the whole is stroked at once, so a
        // translucent line does not darken where its pieces overlap. A run
        // that comes back to where it began is closed there (joined, not
        // capped) unless its style says not to.
        const bool closes = line && !outline && !line->noClose;
        cairo_new_path(cr);
        bool open = false;
        int32_t startX = 0, startY = 0, endX = 0, endY = 0;
        for (int32_t i = begin; i < end; ++i) {
            const VqShapeEdge& e = *s[i].edge;
            if (!open || e.x0 != endX || e.y0 != endY) {
                if (open && closes && endX == startX && endY == startY) cairo_close_path(cr);
                double px, py;
                m.Map(e.x0, e.y0, px, py);
                cairo_move_to(cr, px, py);
                open = true;
                startX = e.x0, startY = e.y0;
            }
            if (e.straight) LineTo(cr, m, e.x1, e.y1);
            else CurveTo(cr, m, e.x0, e.y0, e.cx, e.cy, e.x1, e.y1);
            endX = e.x1, endY = e.y1;
        }
        if (open && closes && endX == startX && endY == startY) cairo_close_path(cr);
        cairo_save(cr);
        // A stroke painted by a gradient or a bitmap takes that fill as
        // its source, placed by the middle of the path. The source is set
        // before the pen's space, to which cairo would tie it.
        bool painted = false;
        if (line && line->fill && line->fill->type != kFillSolid && !outline) {
            double x0, y0, x1, y1;
            cairo_path_extents(cr, &x0, &y0, &x1, &y1);
            state_->fillCentreX = (x0 + x1) / 2, state_->fillCentreY = (y0 + y1) / 2;
            painted = VqSetFillSource(*state_, *line->fill, matrix, cxform, dictionary).draws;
        }
        if (!painted) {
            cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                                  color.alpha / 255.0);
        }
        SetStrokePen(cr, matrix, line && !outline ? line : nullptr, outline && !blackAndWhite ? 1.5 : 1.0);
        cairo_stroke(cr);
        cairo_restore(cr);
        ++stats.strokes;
        begin = end;
    }
    cairo_new_path(cr);
}

bool VqRasterDraw::DrawShape(const VqMatrix& matrix, const VqCxform* cxform, const VqShape& shape) {
    if (hitOnly_ && !hitTestMode) return true;
    if (!state_ || !state_->cr) return true;
    if (!hitTestMode) ++stats.shapes;
    bool ok = true;
    const VqShapeEdge* group = shape.EdgeHead();
    while (group) {
        const VqShapeEdge* next = NextGroup(group);
        if (!outline || hitTestMode) {
            if (!FillGroup(matrix, cxform, group, next)) ok = false;
        }
        StrokeGroup(matrix, cxform, group, next);
        group = next;
    }
    if (!ok) ++stats.shapesFailed;
    return ok;
}
