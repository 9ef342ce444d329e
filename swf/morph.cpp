// DefineMorphShape and the interpolation between its start and end shapes.
#include "swf/morph.h"

#include <algorithm>
#include <new>

#include "swf/dictionary.h"
#include "swf/gradient_binding.h"
#include "swf/reader.h"
#include "swf/tag_handlers.h"

namespace {

bool Inside(const VqSwfReader& r, uint32_t end) { return !r.Overrun() && r.Position() <= end; }

// A style count, refused when the bytes left before end could not hold it.
bool ReadCount(VqSwfReader& r, uint32_t end, uint32_t minBytes, int32_t& count) {
    count = r.ReadU8();
    if (count == 0xFF) count = r.ReadU16();
    // Inside is tested first because end - Position() is unsigned and would wrap once the reader
    // is past end. A count of 65535 in a tag with 100 bytes left fails here, before AddArray
    // allocates for it.
    return Inside(r, end) && uint64_t(count) * minBytes <= end - r.Position();
}

// The array belongs to the list once Add succeeds; until then a failure deletes it here. A count
// of zero still adds an array, since later code takes element 0 of each style list unasked.
template <typename Array>
bool AddArray(VqTArray<Array*>& arrays, int32_t count) {
    auto* array = new (std::nothrow) Array;
    if (!array || !array->Allocate(count) || !arrays.Add(array)) {
        delete array;
        return false;
    }
    return true;
}

// Start and end stops alternate in the tag, a ratio and a colour for each. The mode byte and stop
// count serve both shapes, which lets InterpolateFills pair stops by index. differ is raised here
// but not cleared, so it gathers over all fills.
void ReadGradients(VqSwfReader& r, VqGradient& s, VqGradient& e, uint8_t& differ) {
    const uint8_t byte = r.ReadU8();
    VqSetGradientModes(s, byte, r.Version());
    VqSetGradientModes(e, byte, r.Version());
    const VqGradientCount n = VqGradientCountOf(byte, r.Version());
    s.count = e.count = n.stored;
    uint8_t opaque = 1;
    // Records without a slot of their own are still read, so that the reader ends up at the next
    // field. With 8 places and 10 records, records 7, 8 and 9 all land in slot 7.
    for (int j = 0; j < n.records; ++j) {
        // Records past the last slot overwrite it.
        const int slot = std::min(j, n.places - 1);
        s.ratios[slot] = r.ReadU8();
        r.ReadColor(s.colors[slot], true);
        e.ratios[slot] = r.ReadU8();
        r.ReadColor(e.colors[slot], true);
        if (s.ratios[slot] != e.ratios[slot] || s.colors[slot] != e.colors[slot]) differ = 1;
        if (s.colors[slot].alpha != 255 || e.colors[slot].alpha != 255) opaque = 0;
    }
    // One answer for both shapes: InterpolateFills leaves the flag alone, and a stop going from
    // alpha 255 to 0 is translucent on the way even though one end is opaque.
    s.opaque = e.opaque = opaque;
}

void ReadMorphFill(VqSwfReader& r, VqFillStyle& s, VqFillStyle& e, uint8_t& differ) {
    s.type = e.type = r.ReadU8();
    switch (s.type) {
        case kFillSolid:
            r.ReadColor(s.color, true);
            r.ReadColor(e.color, true);
            if (s.color != e.color) differ = 1;
            break;
        case kFillLinearGradient:
        case kFillRadialGradient:
            r.ReadMatrix(s.matrix);
            r.ReadMatrix(e.matrix);
            if (s.matrix != e.matrix) differ = 1;
            ReadGradients(r, s.gradient, e.gradient, differ);
            break;
        case kFillFocalRadialGradient: {
            // Read as a radial gradient; each shape keeps its focal point.
            r.ReadMatrix(s.matrix);
            r.ReadMatrix(e.matrix);
            if (s.matrix != e.matrix) differ = 1;
            ReadGradients(r, s.gradient, e.gradient, differ);
            auto focal = [&r] {
                // Signed 8.8 fixed point: 0x0080 gives 0.5, 0xFF00 gives -1, and 0x0200, which is
                // 2, is clamped to 1.
                const float f = float(int16_t(r.ReadU16()) / 256.0);
                return f < -1 ? -1.0f : f > 1 ? 1.0f : f;
            };
            s.gradient.focal = focal();
            e.gradient.focal = focal();
            if (s.gradient.focal != e.gradient.focal) differ = 1;
            // Retyped only after the focal point is read; InterpolateFills has no case for the
            // focal type and handles these fills as radial ones, focal point included.
            s.type = e.type = kFillRadialGradient;
            break;
        }
        case kFillRepeatingBitmap:
        case kFillClippedBitmap:
        case kFillRepeatingBitmapNearest:
        case kFillClippedBitmapNearest:
            s.bitmapId = e.bitmapId = r.ReadU16();
            s.smoothed = e.smoothed = VqIsSmoothedBitmapFill(s.type, r.Version());
            r.ReadMatrix(s.matrix);
            r.ReadMatrix(e.matrix);
            if (s.matrix != e.matrix) differ = 1;
            break;
        default:
            break;  // only the type byte is known
    }
}

// A colour for a morph stroke painted by a fill: the fill's own, or its
// first stop (the interpolated stroke is drawn in colour only).
VqColor StrokeColourOf(const VqFillStyle& fill) {
    if (fill.type == kFillSolid) return fill.color;
    if (VqIsGradientFill(fill.type) && fill.gradient.count) return fill.gradient.colors[0];
    return VqColor{0, 0, 0, 255};
}

// MORPHLINESTYLE2: the widths, caps, join and flags, then two colours or
// one morph fill.
void ReadMorphLine2(VqSwfReader& r, VqLineStyle& s, VqLineStyle& e, uint8_t& differ) {
    s.width = r.ReadU16();
    e.width = r.ReadU16();
    const bool hasFill = VqReadLineStyle2Flags(r, s);
    // The end width is already in e and would be lost when the start's style is copied over it.
    // With widths 20 and 60, e = s makes both 20 and the saved value brings back 60.
    const int32_t endWidth = e.width;
    e = s;
    e.width = endWidth;
    if (!hasFill) {
        r.ReadColor(s.color, true);
        r.ReadColor(e.color, true);
        return;
    }
    VqFillStyle from, to;
    ReadMorphFill(r, from, to, differ);
    s.color = StrokeColourOf(from);
    e.color = StrokeColourOf(to);
}

// The fill and line styles of the start and end shapes; DefineMorphShape2
// has LINESTYLE2's fields in its line styles.
bool ReadMorphStyles(VqSwfReader& r, uint32_t end, VqMorph& m, bool lineStyles2) {
    int32_t fills = 0;
    if (!ReadCount(r, end, 1, fills) || !AddArray(m.start.fillStyles, fills) ||
        !AddArray(m.end.fillStyles, fills))
        return false;
    VqFillStyle* s = m.start.fillStyles[0]->styles;
    VqFillStyle* e = m.end.fillStyles[0]->styles;
    for (int32_t i = 0; i < fills; ++i) {
        ReadMorphFill(r, s[i], e[i], m.fillsDiffer);
        if (!Inside(r, end)) return false;
    }
    int32_t lines = 0;
    // 12 is the exact size of a plain morph line: two 16-bit widths and two four-byte colours. The
    // count check thus covers that whole loop, which has no test of its own. 6 is a lower bound,
    // so the longer styles are tested one by one.
    if (!ReadCount(r, end, lineStyles2 ? 6 : 12, lines) || !AddArray(m.start.lineStyles, lines) ||
        !AddArray(m.end.lineStyles, lines))
        return false;
    VqLineStyle* sl = m.start.lineStyles[0]->styles;
    VqLineStyle* el = m.end.lineStyles[0]->styles;
    for (int32_t i = 0; i < lines; ++i) {
        if (lineStyles2) {
            // What differs inside a stroke's fill matters only through the colour taken from it,
            // and the comparison below sees that. A gradient whose second stop alone changes
            // leaves linesDiffer at 0.
            uint8_t unused = 0;
            ReadMorphLine2(r, sl[i], el[i], unused);
            if (!Inside(r, end)) return false;
        } else {
            sl[i].width = r.ReadU16();
            el[i].width = r.ReadU16();
            r.ReadColor(sl[i].color, true);
            r.ReadColor(el[i].color, true);
        }
        if (sl[i].width != el[i].width || sl[i].color != el[i].color) m.linesDiffer = 1;
    }
    return Inside(r, end);
}

// The same style in another array of the same layout.
template <typename Style, typename Array>
Style* Repoint(const Style* style, const Array& from, const Array& to) {
    // The distance from the start of its array is the style's index, so from.styles + 2 becomes
    // to.styles + 2. style must point into from, and to needs at least as many styles. Null stays
    // null.
    return style ? to.styles + (style - from.styles) : nullptr;
}

// The target's style arrays must exist already. The source's next and prev would lead into the
// source's own edges, so they are cleared, and LinkEdges has to run on the target before its list
// is walked.
void CopyEdge(const VqShapeEdge& source, const VqShape& from, VqShapeEdge& edge, VqShape& to) {
    edge = source;
    edge.reversed = 0;
    edge.fill0 = Repoint(source.fill0, *from.fillStyles[0], *to.fillStyles[0]);
    edge.fill1 = Repoint(source.fill1, *from.fillStyles[0], *to.fillStyles[0]);
    edge.line = Repoint(source.line, *from.lineStyles[0], *to.lineStyles[0]);
    edge.next = edge.prev = nullptr;
}

// A straight edge takes its midpoint as control point, so that it can be
// interpolated against a curve.
void SetStraightControl(VqShapeEdge& e) {
    if (!e.straight) return;
    // The sum is 64-bit because two 32-bit coordinates can overflow. From 10 to 25 the control
    // point is 17, the half being dropped.
    e.cx = int32_t((int64_t(e.x0) + e.x1) / 2);
    e.cy = int32_t((int64_t(e.y0) + e.y1) / 2);
}

// Control points are compared for curves only, as a straight edge's is derived from its end
// points. A straight edge and a curve count as different even if they cover the same line.
bool SameEdge(const VqShapeEdge& s, const VqShapeEdge& e) {
    if (s.straight != e.straight || s.x0 != e.x0 || s.y0 != e.y0 || s.x1 != e.x1 || s.y1 != e.y1)
        return false;
    return s.straight || (s.cx == e.cx && s.cy == e.cy);
}

// start × (1 − t) + end × t, truncated toward zero; it never leaves the
// range between the two even where rounding would push it out.
int32_t Lerp(int32_t a, int32_t b, double t) {
    const double v = double(a) * (1 - t) + double(b) * t;
    // Without the clamp, two equal ends of 7 could sum to a hair under 7 and truncate to 6, and a
    // point that stands still would jitter. From -10 to 5 at t 0.5 the sum is -2.5 and the result
    // -2.
    const double lo = std::min(a, b), hi = std::max(a, b);
    return int32_t(std::clamp(v, lo, hi));
}

uint8_t LerpByte(uint8_t a, uint8_t b, double t) { return uint8_t(Lerp(a, b, t)); }

float LerpFloat(float a, float b, double t) { return float(double(a) * (1 - t) + double(b) * t); }

VqColor LerpColor(const VqColor& a, const VqColor& b, double t) {
    return VqColor{LerpByte(a.red, b.red, t), LerpByte(a.green, b.green, t),
                   LerpByte(a.blue, b.blue, t), LerpByte(a.alpha, b.alpha, t)};
}

// Each entry is interpolated by itself, so a rotation isn't preserved on the way: scaleX going
// from 1 to -1 passes through 0 in the middle.
VqMatrix LerpMatrix(const VqMatrix& a, const VqMatrix& b, double t) {
    VqMatrix m;
    m.scaleX = LerpFloat(a.scaleX, b.scaleX, t);
    m.scaleY = LerpFloat(a.scaleY, b.scaleY, t);
    m.rotateSkew0 = LerpFloat(a.rotateSkew0, b.rotateSkew0, t);
    m.rotateSkew1 = LerpFloat(a.rotateSkew1, b.rotateSkew1, t);
    m.translateX = LerpFloat(a.translateX, b.translateX, t);
    m.translateY = LerpFloat(a.translateY, b.translateY, t);
    return m;
}

// DefineMorphShape, and DefineMorphShape2 with its edge bounds and
// stroke flags after the bounds.
bool ReadMorph(VqSwfReader& r, uint32_t end, VqMorph& m, bool two) {
    r.ReadRect(m.start.bounds);
    r.ReadRect(m.end.bounds);
    if (two) {
        r.ReadRect(m.start.edgeBounds);
        r.ReadRect(m.end.edgeBounds);
        const uint8_t flags = r.ReadU8();
        m.start.nonScalingStrokes = m.end.nonScalingStrokes = flags & 0x02 ? 1 : 0;
        m.start.scalingStrokes = m.end.scalingStrokes = flags & 0x01 ? 1 : 0;
    } else {
        m.start.edgeBounds = m.start.bounds;
        m.end.edgeBounds = m.end.bounds;
    }
    r.ReadU32();  // the end edges follow the start edges directly
    if (!Inside(r, end) || !ReadMorphStyles(r, end, m, two) || !VqReadMorphEdges(r, end, m.start) ||
        !VqReadMorphEdges(r, end, m.end))
        return false;
    // A new-styles record inside the edges would add a second array.
    if (m.start.fillStyles.Count() != 1 || m.start.lineStyles.Count() != 1 ||
        m.end.fillStyles.Count() != 1 || m.end.lineStyles.Count() != 1 ||
        m.start.edges.Count() != m.end.edges.Count())
        return false;
    // Has to come before the loop, where the end edges take over the sides this leaves on the
    // start edges. The end edges are not fixed separately, which keeps each pair in step.
    if (!m.start.FixFillSides()) return false;
    for (int32_t i = 0; i < m.start.edges.Count(); ++i) {
        VqShapeEdge& s = m.start.edges[i];
        VqShapeEdge& e = m.end.edges[i];
        SetStraightControl(s);
        SetStraightControl(e);
        if (!SameEdge(s, e)) m.edgesDiffer = 1;
        // The end edge takes the start edge's styles, in the end arrays.
        e.fill0 = Repoint(s.fill0, *m.start.fillStyles[0], *m.end.fillStyles[0]);
        e.fill1 = Repoint(s.fill1, *m.start.fillStyles[0], *m.end.fillStyles[0]);
        e.line = Repoint(s.line, *m.start.lineStyles[0], *m.end.lineStyles[0]);
    }
    return true;
}

}  // namespace

