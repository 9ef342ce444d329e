// DefineFont, DefineFont2, DefineFontInfo and DefineFontInfo2. Every count
// and offset comes from the file, so each table is checked against the
// bytes of its tag before anything is reserved or read from it.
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
    // table offset.
    if (count == 0) return AddFont(c, font, info->codeTable.Allocate(0));
    const uint32_t table = r.Position();
    if (!Fits(r, end, uint64_t(count + 1) * (wideOffsets ? 4 : 2)) ||
        !ReadGlyphs(r, table, end, wideOffsets, *font))
        return AddFont(c, font, false);
    const uint64_t codes = uint64_t(table) + OffsetAt(r, table, count, wideOffsets);
    if (codes > end) return AddFont(c, font, false);
    r.SetPosition(uint32_t(codes));
    // The layout block that may follow the codes is not used.
    return AddFont(c, font, ReadCodes(r, end, count, info->wideCodes, *info));
}

bool VqTagDefineFontInfo(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint32_t end = c.tag.End();
    if (!Fits(r, end, 4)) return false;
    VqChar* character = VqTagHandlers::Dictionary(c).GetChar(r.ReadU16());
    if (!character || character->kind != kCharFont) return false;
    auto& font = static_cast<VqFont&>(*character);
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
    font.SetInfo(info);
    return true;
}
