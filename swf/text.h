// Static text (DefineText, DefineText2): style records, each followed by
// runs of glyph entries. Nothing is laid out here; the renderer walks the
// records with a pen.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/string.h"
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

// CSMTextSettings: how a text's glyphs were meant to be smoothed.
struct VqCsmSettings {
    bool set = false;
    uint8_t useFlashType = 0;  // 0 normal, 1 advanced
    uint8_t gridFit = 0;       // 0 none, 1 pixel, 2 sub-pixel
    float thickness = 0, sharpness = 0;
};

class VqText : public VqChar {
public:
    explicit VqText(uint16_t id) : VqChar(kCharText, id) {}

    VqRect bounds;  // TextBounds, twips
    VqMatrix matrix;
    VqTArray<VqTextRecord1> styles;
    VqTArray<VqTextRecord0> runs;
    VqTArray<VqTextGlyphEntry> glyphs;
    VqCsmSettings csm;
};

enum VqEditTextFlags : uint16_t {
    kEditHasText = 0x8000,
    kEditWordWrap = 0x4000,
    kEditMultiline = 0x2000,
    kEditPassword = 0x1000,
    kEditReadOnly = 0x0800,
    kEditHasTextColor = 0x0400,
    kEditHasMaxLength = 0x0200,
    kEditHasFont = 0x0100,
    kEditHasFontClass = 0x0080,
    kEditAutoSize = 0x0040,
    kEditHasLayout = 0x0020,
    kEditNoSelect = 0x0010,
    kEditBorder = 0x0008,
    kEditWasStatic = 0x0004,
    kEditHtml = 0x0002,
    kEditUseOutlines = 0x0001,
};

enum VqTextAlign : uint8_t { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustify = 3 };

// DefineEditText: a text field's definition. Its text is laid out and drawn
// by the field that each placed instance gets.
class VqEditText : public VqChar {
public:
    explicit VqEditText(uint16_t id) : VqChar(kCharEditText, id) {}

    bool Has(uint16_t flag) const { return (flags & flag) != 0; }

    VqRect bounds;         // twips
    uint16_t flags = 0;    // VqEditTextFlags
    uint16_t fontId = 0;
    VqString fontClass;
    uint16_t fontHeight = 0;  // twips
    VqColor color{0, 0, 0, 255};
    uint16_t maxLength = 0;
    uint8_t align = kAlignLeft;
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;  // twips
    int16_t leading = 0;                                    // twips
    VqString variableName;
    VqString initialText;  // UTF-8 (movies before version 6 are converted from Latin-1)
    VqCsmSettings csm;
};