VqMorph::~VqMorph() {
    for (VqMorphShape* shape : instances_) {
        if (shape->budget) shape->budget->used -= shape->charged;
        delete shape;
    }
}

bool VqMorph::PrepareCurrent() { return InitShape(current); }

// Gives a shape the arrays of the start's layout and a copy of the start.
bool VqMorph::InitShape(VqMorphShape& target) {
    VqShape& shape = target.shape;
    const VqFillStyleArray& startFills = *start.fillStyles[0];
    const VqLineStyleArray& startLines = *start.lineStyles[0];
    if (shape.fillStyles.Count() == 0 && (!AddArray(shape.fillStyles, startFills.count) ||
                                          !AddArray(shape.lineStyles, startLines.count)))
        return false;
    VqFillStyleArray& fills = *shape.fillStyles[0];
    // CopyFrom and the interpolating methods skip the kinds of data that don't differ, so for
    // those the copy made here is what the shape keeps.
    for (int32_t i = 0; i < fills.count; ++i) VqCopyFillStyle(fills.styles[i], startFills.styles[i]);
    for (int32_t i = 0; i < startLines.count; ++i) shape.lineStyles[0]->styles[i] = startLines.styles[i];
    if (!shape.edges.SetCount(start.edges.Count())) return false;
    for (int32_t i = 0; i < start.edges.Count(); ++i)
        CopyEdge(start.edges[i], start, shape.edges[i], shape);
    shape.bounds = start.bounds;
    target.empty = false;
    shape.LinkEdges();
    target.normalized = false;
    target.ratio = kNoRatio;
    return true;
}

