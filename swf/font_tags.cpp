// DefineFont, DefineFont2, DefineFont3, DefineFontInfo, DefineFontInfo2,
// DefineFontAlignZones and DefineFontName. Every count
// and offset comes from the file, so each table is checked against the
// bytes of its tag before anything is reserved or read from it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "swf/dictionary.h"
#include "swf/font.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "swf/tag_handlers.h"

namespace {

// True when n more bytes lie between the reader's position and end.
bool Fits(const VqSwfReader& r, uint32_t end, uint64_t n) {
    return !r.Overrun() && r.Position() <= end && n <= end - r.Position();
}

// Reads a name of length bytes. Authoring tools often count a terminating
// NUL into the length; the name ends at the first NUL.
bool ReadName(VqSwfReader& r, uint32_t end, uint32_t length, VqString& name) {
    if (!Fits(r, end, length) || !name.Allocate(int32_t(length))) return false;
    r.ReadBytes(length, name.text);
    name.text[length] = 0;
    uint32_t used = 0;
    while (used < length && name.text[used]) ++used;
    name.length = int32_t(used);
    return true;
}

// An offset of the table that starts at table: 16 or 32 bits each.
uint32_t OffsetAt(VqSwfReader& r, uint32_t table, int32_t i, bool wide) {
    r.SetPosition(table + uint32_t(i) * (wide ? 4 : 2));
    return wide ? r.ReadU32() : r.ReadU16();
}

// A glyph record has no RECT of its own; text layout measures glyphs of
// fonts without advances by these bounds.
void SetGlyphBounds(VqShape& glyph) {
    VqRect& b = glyph.bounds;
    b = VqRect{};
    bool first = true;
    for (const VqShapeEdge& e : glyph.edges) {
        const int32_t xs[3] = {e.x0, e.x1, e.straight ? e.x1 : e.cx};
        const int32_t ys[3] = {e.y0, e.y1, e.straight ? e.y1 : e.cy};
        for (int k = 0; k < 3; ++k) {
            if (first || xs[k] < b.xMin) b.xMin = xs[k];
            if (first || xs[k] > b.xMax) b.xMax = xs[k];
            if (first || ys[k] < b.yMin) b.yMin = ys[k];
            if (first || ys[k] > b.yMax) b.yMax = ys[k];
            first = false;
        }
    }
}

// Reads every glyph whose offset the table at table holds. A glyph that
// starts outside the tag, or that does not read cleanly, fails the font.
bool ReadGlyphs(VqSwfReader& r, uint32_t table, uint32_t end, bool wideOffsets, VqFont& font) {
    for (int32_t i = 0; i < font.glyphs.Count(); ++i) {
        uint64_t at = uint64_t(table) + OffsetAt(r, table, i, wideOffsets);
        if (at >= end) return false;
        auto* glyph = new (std::nothrow) VqShape(0);
        if (!glyph) return false;
        font.glyphs[i] = glyph;
        r.SetPosition(uint32_t(at));
        if (!VqReadGlyphShape(r, end, *glyph)) return false;
        SetGlyphBounds(*glyph);
    }
    return true;
}

// A code table of one code per glyph; one that runs past the tag fails.
bool ReadCodes(VqSwfReader& r, uint32_t end, int32_t count, bool wide, VqFontInfo& info) {
    if (!Fits(r, end, uint64_t(count) * (wide ? 2 : 1)) || !info.codeTable.Allocate(count))
        return false;
    for (uint16_t& code : info.codeTable) code = wide ? r.ReadU16() : r.ReadU8();
    return true;
}

bool AddFont(VqTagContext& c, VqFont* font, bool ok) {
    if (ok && VqTagHandlers::Dictionary(c).AddChar(font)) return true;
    delete font;
    return false;
}

// The font a tag refers to, or null when the id is not a font.
VqFont* FontOf(VqTagContext& c, uint16_t id) {
    VqChar* character = VqTagHandlers::Dictionary(c).GetChar(id);
    return character && character->kind == kCharFont ? static_cast<VqFont*>(character) : nullptr;
}

// Kerning pairs in search order; a file's own order is not trusted.
void SortKerning(VqTArray<VqKerningPair>& pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const VqKerningPair& a, const VqKerningPair& b) {
        return a.code1 != b.code1 ? a.code1 < b.code1 : a.code2 < b.code2;
    });
}

