/*
 * Glyph shapes and the info record belong to one font and are deleted directly, without reference
 * counts.
 */
#include "swf/font.h"

#include "swf/shape.h"

VqFont::~VqFont() {
    for (VqShape* glyph : glyphs) delete glyph;
    delete info;
}

bool VqFont::SetGlyphCount(int32_t n) {
    for (VqShape* glyph : glyphs) delete glyph;
    if (!glyphs.Allocate(n)) return false;
    // ReadGlyphs may fail midway; null slots let the destructor run on a partly filled font.
    for (VqShape*& glyph : glyphs) glyph = nullptr;
    return true;
}

void VqFont::SetInfo(VqFontInfo* newInfo) {
    if (newInfo == info) return;
    delete info;
    info = newInfo;
}