bool VqMorph::SetRatio(uint16_t ratio, VqGradTexList& textures) {
    if (ratio == current.ratio) return true;
    return Build(current, ratio, textures);
}

bool VqMorph::Build(VqMorphShape& target, uint16_t ratio, VqGradTexList& textures) {
    target.ratio = ratio;
    // When nothing differs, any ratio shows the start, and CopyFrom has only Normalize left to do.
    // The two ends are copied rather than interpolated, which gives them their exact coordinates,
    // bounds and load-time textures.
    if (ratio == 0 || !(fillsDiffer || linesDiffer || edgesDiffer)) return CopyFrom(target, start);
    if (ratio == 65535) return CopyFrom(target, end);
    const double t = float(double(ratio) / 65535.0);
    if (edgesDiffer) InterpolateEdges(target, t);
    if (fillsDiffer && !InterpolateFills(target, t, textures)) return false;
    if (linesDiffer) InterpolateLines(target, t);
    // Comes last, as it works on the edges in place. Edges point at their styles, so when only
    // colours or widths changed, a list already normalised can stay as it is.
    return Normalize(target);
}

bool VqMorph::HoldShape(VqMorphShape*& held, uint16_t ratio, VqGradTexList& textures,
                        VqMorphBudget& budget) {
    // The common shape may have been rebuilt for another instance since. Its ratio then no longer
    // matches and the search starts afresh, so a holder of it has to call this again before
    // drawing.
    if (held && held->ratio == ratio) return true;
    // Instances at one ratio share its shape.
    for (VqMorphShape* shape : instances_) {
        if (shape != held && shape->ratio == ratio) {
            // This can remove an entry from instances_ and shift the array being walked; the
            // return below keeps the loop from going on over it. The shape found isn't the held
            // one, so it can't be the one deleted.
            DropShape(held);
            ++shape->users;
            held = shape;
            return true;
        }
    }
    // A shape no other instance shows is rebuilt in place: a tween keeps one.
    if (held && held != &current && held->users == 1) {
        if (Build(*held, ratio, textures)) return true;
        DropShape(held);
        return false;
    }
    DropShape(held);
    // The extra 1 makes a morph without edges cost something too. With 120 edges the cost is 121,
    // so at 900 used of 1000 the instance gets the common shape.
    const int64_t cost = start.edges.Count() + 1;
    if (instances_.Count() >= kMaxInstanceShapes || budget.used + cost > budget.limit) {
        held = &current;
        return SetRatio(ratio, textures);
    }
    auto* shape = new (std::nothrow) VqMorphShape;
    if (!shape || !instances_.Add(shape)) {
        delete shape;
        return false;
    }
    // Users, budget and charge are set before InitShape or Build can fail, so that DropShape can
    // undo the lot: unlist the shape, return the charge and delete it.
    shape->users = 1;
    shape->budget = &budget;
    shape->charged = cost;
    budget.used += cost;
    held = shape;
    if (InitShape(*shape) && Build(*shape, ratio, textures)) return true;
    DropShape(held);
    return false;
}

