// DefineShape, DefineShape2 and DefineShape3, and the shape-record reader
// that font glyphs and morph shapes share.
#include <new>

#include "swf/dictionary.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "swf/tag_handlers.h"

namespace {

// Reads a style count and refuses one that the bytes left before end could
// not hold, so that a hostile count never drives a large allocation.
bool ReadStyleCount(VqSwfReader& r, uint32_t end, bool extendedCounts, uint32_t minBytes,
                    int32_t& count) {
    count = r.ReadU8();
    if (extendedCounts && count == 0xFF) count = r.ReadU16();
    if (r.Overrun() || r.Position() > end) return false;
    return uint64_t(count) * minBytes <= end - r.Position();
}

bool Inside(const VqSwfReader& r, uint32_t end) { return !r.Overrun() && r.Position() <= end; }

void ReadGradient(VqSwfReader& r, VqGradient& g, bool withAlpha) {
    const uint8_t byte = r.ReadU8();
    VqSetGradientModes(g, byte, r.Version());
    const VqGradientCount n = VqGradientCountOf(byte, r.Version());
    g.count = n.stored;
    g.opaque = 1;
    for (int j = 0; j < n.records; ++j) {
        // Records past the last slot overwrite it.
        int slot = j < n.places ? j : n.places - 1;
        g.ratios[slot] = r.ReadU8();
        r.ReadColor(g.colors[slot], withAlpha);
        if (g.colors[slot].alpha != 255) g.opaque = 0;
    }
}

}  // namespace

void VqReadFillStyle(VqSwfReader& r, VqFillStyle& style, bool withAlpha) {
    style.type = r.ReadU8();
    switch (style.type) {
        case kFillSolid:
            r.ReadColor(style.color, withAlpha);
            break;
        case kFillLinearGradient:
        case kFillRadialGradient:
            r.ReadMatrix(style.matrix);
            ReadGradient(r, style.gradient, withAlpha);
            break;
        case kFillFocalRadialGradient: {
            r.ReadMatrix(style.matrix);
            ReadGradient(r, style.gradient, withAlpha);
            const float focal = float(int16_t(r.ReadU16()) / 256.0);
            style.gradient.focal = focal < -1 ? -1 : focal > 1 ? 1 : focal;
            style.type = kFillRadialGradient;
            break;
        }
        case kFillRepeatingBitmap:
        case kFillClippedBitmap:
        case kFillRepeatingBitmapNearest:
        case kFillClippedBitmapNearest:
            style.bitmapId = r.ReadU16();
            r.ReadMatrix(style.matrix);
            style.smoothed = VqIsSmoothedBitmapFill(style.type, r.Version());
            break;
        default:
            // An unknown type stands for opaque black; nothing more of it is read.
            style.type = kFillSolid;
            style.color = VqColor{0, 0, 0, 255};
            break;
    }
}

bool VqReadLineStyle2Flags(VqSwfReader& r, VqLineStyle& style) {
    style.startCap = uint8_t(r.ReadUB(2));
    style.join = uint8_t(r.ReadUB(2));
    const bool hasFill = r.ReadUB(1);
    style.noHScale = uint8_t(r.ReadUB(1));
    style.noVScale = uint8_t(r.ReadUB(1));
    style.pixelHinting = uint8_t(r.ReadUB(1));
    r.ReadUB(5);
    style.noClose = uint8_t(r.ReadUB(1));
    style.endCap = uint8_t(r.ReadUB(2));
    // Cap and join values past those defined are taken as round.
    if (style.startCap > kCapSquare) style.startCap = kCapRound;
    if (style.endCap > kCapSquare) style.endCap = kCapRound;
    if (style.join > kJoinMiter) style.join = kJoinRound;
    if (style.join == kJoinMiter) style.miterLimit = float(r.ReadU16() / 256.0);
    return hasFill;
}

