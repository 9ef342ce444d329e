// Fonts: DefineFont, DefineFont2 and DefineFont3 glyph outlines, with the
// name, flags and character codes that DefineFontInfo, DefineFontInfo2 or
// DefineFont2/3 give, the layout and kerning that DefineFont2/3 may carry,
// and what DefineFontAlignZones and DefineFontName add.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/string.h"
#include "swf/character.h"

class VqShape;

struct VqFontInfo {
    VqString name;
    uint8_t smallText = 0;
    uint8_t shiftJis = 0;
    uint8_t ansi = 0;
    uint8_t italic = 0;
    uint8_t bold = 0;
    uint8_t wideCodes = 0;
    VqTArray<uint16_t> codeTable;  // the character code of glyph i
};

// A kerning pair: the advance after code1 changes by adjustment (em units)
// when code2 follows.
struct VqKerningPair {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
};

// The layout block of DefineFont2 and DefineFont3, in em units.
struct VqFontLayout {
    uint16_t ascent = 0, descent = 0;
    int16_t leading = 0;
    VqTArray<int16_t> advances;        // one per glyph
    VqTArray<VqKerningPair> kerning;   // sorted by code1, then code2
};

// DefineFontAlignZones: one zone per glyph, each axis an origin and a size
// as fractions of the em (half-precision in the file).
struct VqFontZone {
    float xOrigin = 0, xSize = 0, yOrigin = 0, ySize = 0;
    uint8_t mask = 0;  // 0x01 x is set, 0x02 y is set
};

// Each glyph is a shape of id 0 with one opaque black fill and no lines, in
// an em square of emSquare units (1024, or 20480 for DefineFont3).
class VqFont : public VqChar {
public:
    explicit VqFont(uint16_t id) : VqChar(kCharFont, id) {}
    ~VqFont() override;

    // n glyph slots, all empty; false when memory runs out.
    bool SetGlyphCount(int32_t n);
    // Takes the info, deleting an older one, and indexes its codes; false
    // when the index could not be had (the info is kept, codes find nothing).
    bool SetInfo(VqFontInfo* newInfo);
    // The glyph at a text's glyph index, or null.
    const VqShape* Glyph(uint32_t index) const {
        return index < uint32_t(glyphs.Count()) ? glyphs[int32_t(index)] : nullptr;
    }
    // The glyph index of a character code, or -1 when the font has none.
    int32_t GlyphForCode(uint16_t code) const;
    // The layout's advance of glyph i in em units, or -1 without one.
    int32_t Advance(int32_t glyph) const;
    // The kerning adjustment between two codes, em units (0 without one).
    int32_t Kerning(uint16_t code1, uint16_t code2) const;

    VqFontInfo* info = nullptr;    // owned; null until a tag supplies it
    VqTArray<VqShape*> glyphs;     // owned
    int32_t emSquare = 1024;
    VqFontLayout* layout = nullptr;  // owned; null without a layout block
    VqTArray<VqFontZone> zones;      // DefineFontAlignZones, one per glyph
    uint8_t csmTableHint = 0;        // 0 thin, 1 medium, 2 thick
    VqString fullName, copyright;    // DefineFontName

private:
    VqTArray<uint32_t> codeIndex_;  // code << 16 | glyph, sorted
};
