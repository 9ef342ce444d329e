/*
 * Breaks styled text into lines of positioned glyphs and underlines. For each line VqLayoutText
 * sets up a LineState, FillLine places characters from left to right until the paragraph ends or a
 * word has to wrap, and FinishLine shifts what was placed to its alignment and baseline. All lines
 * append to the same output arrays, and a line's own entries are those from firstGlyph and
 * firstUnderline to the end. Lines must therefore be filled and finished one at a time, from the
 * top down.
 */
#include "text/text_layout.h"

#include <algorithm>

#include "swf/shape.h"
#include "text/face.h"

namespace {

// Where one line is being filled.
struct LineState {
    // pen moves on over spaces while inkEnd stays after the last other character, so trailing
    // spaces count neither for width nor for alignment.
    float startX = 0, limitX = 0, pen = 0, inkEnd = 0;
    float ascent = 0, descent = 0;
    int32_t firstGlyph = 0, firstUnderline = 0;
    int32_t breakAt = -1;  // the character after the last space, -1 for none
    // The state at the last space, to which FillLine returns when a later word does not fit.
    int32_t glyphsAtBreak = 0, underlinesAtBreak = 0;
    float inkAtBreak = 0;
    uint32_t previous = 0;
    const VqFace* previousFace = nullptr;
    int32_t spaces = 0, spacesAtBreak = 0;  // spaces placed, and before the last break
    bool wrapped = false;                   // the line ends where word wrap broke it
    bool inSpaces = false;
};

float Scale(const VqTextFormat& f) {
    // Zero without a usable em square, which avoids dividing by zero.
    return f.face && f.face->EmSquare() > 0 ? float(f.height) / float(f.face->EmSquare()) : 0;
}

void Measure(const VqTextFormat& f, LineState& line) {
    const float scale = Scale(f);
    // Without a face, shares of the height stand in: 240 gives 216 + 48 = 264 twips, so the line
    // still takes up space.
    const float ascent = f.face ? float(f.face->Ascent()) * scale : float(f.height) * 0.9f;
    const float descent = f.face ? float(f.face->Descent()) * scale : float(f.height) * 0.2f;
    line.ascent = std::max(line.ascent, ascent);
    line.descent = std::max(line.descent, descent);
}

bool Underline(const VqTextFormat& f, float x0, float x1, int32_t lineIndex, VqTextLayout& out, LineState& line) {
    // The line's first underline must not extend one of the line above. Within a line, x0 equals
    // the last x1 when the pen has not moved in between, so neighbours of one colour form a single
    // stretch.
    if (out.underlines.Count() > line.firstUnderline) {
        VqUnderline& last = out.underlines[out.underlines.Count() - 1];
        if (last.x1 == x0 && last.color.red == f.color.red && last.color.green == f.color.green &&
            last.color.blue == f.color.blue && last.color.alpha == f.color.alpha) {
            last.x1 = x1;
            return true;
        }
    }
    (void)lineIndex;
    VqUnderline u;
    u.x0 = x0, u.x1 = x1, u.color = f.color;
    // Heights up to 320 give the minimum of 20 twips; 640 gives 40.
    u.thickness = std::max(20.0f, float(f.height) / 16);
    u.y = float(f.height) / 10;  // below the baseline, set when the line is placed
    return out.underlines.Add(u);
}

// Places the characters from first up to paragraphEnd that fit on one
// line; returns the index after the last one placed, or -1 when memory ran
// out.
int32_t FillLine(const VqStyledText& text, int32_t first, int32_t paragraphEnd, const VqLayoutOptions& o,
                 VqTextLayout& out, LineState& line) {
    const int32_t lineIndex = out.lines.Count();
    int32_t k = first;
    for (; k < paragraphEnd; ++k) {
        const VqTextFormat& f = text.FormatAt(k);
        // In a password a space becomes '*' as well, so it offers no break and long lines wrap
        // between characters.
        const uint32_t code = o.password ? '*' : text.codes[k];
        const float scale = Scale(f);
        VqFaceGlyph glyph;
        const bool found = f.face && f.face->Glyph(code, glyph);
        // A character without a glyph takes no room, not even its letter spacing.
        float advance = found ? float(glyph.advance) * scale + float(f.letterSpacing) : 0;
        if (found && line.previousFace == f.face)
            line.pen += float(f.face->Kerning(line.previous, code)) * scale;
        // Spaces do not wrap and may run past the limit. The test k > first gives each line at
        // least one character of a paragraph that has any; without it, a box narrower than a glyph
        // would keep VqLayoutText looping forever.
        if (o.wordWrap && k > first && code != ' ' && line.pen + advance > line.limitX) {
            line.wrapped = true;
            if (line.breakAt > first) {
                // Takes back the part of the word already placed. In "one two" with no room for
                // the w, k is 5 and breakAt 4: the t is dropped here and placed again on the next
                // line.
                out.glyphs.SetCount(line.glyphsAtBreak);
                out.underlines.SetCount(line.underlinesAtBreak);
                line.inkEnd = line.inkAtBreak;
                line.spaces = line.spacesAtBreak;
                return line.breakAt;
            }
            return k;
        }
        Measure(f, line);
        if (found && glyph.shape && glyph.shape->EdgeCount() > 0) {
            VqPlacedGlyph placed;
            placed.shape = glyph.shape;
            placed.x = line.pen, placed.scale = scale, placed.color = f.color, placed.line = lineIndex;
            placed.spaces = line.spaces;
            if (!out.glyphs.Add(placed)) return -1;
        }
        if (f.underline && advance > 0 && !Underline(f, line.pen, line.pen + advance, lineIndex, out, line))
            return -1;
        line.pen += advance;
        line.previous = code, line.previousFace = found ? f.face : nullptr;
        if (code == ' ') {
            // The spaces a break leaves at the end of a line do not widen
            // it when justified.
            if (!line.inSpaces) line.spacesAtBreak = line.spaces;
            // For "a b  c" broken before the c, spaces has reached 3 but spacesAtBreak stays at 1,
            // the one space between words that remain.
            line.inSpaces = true;
            ++line.spaces;
            line.breakAt = k + 1;
            line.glyphsAtBreak = out.glyphs.Count();
            line.underlinesAtBreak = out.underlines.Count();
            line.inkAtBreak = line.inkEnd;
        } else {
            line.inkEnd = line.pen;
            line.inSpaces = false;
        }
    }
    return k;
}

// Moves the line's glyphs and underlines by its alignment and down to its
// baseline, and records it.
bool FinishLine(const VqTextFormat& p, bool align, float top, VqTextLayout& out, LineState& line) {
    const float width = std::max(0.0f, line.inkEnd - line.startX);
    // With startX 40, limitX 1040 and ink 400 wide, 600 is left: align 1 moves the line by 600,
    // align 2 by 300. A line wider than its limits gives a negative room and stays at its left
    // edge.
    const float room = line.limitX - line.startX - width;
    float dx = 0;
    if (align && p.align == 1) dx = std::max(0.0f, room);
    if (align && p.align == 2) dx = std::max(0.0f, room / 2);
    // A justified line that word wrap broke spreads the room over its
    // spaces; a paragraph's last line stays left-aligned.
    const int32_t spaces = line.spaces;
    // A room of 300 over 3 spaces gives 100 each, so a glyph with 2 spaces before it moves by 200.
    const float spread = align && p.align == 3 && line.wrapped && spaces > 0 && room > 0 ? room / float(spaces) : 0;
    VqLaidLine laid;
    laid.top = top;
    laid.baseline = top + line.ascent;
    laid.descent = line.descent;
    laid.bottom = laid.baseline + line.descent + float(p.leading);
    laid.left = line.startX + dx;
    laid.width = width;
    laid.firstGlyph = line.firstGlyph;
    laid.glyphCount = out.glyphs.Count() - line.firstGlyph;
    for (int32_t g = line.firstGlyph; g < out.glyphs.Count(); ++g) {
        out.glyphs[g].x += dx + spread * float(std::min(out.glyphs[g].spaces, spaces));
        out.glyphs[g].y = laid.baseline;
    }
    for (int32_t u = line.firstUnderline; u < out.underlines.Count(); ++u) {
        out.underlines[u].x0 += dx, out.underlines[u].x1 += dx;
        out.underlines[u].y += laid.baseline;
    }
    // Measured from startX, not laid.left, so the result is the same with or without alignment;
    // the field's auto size takes its width from a pass without it.
    out.textWidth = std::max(out.textWidth, line.startX - kVqTextGutter + width + float(p.rightMargin));
    return out.lines.Add(laid);
}

// A list item's bullet hangs in the indent before its first line.
bool PlaceBullet(const VqTextFormat& p, LineState& line, VqTextLayout& out) {
    VqFaceGlyph glyph;
    if (!p.face || !p.face->Glyph(0x2022, glyph) || !glyph.shape) return true;
    VqPlacedGlyph placed;
    placed.shape = glyph.shape;
    // The text starts one height further right to make room: at height 240 the bullet stands 180
    // twips left of it, 60 into the gap.
    placed.x = line.startX - float(p.height) * 0.75f;
    placed.scale = Scale(p), placed.color = p.color, placed.line = out.lines.Count();
    return out.glyphs.Add(placed);
}

}  // namespace

