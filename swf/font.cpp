/*
 * Owns a font's glyphs and tables and answers text lookups from them. SetInfo builds a sorted
 * index from the code table and the glyph slots, so both must be filled before the call that is to
 * make codes findable; GlyphForCode then searches that index. Advance and Kerning read the
 * optional layout.
 */
#include "swf/font.h"

#include <algorithm>

#include "swf/shape.h"

VqFont::~VqFont() {
    for (VqShape* glyph : glyphs) delete glyph;
    delete info;
    delete layout;
}

bool VqFont::SetGlyphCount(int32_t n) {
    for (VqShape* glyph : glyphs) delete glyph;
    if (!glyphs.Allocate(n)) return false;
    for (VqShape*& glyph : glyphs) glyph = nullptr;
    return true;
}

bool VqFont::SetInfo(VqFontInfo* newInfo) {
    // DefineFont2 passes the same info twice, first empty and later filled; this test keeps the
    // second call from deleting it.
    if (newInfo != info) {
        delete info;
        info = newInfo;
    }
    const int32_t n = info ? std::min(info->codeTable.Count(), glyphs.Count()) : 0;
    if (!codeIndex_.Allocate(n)) return false;
    // Code 65 at glyph 3 becomes 65 * 65536 + 3 = 4259843; a search for 4259840 lands on it.
    for (int32_t i = 0; i < n; ++i) codeIndex_[i] = uint32_t(info->codeTable[i]) << 16 | uint32_t(i);
    // Equal codes keep their glyph order, so the first glyph of a code wins.
    std::sort(codeIndex_.begin(), codeIndex_.end());
    return true;
}

int32_t VqFont::GlyphForCode(uint16_t code) const {
    const uint32_t key = uint32_t(code) << 16;
    const uint32_t* at = std::lower_bound(codeIndex_.begin(), codeIndex_.end(), key);
    if (at == codeIndex_.end() || (*at >> 16) != code) return -1;
    return int32_t(*at & 0xFFFF);
}

int32_t VqFont::Advance(int32_t glyph) const {
    if (!layout || glyph < 0 || glyph >= layout->advances.Count()) return -1;
    return layout->advances[glyph];
}

int32_t VqFont::Kerning(uint16_t code1, uint16_t code2) const {
    if (!layout || layout->kerning.Count() == 0) return 0;
    const VqKerningPair* first = layout->kerning.begin();
    const VqKerningPair* last = layout->kerning.end();
    // The search gives the first pair not below the one wanted, which may be another pair, hence
    // the equality tests after it.
    const VqKerningPair* at = std::lower_bound(first, last, VqKerningPair{code1, code2, 0},
                                               [](const VqKerningPair& a, const VqKerningPair& b) {
                                                   return a.code1 != b.code1 ? a.code1 < b.code1 : a.code2 < b.code2;
                                               });
    return at != last && at->code1 == code1 && at->code2 == code2 ? at->adjustment : 0;
}