void VqMorph::DropShape(VqMorphShape*& held) {
    VqMorphShape* shape = held;
    // Cleared first, so the caller's pointer is null on every path. The common shape is a member
    // without a user count, so it is neither counted down nor deleted.
    held = nullptr;
    if (!shape || shape == &current || --shape->users > 0) return;
    for (int32_t i = 0; i < instances_.Count(); ++i) {
        if (instances_[i] != shape) continue;
        instances_.RemoveAt(i);
        break;
    }
    if (shape->budget) shape->budget->used -= shape->charged;
    delete shape;
}

// Copies the kinds of data that differ. The others were equal at both ends when read and have been
// in target since InitShape, which must have run.
bool VqMorph::CopyFrom(VqMorphShape& target, const VqShape& source) {
    VqShape& shape = target.shape;
    if (fillsDiffer) {
        // The source's gradients come with the textures bound at load.
        const VqFillStyleArray& from = *source.fillStyles[0];
        for (int32_t i = 0; i < from.count; ++i) VqCopyFillStyle(shape.fillStyles[0]->styles[i], from.styles[i]);
    }
    if (linesDiffer) {
        const VqLineStyleArray& from = *source.lineStyles[0];
        for (int32_t i = 0; i < from.count; ++i) shape.lineStyles[0]->styles[i] = from.styles[i];
    }
    if (edgesDiffer) {
        for (int32_t i = 0; i < source.edges.Count(); ++i)
            CopyEdge(source.edges[i], source, shape.edges[i], shape);
        shape.bounds = source.bounds;
        target.empty = false;
        target.normalized = false;
    }
    return Normalize(target);
}