// The layout block after the code table: ascent, descent, leading, one
// advance and one bounds rectangle per glyph, then the kerning pairs. A
// block cut short leaves the font without a layout; the glyphs still draw.
void ReadLayout(VqSwfReader& r, uint32_t end, VqFont& font) {
    const int32_t count = font.glyphs.Count();
    if (!Fits(r, end, 6 + uint64_t(count) * 2)) return;
    auto* layout = new (std::nothrow) VqFontLayout;
    if (!layout) return;
    layout->ascent = r.ReadU16();
    layout->descent = r.ReadU16();
    layout->leading = int16_t(r.ReadU16());
    bool ok = layout->advances.Allocate(count);
    for (int32_t i = 0; ok && i < count; ++i) layout->advances[i] = int16_t(r.ReadU16());
    VqRect bounds;
    for (int32_t i = 0; ok && i < count; ++i) {
        r.ReadRect(bounds);
        ok = Fits(r, end, 0);
    }
    const bool wide = font.info && font.info->wideCodes;
    const uint32_t pairSize = wide ? 6 : 4;
    const uint32_t pairs = ok && Fits(r, end, 2) ? r.ReadU16() : 0;
    ok = ok && Fits(r, end, uint64_t(pairs) * pairSize) && layout->kerning.Allocate(int32_t(pairs));
    for (VqKerningPair& pair : layout->kerning) {
        if (!ok) break;
        pair.code1 = wide ? r.ReadU16() : r.ReadU8();
        pair.code2 = wide ? r.ReadU16() : r.ReadU8();
        pair.adjustment = int16_t(r.ReadU16());
    }
    if (!ok) {
        delete layout;
        return;
    }
    SortKerning(layout->kerning);
    delete font.layout;
    font.layout = layout;
}

}  // namespace

bool VqTagDefineFont(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint32_t end = c.tag.End();
    if (!Fits(r, end, 2)) return false;
    auto* font = new (std::nothrow) VqFont(r.ReadU16());
    if (!font) return false;
    // The first offset points just past the table, so it gives the count.
    const uint32_t table = r.Position();
    int32_t count = Fits(r, end, 2) ? r.ReadU16() / 2 : 0;
    bool ok = uint64_t(count) * 2 <= end - table && font->SetGlyphCount(count) &&
              ReadGlyphs(r, table, end, false, *font);
    return AddFont(c, font, ok);
}

bool VqTagDefineFont2(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint32_t end = c.tag.End();
    if (!Fits(r, end, 5)) return false;
    auto* font = new (std::nothrow) VqFont(r.ReadU16());
    auto* info = new (std::nothrow) VqFontInfo;
    if (!font || !info) {
        delete font;
        delete info;
        return false;
    }
    font->SetInfo(info);
    // DefineFont3 draws its glyphs in an em 20 times finer.
    if (c.tag.code == 75) font->emSquare = 20480;
    const uint8_t flags = r.ReadU8();
    info->shiftJis = (flags & 0x40) != 0;
    info->smallText = (flags & 0x20) != 0;
    info->ansi = (flags & 0x10) != 0;
    info->wideCodes = (flags & 0x04) != 0;
    info->italic = (flags & 0x02) != 0;
    info->bold = (flags & 0x01) != 0;
    // The offsets are 32 bits wide when the flag says so: fonts too large
    // for 16-bit offsets are written that way.
    const bool wideOffsets = (flags & 0x08) != 0;
    r.ReadU8();  // language code
    if (!ReadName(r, end, r.ReadU8(), info->name) || !Fits(r, end, 2))
        return AddFont(c, font, false);
    const int32_t count = r.ReadU16();
    if (!font->SetGlyphCount(count)) return AddFont(c, font, false);
    // A font without glyphs (a device font) may end here, without a code
    // table offset; one that goes on has its layout after the offset.
    if (count == 0) {
        if ((flags & 0x80) && Fits(r, end, 2 + uint64_t(wideOffsets) * 2)) {
            r.SetPosition(r.Position() + (wideOffsets ? 4 : 2));  // code table offset
            ReadLayout(r, end, *font);
        }
        return AddFont(c, font, info->codeTable.Allocate(0) && font->SetInfo(info));
    }
    const uint32_t table = r.Position();
    if (!Fits(r, end, uint64_t(count + 1) * (wideOffsets ? 4 : 2)) ||
        !ReadGlyphs(r, table, end, wideOffsets, *font))
        return AddFont(c, font, false);
    const uint64_t codes = uint64_t(table) + OffsetAt(r, table, count, wideOffsets);
    if (codes > end) return AddFont(c, font, false);
    r.SetPosition(uint32_t(codes));
    if (!ReadCodes(r, end, count, info->wideCodes, *info) || !font->SetInfo(info))
        return AddFont(c, font, false);
    if (flags & 0x80) ReadLayout(r, end, *font);
    return AddFont(c, font, true);
}

