// Writes font, static text and morph shape tag bodies for fixtures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/shape_writer.h"
#include "tests/support/swf_writer.h"

// A glyph outline: a SHAPE of one fill bit and no line bits.
Bytes GlyphRecords(const SwfShape& outline);
// A square glyph of the given size with its corner at the origin.
Bytes SquareGlyph(int32_t size);

// DefineFont: the offset table (one 16-bit offset per glyph) and the glyphs.
Bytes DefineFontBody(uint16_t id, const std::vector<Bytes>& glyphs);

// DefineFont2. Offsets are 32-bit when flags hold WideOffsets (0x08), codes
// 16-bit when they hold WideCodes (0x04).
struct SwfFont2 {
    uint16_t id = 1;
    uint8_t flags = 0;
    uint8_t language = 1;
    std::string name = "Font";
    std::vector<Bytes> glyphs;
    std::vector<uint16_t> codes;  // one per glyph
    bool layout = false;          // append a layout block (sets HasLayout)
    std::vector<int16_t> advances;  // the layout's, 500 each when empty
    struct Kern {
        uint16_t code1, code2;
        int16_t adjustment;
    };
    std::vector<Kern> kerning;
    size_t cutLayout = 0;  // bytes taken off the end of the layout block
};
Bytes DefineFont2Body(const SwfFont2& font);  // also DefineFont3's body

// DefineFontInfo, or DefineFontInfo2 with its language byte.
Bytes DefineFontInfoBody(uint16_t fontId, const std::string& name, uint8_t flags,
                         const std::vector<uint16_t>& codes, bool version2, uint8_t language = 1);

// One TEXTRECORD: the style part when style is set, then its glyphs.
struct SwfTextRecord {
    bool style = true;
    int fontId = -1;  // -1: not set (a font always comes with a height)
    uint16_t height = 0;
    bool hasColor = false;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool hasX = false, hasY = false;
    int16_t x = 0, y = 0;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;  // index, advance
};
struct SwfText {
    uint16_t id = 1;
    int32_t xMin = 0, xMax = 2000, yMin = 0, yMax = 400;
    int32_t tx = 0, ty = 0;  // TextMatrix translation
    int glyphBits = 8, advanceBits = 12;
    std::vector<SwfTextRecord> records;
};
// DefineText, or DefineText2 (colours with alpha) when withAlpha.
Bytes DefineTextBody(const SwfText& text, bool withAlpha);

// One morph fill or line style: the start and the end value.
struct SwfMorphFill {
    SwfFill start, end;  // same type; gradients need the same stop count
};
struct SwfMorphLine {
    SwfLine start, end;
};
struct SwfMorph {
    uint16_t id = 1;
    int32_t bounds[4] = {0, 2000, 0, 2000};     // start xMin, xMax, yMin, yMax
    int32_t endBounds[4] = {0, 2000, 0, 2000};
    std::vector<SwfMorphFill> fills;
    std::vector<SwfMorphLine> lines;
    SwfShape startEdges, endEdges;  // records only; the end shape's styles are not used
};
Bytes DefineMorphShapeBody(const SwfMorph& morph);

// DefineEditText: the fields that its flags say are present, in order.
struct SwfEditText {
    uint16_t id = 1;
    int32_t xMin = 0, xMax = 4000, yMin = 0, yMax = 1000;
    uint16_t flags = 0;  // the tag's two flag bytes, HasText as 0x8000
    uint16_t fontId = 1;
    std::string fontClass;
    uint16_t height = 240;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    uint16_t maxLength = 0;
    uint8_t align = 0;
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    std::string variable;
    std::string text;
};
Bytes DefineEditTextBody(const SwfEditText& edit);