void VqMorph::InterpolateEdges(VqMorphShape& target, double t) {
    VqShape& shape = target.shape;
    const int32_t n = start.edges.Count();
    for (int32_t i = 0; i < n; ++i) {
        const VqShapeEdge& s = start.edges[i];
        const VqShapeEdge& e = end.edges[i];
        // Styles and flags come from the start edge each time: normalising
        // the previous result swapped and merged them in place.
        VqShapeEdge& c = shape.edges[i];
        CopyEdge(s, start, c, shape);
        c.x0 = Lerp(s.x0, e.x0, t);
        c.y0 = Lerp(s.y0, e.y0, t);
        c.x1 = Lerp(s.x1, e.x1, t);
        c.y1 = Lerp(s.y1, e.y1, t);
        // A line against a curve gives a curve, for which the straight side's midpoint serves as
        // control point.
        c.straight = s.straight && e.straight;
        c.cx = Lerp(s.cx, e.cx, t);
        c.cy = Lerp(s.cy, e.cy, t);
    }
    target.empty = n == 0;
    VqRect& b = shape.bounds;
    b = VqRect{};
    for (int32_t i = 0; i < n; ++i) {
        const VqShapeEdge& c = shape.edges[i];
        // A curve lies within the triangle of its ends and control point, so the box covers it but
        // may be larger: from (0,0) over (50,100) to (100,0), yMax is 100 though the curve peaks
        // at 50. A straight edge just repeats its first point.
        const int32_t xs[3] = {c.x0, c.x1, c.straight ? c.x0 : c.cx};
        const int32_t ys[3] = {c.y0, c.y1, c.straight ? c.y0 : c.cy};
        for (int k = 0; k < 3; ++k) {
            // The first point sets all four sides; otherwise the rectangle's initial values would
            // count as a point of the shape.
            if ((i == 0 && k == 0) || xs[k] < b.xMin) b.xMin = xs[k];
            if ((i == 0 && k == 0) || xs[k] > b.xMax) b.xMax = xs[k];
            if ((i == 0 && k == 0) || ys[k] < b.yMin) b.yMin = ys[k];
            if ((i == 0 && k == 0) || ys[k] > b.yMax) b.yMax = ys[k];
        }
    }
    target.normalized = false;
}

