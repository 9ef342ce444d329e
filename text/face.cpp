#include "text/face.h"

#include "swf/font.h"
#include "swf/shape.h"

bool VqEmbeddedFace::Glyph(uint32_t code, VqFaceGlyph& out) const {
    const int32_t index = code <= 0xFFFF ? font_->GlyphForCode(uint16_t(code)) : -1;
    if (index < 0) return false;
    out.shape = font_->Glyph(uint32_t(index));
    const int32_t advance = font_->Advance(index);
    if (advance >= 0) {
        out.advance = advance;
    } else {
        // A font without a layout block gives no advances: the glyph's own
        // width and a twentieth of the em stand in for one.
        const int32_t right = out.shape && out.shape->EdgeCount() > 0 ? out.shape->bounds.xMax : 0;
        out.advance = (right > 0 ? right : EmSquare() / 4) + EmSquare() / 20;
    }
    return true;
}

int32_t VqEmbeddedFace::EmSquare() const { return font_->emSquare; }

// Without a layout block the em is split as most Latin fonts split it.
int32_t VqEmbeddedFace::Ascent() const {
    return font_->layout ? font_->layout->ascent : font_->emSquare * 9 / 10;
}

int32_t VqEmbeddedFace::Descent() const {
    return font_->layout ? font_->layout->descent : font_->emSquare / 5;
}

int32_t VqEmbeddedFace::Kerning(uint32_t code1, uint32_t code2) const {
    if (code1 > 0xFFFF || code2 > 0xFFFF) return 0;
    return font_->Kerning(uint16_t(code1), uint16_t(code2));
}
