/*
 * Writes the bodies of font, text, morph shape and edit text tags from plain structs. Offsets and
 * lengths are worked out from the parts, so glyphs, styles and edges are turned into bytes before
 * the fields that point past them. Counts, flags and bit widths mostly come straight from the
 * caller and are not checked, which lets tests write unusual bodies. Each function returns only
 * the body; the caller adds the tag code.
 */
#include "tests/support/font_writer.h"

#include <algorithm>

Bytes GlyphRecords(const SwfShape& outline) { return outline.Records(1, 0); }

// Draws right, down, left and back up from the origin. Size 0 gives a glyph that covers nothing,
// which serves as a space.
Bytes SquareGlyph(int32_t size) {
    SwfShape s;
    s.Change({true, 0, 0, -1, 1, -1}).Line(size, 0).Line(0, size).Line(-size, 0).Line(0, -size);
    return GlyphRecords(s);
}

Bytes DefineFontBody(uint16_t id, const std::vector<Bytes>& glyphs) {
    SwfBits s;
    s.U16(id);
    // Offsets count from the start of the table, so the first equals the table's size. Glyphs of
    // 10 and 12 bytes get offsets 4 and 14.
    uint32_t offset = uint32_t(glyphs.size() * 2);
    for (const Bytes& g : glyphs) {
        s.U16(uint16_t(offset));
        offset += uint32_t(g.size());
    }
    for (const Bytes& g : glyphs) s.Append(g);
    return s.Data();
}

Bytes DefineFont2Body(const SwfFont2& f) {
    const bool wideOffsets = f.flags & 0x08, wideCodes = f.flags & 0x04;
    SwfBits s;
    s.U16(f.id);
    s.U8(uint8_t(f.flags | (f.layout ? 0x80 : 0)));
    s.U8(f.language);
    s.U8(uint8_t(f.name.size()));
    for (char c : f.name) s.U8(uint8_t(c));
    s.U16(uint16_t(f.glyphs.size()));
    auto offset = [&](uint32_t v) { wideOffsets ? s.U32(v) : s.U16(uint16_t(v)); };
    // The table has one entry more than there are glyphs, the last pointing at the codes. With
    // 16-bit offsets, glyphs of 10 and 12 bytes give 6, 16 and 28.
    uint32_t at = uint32_t((f.glyphs.size() + 1) * (wideOffsets ? 4 : 2));
    for (const Bytes& g : f.glyphs) {
        offset(at);
        at += uint32_t(g.size());
    }
    offset(at);  // the code table's
    for (const Bytes& g : f.glyphs) s.Append(g);
    // Without wide codes only the low byte of each code is kept.
    for (uint16_t c : f.codes) wideCodes ? s.U16(c) : s.U8(uint8_t(c));
    if (f.layout) {
        s.U16(900), s.U16(200), s.U16(0);                        // ascent, descent, leading
        for (size_t i = 0; i < f.glyphs.size(); ++i)
            s.U16(uint16_t(i < f.advances.size() ? f.advances[i] : 500));
        // Each bounds rectangle is a bit field, so it is padded to a whole byte before the next
        // one starts.
        for (size_t i = 0; i < f.glyphs.size(); ++i) s.Rect(0, 500, 0, 500), s.Align();
        s.U16(uint16_t(f.kerning.size()));
        for (const SwfFont2::Kern& k : f.kerning) {
            wideCodes ? s.U16(k.code1) : s.U8(uint8_t(k.code1));
            wideCodes ? s.U16(k.code2) : s.U8(uint8_t(k.code2));
            s.U16(uint16_t(k.adjustment));
        }
    }
    Bytes out = s.Data();
    // The min keeps the size from going below zero. A cut longer than the layout block goes on
    // into the codes and glyphs before it.
    out.resize(out.size() - std::min(f.cutLayout, out.size()));
    return out;
}

Bytes DefineFontInfoBody(uint16_t fontId, const std::string& name, uint8_t flags,
                         const std::vector<uint16_t>& codes, bool version2, uint8_t language) {
    SwfBits s;
    s.U16(fontId);
    s.U8(uint8_t(name.size()));
    for (char c : name) s.U8(uint8_t(c));
    s.U8(flags);
    if (version2) s.U8(language);
    // Wide codes are bit 0x01 here, not 0x04 as in DefineFont2.
    for (uint16_t c : codes) (flags & 0x01) ? s.U16(c) : s.U8(uint8_t(c));
    return s.Data();
}

Bytes DefineTextBody(const SwfText& t, bool withAlpha) {
    SwfBits s;
    s.U16(t.id);
    s.Rect(t.xMin, t.xMax, t.yMin, t.yMax);
    s.Translate(t.tx, t.ty);
    s.U8(uint8_t(t.glyphBits));
    s.U8(uint8_t(t.advanceBits));
    for (const SwfTextRecord& r : t.records) {
        if (r.style) {
            // A font and a colour together give 0x8C. The fields below follow the format's order,
            // not that of the flag bits: x comes before y, and the height comes last although it
            // belongs to the font flag.
            uint8_t flags = 0x80 | (r.fontId >= 0 ? 0x08 : 0) | (r.hasColor ? 0x04 : 0) |
                            (r.hasY ? 0x02 : 0) | (r.hasX ? 0x01 : 0);
            s.U8(flags);
            if (r.fontId >= 0) s.U16(uint16_t(r.fontId));
            if (r.hasColor) withAlpha ? s.Rgba(r.r, r.g, r.b, r.a) : s.Rgb(r.r, r.g, r.b);
            if (r.hasX) s.U16(uint16_t(r.x));
            if (r.hasY) s.U16(uint16_t(r.y));
            if (r.fontId >= 0) s.U16(r.height);
        }
        // A style-only record writes no count, because a count of 0 would be the same byte as the
        // one that closes the list. Runs should stay at 127 glyphs or fewer, as a larger count
        // sets the 0x80 bit that marks a style part.
        if (r.glyphs.empty()) continue;
        s.U8(uint8_t(r.glyphs.size()));
        for (const auto& [index, advance] : r.glyphs) {
            s.UB(index, t.glyphBits);
            s.SB(advance, t.advanceBits);
        }
        s.Align();
    }
    s.U8(0);
    return s.Data();
}