namespace {

int32_t Advance(int32_t a, int32_t delta) { return int32_t(uint32_t(a) + uint32_t(delta)); }

// The pen and style state while shape records are read.
struct RecordState {
    int32_t x = 0, y = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    uint32_t fillBits = 0, lineBits = 0;
    uint8_t groupPending = 1;
    VqFillStyleArray* fills = nullptr;
    VqLineStyleArray* lines = nullptr;
};

bool AddStyleArrays(VqSwfReader& r, uint32_t end, VqShape& shape, RecordState& st,
                    const VqShapeBodyOptions& o) {
    auto* fills = new (std::nothrow) VqFillStyleArray;
    if (!fills || !shape.fillStyles.Add(fills)) {
        delete fills;
        return false;
    }
    auto* lines = new (std::nothrow) VqLineStyleArray;
    if (!lines || !shape.lineStyles.Add(lines)) {
        delete lines;
        return false;
    }
    st.fills = fills;
    st.lines = lines;
    return VqReadFillStyles(r, end, *fills, o.extendedCounts, o.withAlpha) &&
           VqReadLineStyles(r, end, *lines, o.extendedCounts, o.withAlpha, o.lineStyles2);
}

// Styles for a body that reads none: the shape's own first arrays, or one
// opaque black fill and no lines (font glyphs).
bool UseExistingStyles(VqShape& shape, RecordState& st) {
    if (shape.fillStyles.Count() > 0) {
        st.fills = shape.fillStyles[0];
        st.lines = shape.lineStyles.Count() > 0 ? shape.lineStyles[0] : nullptr;
        return true;
    }
    auto* fills = new (std::nothrow) VqFillStyleArray;
    if (!fills || !fills->Allocate(1) || !shape.fillStyles.Add(fills)) {
        delete fills;
        return false;
    }
    fills->styles[0].color = VqColor{0, 0, 0, 255};
    st.fills = fills;
    return true;
}

// A non-edge record other than the end record.
bool ReadStyleChange(VqSwfReader& r, uint32_t end, uint32_t flags, VqShape& shape, RecordState& st,
                     const VqShapeBodyOptions& o) {
    if (flags & 0x01) {
        uint32_t bits = r.ReadUB(5);
        st.x = r.ReadSB(bits);
        st.y = r.ReadSB(bits);
    }
    if (flags & 0x02) st.fill0 = r.ReadUB(st.fillBits);
    if (flags & 0x04) st.fill1 = r.ReadUB(st.fillBits);
    if (flags & 0x08) st.line = r.ReadUB(st.lineBits);
    if (flags & 0x10) {
        if (!AddStyleArrays(r, end, shape, st, o)) return false;
        r.AlignToByte();
        st.fillBits = r.ReadUB(4);
        st.lineBits = r.ReadUB(4);
    }
    // A record that moves to the origin and clears every style starts a new
    // group of edges.
    if ((flags & 0x0F) == 0x0F && st.x == 0 && st.y == 0 && st.fill0 == 0 && st.fill1 == 0 &&
        st.line == 0)
        st.groupPending = 1;
    return true;
}

void ReadEdge(VqSwfReader& r, RecordState& st, VqShapeEdge& e) {
    e = VqShapeEdge{};
    e.straight = uint8_t(r.ReadUB(1));
    e.groupStart = st.groupPending;
    st.groupPending = 0;
    e.fill0 = st.fills ? st.fills->At(st.fill0) : nullptr;
    e.fill1 = st.fills ? st.fills->At(st.fill1) : nullptr;
    e.line = st.lines ? st.lines->At(st.line) : nullptr;
    e.x0 = st.x;
    e.y0 = st.y;
    uint32_t bits = r.ReadUB(4) + 2;
    if (e.straight) {
        if (r.ReadUB(1)) {
            st.x = Advance(st.x, r.ReadSB(bits));
            st.y = Advance(st.y, r.ReadSB(bits));
        } else if (r.ReadUB(1)) {
            st.y = Advance(st.y, r.ReadSB(bits));
        } else {
            st.x = Advance(st.x, r.ReadSB(bits));
        }
    } else {
        st.x = Advance(st.x, r.ReadSB(bits));
        st.y = Advance(st.y, r.ReadSB(bits));
        e.cx = st.x;
        e.cy = st.y;
        st.x = Advance(st.x, r.ReadSB(bits));
        st.y = Advance(st.y, r.ReadSB(bits));
    }
    e.x1 = st.x;
    e.y1 = st.y;
}

}  // namespace