bool VqLayoutText(const VqStyledText& text, const VqLayoutOptions& o, VqTextLayout& out) {
    out.glyphs.SetCount(0);
    out.lines.SetCount(0);
    out.underlines.SetCount(0);
    out.textWidth = out.textHeight = 0;
    const int32_t n = text.Count();
    if (n == 0) return true;
    float top = kVqTextGutter;
    // i may reach n: "a\n" has a second, empty paragraph at i = 2, which gets a line in the format
    // of the last character.
    for (int32_t i = 0; i <= n;) {
        int32_t end = i;
        while (end < n && text.codes[end] != '\n') ++end;
        const VqTextFormat& p = text.FormatAt(i < n ? i : n - 1);
        bool firstLine = true;
        int32_t j = i;
        // Runs at least once, so an empty paragraph also takes a line.
        do {
            LineState line;
            const float bullet = p.bullet ? float(p.height) : 0;
            line.startX = kVqTextGutter + float(p.leftMargin + p.blockIndent) + bullet + (firstLine ? float(p.indent) : 0);
            line.limitX = std::max(line.startX, o.width - kVqTextGutter - float(p.rightMargin));
            line.pen = line.inkEnd = line.startX;
            line.firstGlyph = out.glyphs.Count();
            line.firstUnderline = out.underlines.Count();
            // Gives an empty line the height of its paragraph's format.
            Measure(p, line);
            // Comes after firstGlyph is set, so that FinishLine moves the bullet along with its
            // line.
            if (firstLine && p.bullet && !PlaceBullet(p, line, out)) {
                // Laying out empty text clears the arrays and returns before it could fail in
                // turn.
                VqLayoutText(VqStyledText(), o, out);
                return false;
            }
            const int32_t next = FillLine(text, j, end, o, out, line);
            if (next < 0 || !FinishLine(p, o.align, top, out, line)) {
                VqLayoutText(VqStyledText(), o, out);
                return false;
            }
            top = out.lines[out.lines.Count() - 1].bottom;
            firstLine = false;
            j = next;
        } while (j < end);
        if (end == n) break;
        i = end + 1;
    }
    out.textHeight = top - kVqTextGutter;
    return true;
}