// Gradients between start and end are drawn with their own colours and
// ratios: each gets the cached texture of its interpolated stops.
bool VqMorph::InterpolateFills(VqMorphShape& target, double t, VqGradTexList& textures) {
    const VqFillStyleArray& from = *start.fillStyles[0];
    const VqFillStyleArray& to = *end.fillStyles[0];
    for (int32_t i = 0; i < from.count; ++i) {
        const VqFillStyle& s = from.styles[i];
        const VqFillStyle& e = to.styles[i];
        VqFillStyle& c = target.shape.fillStyles[0]->styles[i];
        switch (s.type) {
            case kFillSolid:
                c.color = LerpColor(s.color, e.color, t);
                break;
            case kFillLinearGradient:
            case kFillRadialGradient:
                for (int j = 0; j < s.gradient.count; ++j) {
                    c.gradient.colors[j] = LerpColor(s.gradient.colors[j], e.gradient.colors[j], t);
                    c.gradient.ratios[j] = LerpByte(s.gradient.ratios[j], e.gradient.ratios[j], t);
                }
                c.gradient.focal = LerpFloat(s.gradient.focal, e.gradient.focal, t);
                c.matrix = LerpMatrix(s.matrix, e.matrix, t);
                // Comes after the stops are written, because the texture is looked up for their
                // new colours and ratios.
                if (!VqRebindGradient(textures, c)) return false;
                break;
            case kFillRepeatingBitmap:
            case kFillClippedBitmap:
            case kFillRepeatingBitmapNearest:
            case kFillClippedBitmapNearest:
                c.matrix = LerpMatrix(s.matrix, e.matrix, t);
                break;
            default:
                break;
        }
    }
    return true;
}

void VqMorph::InterpolateLines(VqMorphShape& target, double t) {
    const VqLineStyleArray& from = *start.lineStyles[0];
    const VqLineStyleArray& to = *end.lineStyles[0];
    for (int32_t i = 0; i < from.count; ++i) {
        VqLineStyle& c = target.shape.lineStyles[0]->styles[i];
        c.width = Lerp(from.styles[i].width, to.styles[i].width, t);  // caps, joins and flags stay the start's
        c.color = LerpColor(from.styles[i].color, to.styles[i].color, t);
    }
}

// Links the edges afresh and normalises them, unless the list is already
// the normalised form of the current edges.
bool VqMorph::Normalize(VqMorphShape& target) {
    if (target.normalized) return true;
    target.shape.LinkEdges();
    target.normalized = target.shape.PrepareEdges();
    return target.normalized;
}

bool VqTagDefineMorphShape(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    if (c.tag.length < 2) return false;
    auto* morph = new (std::nothrow) VqMorph(r.ReadU16());
    if (!morph) return false;
    // The gradients get their textures before the common shape copies the
    // start's styles, so that it shares the start's textures.
    VqDictionary& dictionary = VqTagHandlers::Dictionary(c);
    // Code 84 is DefineMorphShape2. AddChar is the last step that can fail: up to then the morph
    // is deleted here, afterwards the dictionary holds it.
    if (!ReadMorph(r, c.tag.End(), *morph, c.tag.code == 84) ||
        !VqBindShapeGradients(dictionary.GradientTextures(), morph->start) ||
        !VqBindShapeGradients(dictionary.GradientTextures(), morph->end) || !morph->PrepareCurrent() ||
        !dictionary.AddChar(morph)) {
        delete morph;
        return false;
    }
    return true;
}
