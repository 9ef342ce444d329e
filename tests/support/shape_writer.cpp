/*
 * Builds SWF shapes for tests: calls on a shape queue style changes and edges, and nothing is
 * encoded until the shape is asked for its bytes. Encoding writes the style arrays first and then
 * the records, because the number of styles sets how many bits each style index takes. A record
 * that brings new styles changes those widths for the records after it. The helpers at the end
 * wrap a finished shape in its define tag and draw a circle from curves.
 */
#include "tests/support/shape_writer.h"

#include <cmath>

#include <algorithm>
#include <initializer_list>
#include <utility>

SwfFill SwfFill::Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SwfFill f;
    f.r = r, f.g = g, f.b = b, f.a = a;
    return f;
}

SwfFill SwfFill::Gradient(uint8_t type, std::vector<Stop> stops, int32_t tx, int32_t ty) {
    SwfFill f;
    f.type = type;
    f.stops = std::move(stops);
    f.tx = tx, f.ty = ty;
    return f;
}

SwfFill SwfFill::Bitmap(uint8_t type, uint16_t id, int32_t tx, int32_t ty) {
    SwfFill f;
    f.type = type;
    f.bitmapId = id;
    f.tx = tx, f.ty = ty;
    return f;
}

// For a type that WriteFill has no branch for, the type byte is all that gets written.
SwfFill SwfFill::BareType(uint8_t type) {
    SwfFill f;
    f.type = type;
    return f;
}

// The trailing -1 says that the record brings no new style arrays.
SwfShape& SwfShape::Change(const SwfStyleChange& change) {
    records_.push_back({Record::kChange, change, 0, 0, 0, 0, -1});
    return *this;
}

SwfShape& SwfShape::Line(int32_t dx, int32_t dy) {
    records_.push_back({Record::kStraight, {}, dx, dy, 0, 0, -1});
    return *this;
}

// The control point is relative to the pen and the end point relative to the control point. The
// record holds the end point in dx and dy, so the two pairs swap places here.
SwfShape& SwfShape::Curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    records_.push_back({Record::kCurve, {}, adx, ady, cdx, cdy, -1});
    return *this;
}

SwfShape& SwfShape::NewStyles(std::vector<SwfFill> newFills, std::vector<SwfLine> newLines) {
    newStyles_.push_back({std::move(newFills), std::move(newLines)});
    // Refers to the set by index, taken after the push, so it stays right when newStyles_ grows
    // and moves its elements.
    records_.push_back({Record::kChange, {}, 0, 0, 0, 0, int(newStyles_.size() - 1)});
    return *this;
}

// Moves to the first point and draws one edge per point, the last returning to the start through
// the modulo: (0,0), (100,0), (100,50) gives the edges (100,0), (0,50) and (-100,-50). points must
// not be empty.
SwfShape& SwfShape::Polygon(const std::vector<std::pair<int32_t, int32_t>>& points, int fill0,
                            int fill1, int line) {
    Change({true, points[0].first, points[0].second, fill0, fill1, line});
    for (size_t i = 1; i <= points.size(); ++i) {
        const auto& from = points[i - 1];
        const auto& to = points[i % points.size()];
        Line(to.first - from.first, to.second - from.second);
    }
    return *this;
}

namespace {

// From version 2 on, 0xFF announces a 16-bit count, so 255 itself must take the long form too: 300
// is written as 0xFF and then 300. Version 1 has only the single byte.
void Count(SwfBits& s, size_t n, int version) {
    if (version >= 2 && n >= 0xFF) {
        s.U8(0xFF);
        s.U16(uint16_t(n));
    } else {
        s.U8(uint8_t(n));
    }
}

void Color(SwfBits& s, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int version) {
    if (version >= 3) {
        s.Rgba(r, g, b, a);
    } else {
        s.Rgb(r, g, b);
    }
}

// Gives the width that all the values of one edge share. It is at least 2 because records store
// the width less 2, in four bits; that also caps it at 17 bits, so deltas must stay within -65536
// to 65535.
int EdgeBits(std::initializer_list<int32_t> values) {
    int bits = 2;
    for (int32_t v : values) bits = std::max(bits, SwfBits::SignedBits(v));
    return bits;
}

}  // namespace

