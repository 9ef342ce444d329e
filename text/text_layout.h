// Line layout of styled text inside a field's box: paragraphs break at
// '\n', lines wrap at spaces (or inside a word longer than the line) when
// word wrap is on, each line is aligned in the width left by the margins,
// and lines stack by their tallest ascent and descent plus the leading.
// Coordinates are twips from the box's top-left corner, which includes the
// field's 2-pixel gutter on every side.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "text/styled_text.h"

class VqShape;

struct VqPlacedGlyph {
    const VqShape* shape = nullptr;
    float x = 0, y = 0;  // the pen on the baseline
    float scale = 1;     // twips per em unit
    VqColor color;
    int32_t line = 0;
    int32_t spaces = 0;  // spaces before it on its line, for justified lines
};

struct VqLaidLine {
    float top = 0, baseline = 0, bottom = 0;  // bottom includes the leading
    float descent = 0;
    float left = 0, width = 0;                // the ink's pen span, without trailing spaces
    int32_t firstGlyph = 0, glyphCount = 0;
};

// A stretch of underlined text on one line.
struct VqUnderline {
    float x0 = 0, x1 = 0, y = 0, thickness = 20;
    VqColor color;
};

struct VqLayoutOptions {
    float width = 0;  // the box, twips, gutters included
    bool wordWrap = false;
    bool password = false;  // every character shows as '*'
    bool align = true;      // false: every line starts at its left edge
};

constexpr float kVqTextGutter = 40;  // twips on each side of a field's text

struct VqTextLayout {
    VqTArray<VqPlacedGlyph> glyphs;
    VqTArray<VqLaidLine> lines;
    VqTArray<VqUnderline> underlines;
    // Twips, without gutters; the width is the widest line's with its
    // margins and indent, before alignment.
    float textWidth = 0, textHeight = 0;
};

// Lays text out anew; false when memory runs out (the layout is then
// empty). Time and memory grow with the number of characters only.
bool VqLayoutText(const VqStyledText& text, const VqLayoutOptions& options, VqTextLayout& out);