namespace {

void MorphColor(SwfBits& s, const SwfFill& f) { s.Rgba(f.r, f.g, f.b, f.a); }

void MorphFill(SwfBits& s, const SwfMorphFill& m) {
    // The type and the number of stops are taken from the start fill alone, so the end fill must
    // have at least as many stops. Stops are written in pairs, start then end.
    s.U8(m.start.type);
    switch (m.start.type) {
        case 0x00:
            MorphColor(s, m.start);
            MorphColor(s, m.end);
            break;
        case 0x10:
        case 0x12:
            s.Translate(m.start.tx, m.start.ty);
            s.Translate(m.end.tx, m.end.ty);
            s.U8(uint8_t(m.start.stops.size()));
            for (size_t j = 0; j < m.start.stops.size(); ++j) {
                const SwfFill::Stop& a = m.start.stops[j];
                const SwfFill::Stop& b = m.end.stops[j];
                s.U8(a.ratio), s.Rgba(a.r, a.g, a.b, a.a);
                s.U8(b.ratio), s.Rgba(b.r, b.g, b.b, b.a);
            }
            break;
        case 0x40:
        case 0x41:
            s.U16(m.start.bitmapId);
            s.Translate(m.start.tx, m.start.ty);
            s.Translate(m.end.tx, m.end.ty);
            break;
        default:
            break;
    }
}

// Counts from 255 up use an escape byte and 16 bits: 254 is FE, 255 is FF FF 00 and 300 is FF 2C
// 01.
void Count(SwfBits& s, size_t n) {
    if (n >= 0xFF) {
        s.U8(0xFF);
        s.U16(uint16_t(n));
    } else {
        s.U8(uint8_t(n));
    }
}

}  // namespace

Bytes DefineMorphShapeBody(const SwfMorph& m) {
    SwfBits styles;
    Count(styles, m.fills.size());
    for (const SwfMorphFill& f : m.fills) MorphFill(styles, f);
    Count(styles, m.lines.size());
    for (const SwfMorphLine& l : m.lines) {
        styles.U16(l.start.width), styles.U16(l.end.width);
        styles.Rgba(l.start.r, l.start.g, l.start.b, l.start.a);
        styles.Rgba(l.end.r, l.end.g, l.end.b, l.end.a);
    }
    // Style indices run from 0 (none) to the count, so three fills need 2 bits.
    const int fillBits = SwfBits::UnsignedBits(uint32_t(m.fills.size()));
    const int lineBits = SwfBits::UnsignedBits(uint32_t(m.lines.size()));
    Bytes startEdges = m.startEdges.Records(fillBits, lineBits);
    // The end edges get no style bits, since the start edges carry the styles for both.
    Bytes endEdges = m.endEdges.Records(0, 0);
    SwfBits s;
    s.U16(m.id);
    s.Rect(m.bounds[0], m.bounds[1], m.bounds[2], m.bounds[3]);
    s.Rect(m.endBounds[0], m.endBounds[1], m.endBounds[2], m.endBounds[3]);
    // The distance from just after this field to the end edges: 40 bytes of styles and 25 of start
    // edges give 65.
    s.U32(uint32_t(styles.Size() + startEdges.size()));
    s.Append(styles.Data());
    s.Append(startEdges);
    s.Append(endEdges);
    return s.Data();
}

Bytes DefineEditTextBody(const SwfEditText& e) {
    SwfBits s;
    s.U16(e.id);
    s.Rect(e.xMin, e.xMax, e.yMin, e.yMax);
    s.Align();
    // The high byte goes first, unlike U16, so HasText (0x8000) becomes the top bit of the first
    // byte.
    s.U8(uint8_t(e.flags >> 8)), s.U8(uint8_t(e.flags));
    auto text = [&](const std::string& t) {
        for (char c : t) s.U8(uint8_t(c));
        s.U8(0);
    };
    if (e.flags & 0x0100) s.U16(e.fontId);
    if (e.flags & 0x0080) text(e.fontClass);
    // The height is written once when either a font id or a font class is present.
    if (e.flags & 0x0180) s.U16(e.height);
    if (e.flags & 0x0400) s.U8(e.r), s.U8(e.g), s.U8(e.b), s.U8(e.a);
    if (e.flags & 0x0200) s.U16(e.maxLength);
    if (e.flags & 0x0020) {
        s.U8(e.align);
        s.U16(e.leftMargin), s.U16(e.rightMargin), s.U16(e.indent), s.U16(uint16_t(e.leading));
    }
    // The variable name has no flag; an empty one still writes its terminator.
    text(e.variable);
    if (e.flags & 0x8000) text(e.text);
    return s.Data();
}