namespace {

void WriteFill(SwfBits& s, const SwfFill& f, int version) {
    s.U8(f.type);
    if (f.type == 0x00) {
        Color(s, f.r, f.g, f.b, f.a, version);
    } else if (f.type == 0x10 || f.type == 0x12 || f.type == 0x13) {
        s.Matrix(f.sx != 65536 || f.sy != 65536, f.sx, f.sy, f.r0 != 0 || f.r1 != 0, f.r0, f.r1, f.tx, f.ty);
        // The number of stops shares this byte with gradientModes, so it must stay clear of the
        // bits the modes use.
        s.U8(uint8_t(f.gradientModes | f.stops.size()));
        for (const SwfFill::Stop& st : f.stops) {
            s.U8(st.ratio);
            Color(s, st.r, st.g, st.b, st.a, version);
        }
        if (f.type == 0x13) s.U16(uint16_t(f.focal));
    } else if (f.type >= 0x40 && f.type <= 0x43) {
        s.U16(f.bitmapId);
        s.Matrix(f.sx != 65536 || f.sy != 65536, f.sx, f.sy, f.r0 != 0 || f.r1 != 0, f.r0, f.r1, f.tx, f.ty);
    }
}

}  // namespace

void SwfShape::WriteStyles(SwfBits& s, const StyleSet& set, int version) const {
    Count(s, set.fills.size(), version);
    for (const SwfFill& f : set.fills) WriteFill(s, f, version);
    Count(s, set.lines.size(), version);
    for (const SwfLine& l : set.lines) {
        s.U16(l.width);
        if (version < 4) {
            Color(s, l.r, l.g, l.b, l.a, version);
            continue;
        }
        // The fields from here to endCap add up to 16 bits, so what follows starts on a byte
        // boundary again.
        s.UB(l.startCap, 2);
        s.UB(l.join, 2);
        s.UB(l.hasFill, 1);
        s.UB(l.noHScale, 1);
        s.UB(l.noVScale, 1);
        s.UB(l.pixelHinting, 1);
        s.UB(0, 5);
        s.UB(l.noClose, 1);
        s.UB(l.endCap, 2);
        if (l.join == 2) s.U16(l.miterLimit);
        if (l.hasFill && !l.fill.empty()) {
            WriteFill(s, l.fill[0], version);
        } else {
            Color(s, l.r, l.g, l.b, l.a, version);
        }
    }
}

void SwfShape::WriteRecords(SwfBits& s, int fillBits, int lineBits, int version) const {
    s.UB(uint32_t(fillBits), 4);
    s.UB(uint32_t(lineBits), 4);
    for (const Record& rec : records_) {
        if (rec.kind == Record::kChange) {
            const SwfStyleChange& c = rec.change;
            // A negative style leaves the current one as it is, while 0 is written out as an
            // index. A move with fill1 and line set gives 0x01 + 0x04 + 0x08 = 0x0D, and the
            // fields must follow in the order of the flags. A change that sets nothing would come
            // out as six zero bits, which is the end record.
            uint32_t flags = (c.move ? 0x01 : 0) | (c.fill0 >= 0 ? 0x02 : 0) | (c.fill1 >= 0 ? 0x04 : 0) |
                             (c.line >= 0 ? 0x08 : 0) | (rec.newStyles >= 0 ? 0x10 : 0);
            s.UB(0, 1);
            s.UB(flags, 5);
            if (c.move) {
                int bits = std::max({SwfBits::SignedBits(c.x), SwfBits::SignedBits(c.y), 1});
                s.UB(uint32_t(bits), 5);
                s.SB(c.x, bits);
                s.SB(c.y, bits);
            }
            if (c.fill0 >= 0) s.UB(uint32_t(c.fill0), fillBits);
            if (c.fill1 >= 0) s.UB(uint32_t(c.fill1), fillBits);
            if (c.line >= 0) s.UB(uint32_t(c.line), lineBits);
            if (rec.newStyles >= 0) {
                const StyleSet& set = newStyles_[size_t(rec.newStyles)];
                // The indices above still use the old widths; the new ones apply from the next
                // record on and are written after the arrays, where a reader expects them.
                WriteStyles(s, set, version);
                fillBits = SwfBits::UnsignedBits(uint32_t(set.fills.size()));
                lineBits = SwfBits::UnsignedBits(uint32_t(set.lines.size()));
                s.UB(uint32_t(fillBits), 4);
                s.UB(uint32_t(lineBits), 4);
            }
        } else if (rec.kind == Record::kStraight) {
            int bits = EdgeBits({rec.dx, rec.dy});
            s.UB(1, 1);
            s.UB(1, 1);
            s.UB(uint32_t(bits - 2), 4);
            // Only a slanted edge needs both deltas. Otherwise a flag tells vertical from
            // horizontal and one delta follows: Line(0, 50) writes 0, 1 and then 50. An edge of no
            // length goes out as vertical.
            if (rec.dx != 0 && rec.dy != 0) {
                s.UB(1, 1);
                s.SB(rec.dx, bits);
                s.SB(rec.dy, bits);
            } else {
                s.UB(0, 1);
                s.UB(rec.dx == 0 ? 1 : 0, 1);
                s.SB(rec.dx == 0 ? rec.dy : rec.dx, bits);
            }
        } else {
            int bits = EdgeBits({rec.cdx, rec.cdy, rec.dx, rec.dy});
            s.UB(1, 1);
            s.UB(0, 1);
            s.UB(uint32_t(bits - 2), 4);
            s.SB(rec.cdx, bits);
            s.SB(rec.cdy, bits);
            s.SB(rec.dx, bits);
            s.SB(rec.dy, bits);
        }
    }
    s.UB(0, 6);  // end record
    s.Align();
}