bool VqTagDefineFontAlignZones(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint32_t end = c.tag.End();
    if (!Fits(r, end, 3)) return false;
    VqFont* font = FontOf(c, r.ReadU16());
    if (!font) return false;
    font->csmTableHint = uint8_t(r.ReadU8() >> 6);
    // Zones that the tag does not hold stay empty; a short table is no
    // reason to refuse the rest.
    if (!font->zones.Allocate(font->glyphs.Count())) return false;
    for (VqFontZone& zone : font->zones) {
        zone = VqFontZone();
        if (!Fits(r, end, 1)) continue;
        const uint32_t n = r.ReadU8();
        float values[4] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < n && Fits(r, end, 4); ++k) {
            const float origin = VqHalfFloat(r.ReadU16()), size = VqHalfFloat(r.ReadU16());
            if (k < 2) values[k * 2] = origin, values[k * 2 + 1] = size;
        }
        if (Fits(r, end, 1)) zone.mask = r.ReadU8() & 0x03;
        zone.xOrigin = values[0], zone.xSize = values[1], zone.yOrigin = values[2], zone.ySize = values[3];
    }
    return true;
}

bool VqTagDefineFontName(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint32_t end = c.tag.End();
    if (!Fits(r, end, 2)) return false;
    VqFont* font = FontOf(c, r.ReadU16());
    return font && VqReadTagString(r, end, font->fullName) && VqReadTagString(r, end, font->copyright);
}

bool VqTagDefineFontInfo(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint32_t end = c.tag.End();
    if (!Fits(r, end, 4)) return false;
    VqFont* found = FontOf(c, r.ReadU16());
    if (!found) return false;
    VqFont& font = *found;
    auto* info = new (std::nothrow) VqFontInfo;
    if (!info) return false;
    bool ok = ReadName(r, end, r.ReadU8(), info->name) && Fits(r, end, 1);
    if (ok) {
        const uint8_t flags = r.ReadU8();
        info->smallText = (flags & 0x20) != 0;
        info->shiftJis = (flags & 0x10) != 0;
        info->ansi = (flags & 0x08) != 0;
        info->italic = (flags & 0x04) != 0;
        info->bold = (flags & 0x02) != 0;
        info->wideCodes = (flags & 0x01) != 0;
        if (c.tag.code == 62) r.ReadU8();  // language code
        ok = ReadCodes(r, end, font.glyphs.Count(), info->wideCodes, *info);
    }
    if (!ok) {
        delete info;
        return false;
    }
    return font.SetInfo(info);
}

bool VqReadTagString(VqSwfReader& r, uint32_t end, VqString& out) {
    if (!Fits(r, end, 0)) return false;
    const uint32_t start = r.Position();
    r.SetPosition(start);  // to a byte boundary
    uint32_t length = 0;
    // A text without its NUL ends at the tag's end.
    while (start + length < end && r.ReadU8() != 0) ++length;
    if (!out.Allocate(int32_t(length))) return false;
    r.SetPosition(start);
    r.ReadBytes(length, out.text);
    out.text[length] = 0;
    out.length = int32_t(length);
    if (start + length < end) r.ReadU8();
    return !r.Overrun();
}

float VqHalfFloat(uint16_t bits) {
    const int32_t exponent = (bits >> 10) & 0x1F;
    const int32_t mantissa = bits & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        value = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (bits & 0x8000) ? -value : value;
}
