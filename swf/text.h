// Static text (DefineText, DefineText2): style records, each followed by
// runs of glyph entries. Nothing is laid out here; the renderer walks the
// records with a pen.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "swf/character.h"
#include "swf/types.h"

enum VqTextStyleFlags : uint8_t {
    kTextHasFont = 0x08,
    kTextHasColor = 0x04,
    kTextHasYOffset = 0x02,
    kTextHasXOffset = 0x01,
};

// A style record. Values the record does not set are carried over from the
// record before it; flags says which ones this record set itself.
struct VqTextRecord1 {
    uint8_t flags = 0;
    uint16_t fontId = 0;
    VqColor color{0, 0, 0, 0};
    int16_t xOffset = 0, yOffset = 0;
    uint16_t textHeight = 0;  // twips
    int32_t runCount = 0;     // glyph runs that belong to this record
    int32_t firstRun = 0;     // index of its first run
};

// A glyph run.
struct VqTextRecord0 {
    int32_t glyphCount = 0;  // 0 to 127
    int32_t firstGlyph = 0;  // index into the glyph entries
};

struct VqTextGlyphEntry {
    uint16_t glyphIndex = 0;
    int32_t advance = 0;  // twips
};

class VqText : public VqChar {
public:
    explicit VqText(uint16_t id) : VqChar(kCharText, id) {}

    VqRect bounds;  // TextBounds, twips
    VqMatrix matrix;
    VqTArray<VqTextRecord1> styles;
    VqTArray<VqTextRecord0> runs;
    VqTArray<VqTextGlyphEntry> glyphs;
};