Bytes SwfShape::WithStyles(int shapeVersion) const {
    SwfBits s;
    WriteStyles(s, {fills, lines}, shapeVersion);
    WriteRecords(s, SwfBits::UnsignedBits(uint32_t(fills.size())),
                 SwfBits::UnsignedBits(uint32_t(lines.size())), shapeVersion);
    return s.Data();
}

// The records alone, with no style arrays ahead of them. The caller's widths must have room for
// the style indices used, and any sets added by NewStyles are written in the version 3 form, with
// alpha.
Bytes SwfShape::Records(int fillBits, int lineBits) const {
    SwfBits s;
    WriteRecords(s, fillBits, lineBits, 3);
    return s.Data();
}

// The bounds are written as given, not worked out from the records, so the caller must pass ones
// that fit the shape.
void AddDefineShape(SwfTags& tags, uint16_t id, int shapeVersion, int32_t xMin, int32_t xMax,
                    int32_t yMin, int32_t yMax, const SwfShape& shape) {
    SwfBits s;
    s.U16(id);
    s.Rect(xMin, xMax, yMin, yMax);
    if (shapeVersion >= 4) {
        // Version 4 has a second rectangle, for the edges without their strokes, and a byte of
        // flags; the same bounds serve for both.
        s.Rect(xMin, xMax, yMin, yMax);
        s.U8(0);
    }
    s.Append(shape.WithStyles(shapeVersion));
    static const uint16_t kCodes[] = {2, 22, 32, 83};
    // Versions outside 1 to 4 take the nearest tag code: 0 gives 2 and 5 gives 83.
    tags.Tag(kCodes[std::clamp(shapeVersion, 1, 4) - 1], s.Data(), true);
}

// Eight curves of 45 degrees each around the origin, starting at (r, 0), with the fill given as
// fill1. For r = 1000 the first control point is (1000, 414) and the first end point (707, 707),
// so the call is Curve(0, 414, -293, 293).
void AddCirclePath(SwfShape& s, int32_t r, int fill) {
    s.Change({true, r, 0, 0, fill});
    int32_t x = r, y = 0;
    for (int i = 1; i <= 8; ++i) {
        // The control point lies where the tangents at both ends meet.
        const double a = M_PI / 4 * i, c = a - M_PI / 8, rc = r / std::cos(M_PI / 8);
        const int32_t cx = int32_t(std::lround(rc * std::cos(c))), cy = int32_t(std::lround(rc * std::sin(c)));
        // The last curve ends on the exact start so that the path closes. Deltas are taken between
        // rounded points, which keeps rounding errors from adding up.
        const int32_t nx = i == 8 ? r : int32_t(std::lround(r * std::cos(a)));
        const int32_t ny = i == 8 ? 0 : int32_t(std::lround(r * std::sin(a)));
        s.Curve(cx - x, cy - y, nx - cx, ny - cy);
        x = nx, y = ny;
    }
}