bool VqReadFillStyles(VqSwfReader& r, uint32_t end, VqFillStyleArray& array, bool extendedCounts,
                      bool withAlpha) {
    int32_t count = 0;
    if (!ReadStyleCount(r, end, extendedCounts, 1, count) || !array.Allocate(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        VqReadFillStyle(r, array.styles[i], withAlpha);
        if (!Inside(r, end)) return false;
    }
    return true;
}

bool VqReadLineStyles(VqSwfReader& r, uint32_t end, VqLineStyleArray& array, bool extendedCounts,
                      bool withAlpha, bool lineStyles2) {
    int32_t count = 0;
    if (!ReadStyleCount(r, end, extendedCounts, lineStyles2 ? 4 : withAlpha ? 6 : 5, count) ||
        !array.Allocate(count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        VqLineStyle& style = array.styles[i];
        style.width = r.ReadU16();
        if (!lineStyles2) {
            r.ReadColor(style.color, withAlpha);
            continue;
        }
        if (!VqReadLineStyle2Flags(r, style)) {
            r.ReadColor(style.color, true);
        } else {
            if (!array.fills.count && !array.fills.Allocate(count)) return false;
            style.fill = &array.fills.styles[i];
            VqReadFillStyle(r, *style.fill, true);
            // Where a colour is all that can be drawn: the fill's own, or
            // its first stop.
            style.color = style.fill->type == kFillSolid ? style.fill->color
                          : style.fill->gradient.count ? style.fill->gradient.colors[0]
                                                       : VqColor{0, 0, 0, 255};
        }
        if (!Inside(r, end)) return false;
    }
    return Inside(r, end);
}

bool VqReadShapeBody(VqSwfReader& r, uint32_t end, VqShape& shape, const VqShapeBodyOptions& o) {
    RecordState st;
    if (o.readStyles ? !AddStyleArrays(r, end, shape, st, o) : !UseExistingStyles(shape, st))
        return false;
    r.AlignToByte();
    st.fillBits = r.ReadUB(4);
    st.lineBits = r.ReadUB(4);
    for (;;) {
        // Records that run past the tag (or the bytes delivered) are cut off:
        // the shape is incomplete and fails.
        if (!Inside(r, end)) return false;
        if (r.ReadUB(1) == 0) {
            uint32_t flags = r.ReadUB(5);
            if (flags == 0) break;
            if (!ReadStyleChange(r, end, flags, shape, st, o)) return false;
            continue;
        }
        int32_t n = shape.edges.Count();
        if (!shape.edges.SetCount(n + 1)) return false;
        ReadEdge(r, st, shape.edges[n]);
    }
    if (!Inside(r, end)) return false;
    shape.edges.Shrink(shape.edges.Count());
    shape.LinkEdges();
    if (o.normalize && !shape.PrepareEdges()) return false;
    if (o.fixFillSides && !shape.FixFillSides()) return false;
    return true;
}

bool VqReadGlyphShape(VqSwfReader& r, uint32_t end, VqShape& glyph) {
    // Fill sides are made consistent for every glyph and shape: producers
    // do not all store the fills on the sides the sweep takes (ffmpeg draws
    // its rectangles clockwise with fill style 0); for shapes that are
    // already consistent the fix-up changes nothing.
    const VqShapeBodyOptions o{false, false, false, true, true};
    return VqReadShapeBody(r, end, glyph, o);
}

bool VqReadMorphEdges(VqSwfReader& r, uint32_t end, VqShape& shape) {
    const VqShapeBodyOptions o{false, true, true, false, false};
    return VqReadShapeBody(r, end, shape, o);
}

// DefineShape, 2, 3 and 4. DefineShape4 adds the bounds of the edges
// alone (without the strokes) and its flags before the styles, and its
// line styles are LINESTYLE2.
bool VqTagDefineShape(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const bool extended = c.tag.code != 2;
    const bool four = c.tag.code == 83;
    const bool alpha = c.tag.code == 32 || four;
    auto* shape = new (std::nothrow) VqShape(r.ReadU16());
    if (!shape) return false;
    r.ReadRect(shape->bounds);
    if (four) {
        r.ReadRect(shape->edgeBounds);
        const uint8_t flags = r.ReadU8();
        shape->fillWindingRule = flags & 0x04 ? 1 : 0;
        shape->nonScalingStrokes = flags & 0x02 ? 1 : 0;
        shape->scalingStrokes = flags & 0x01 ? 1 : 0;
    } else {
        shape->edgeBounds = shape->bounds;
    }
    VqShapeBodyOptions o{true, extended, alpha, true, true};
    o.lineStyles2 = four;
    if (!VqReadShapeBody(r, c.tag.End(), *shape, o) ||
        !VqTagHandlers::Dictionary(c).AddChar(shape)) {
        delete shape;
        return false;
    }
    return true;
}
