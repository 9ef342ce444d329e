/*
 * Adds the details of fonts, static texts, morph shapes and edit fields to a node the caller has
 * already started. One entry point looks at the character's kind and casts it for the matching
 * helper. The helpers only read the character and append fields, so the order of their calls is
 * the order in the output. Optional parts are left out when their flag or pointer says they are
 * absent, so an absent key differs from a zero value.
 */
#include "tools/info/font_info.h"

#include "swf/font.h"
#include "swf/morph.h"
#include "swf/text.h"
#include "tools/info/movie_info.h"

namespace {

// A font without an info record gets its glyph count and nothing else: the early return also skips
// em, layout and fullName.
void DescribeFont(const VqFont& font, InfoNode& entry) {
    entry.Set("glyphs", font.glyphs.Count());
    const VqFontInfo* info = font.info;
    if (!info) return;
    // The stored length is used here, so a zero byte inside the name does not cut it short;
    // fullName below stops at its first zero byte.
    entry.Set("fontName", std::string(info->name.CStr(), size_t(info->name.length)));
    // Object and List return a reference into the parent's vector of fields. The next field added
    // to entry may move that vector, so each sub-object is filled completely before another is
    // started.
    InfoNode& flags = entry.Object("flags");
    flags.Set("smallText", info->smallText != 0);
    flags.Set("shiftJis", info->shiftJis != 0);
    flags.Set("ansi", info->ansi != 0);
    flags.Set("italic", info->italic != 0);
    flags.Set("bold", info->bold != 0);
    flags.Set("wideCodes", info->wideCodes != 0);
    InfoNode& codes = entry.List("codes");
    for (uint16_t code : info->codeTable) codes.Push(InfoNode::Int(code));
    entry.Set("em", font.emSquare);
    if (font.layout) {
        InfoNode& layout = entry.Object("layout");
        layout.Set("ascent", uint32_t(font.layout->ascent));
        layout.Set("descent", uint32_t(font.layout->descent));
        layout.Set("leading", int32_t(font.layout->leading));
        layout.Set("kerningPairs", font.layout->kerning.Count());
    }
    if (font.fullName.length) entry.Set("fullName", std::string(font.fullName.CStr()));
}

InfoNode Color(const VqColor& c) {
    InfoNode n;
    n.Set("r", int32_t(c.red));
    n.Set("g", int32_t(c.green));
    n.Set("b", int32_t(c.blue));
    n.Set("a", int32_t(c.alpha));
    return n;
}

// Styles, runs and glyphs lie in three flat arrays joined by start and count. A style with
// firstRun 2 and runCount 2 covers runs 2 and 3; if those hold 3 and 4 glyphs, its list gets 7
// entries, with no mark where one run ends.
void DescribeText(const VqText& text, InfoNode& entry) {
    InfoNode& bounds = entry.Object("bounds");
    bounds.Set("xMin", text.bounds.xMin);
    bounds.Set("xMax", text.bounds.xMax);
    bounds.Set("yMin", text.bounds.yMin);
    bounds.Set("yMax", text.bounds.yMax);
    entry.Set("matrix", DescribeMatrix(text.matrix));
    InfoNode& records = entry.List("records");
    for (const VqTextRecord1& style : text.styles) {
        InfoNode& r = records.Push(InfoNode());
        // An absent key means this record does not set the value, which is not the same as setting
        // it to 0.
        if (style.flags & kTextHasFont) {
            r.Set("font", uint32_t(style.fontId));
            r.Set("height", uint32_t(style.textHeight));
        }
        if (style.flags & kTextHasColor) r.Set("color", Color(style.color));
        if (style.flags & kTextHasXOffset) r.Set("x", int32_t(style.xOffset));
        if (style.flags & kTextHasYOffset) r.Set("y", int32_t(style.yOffset));
        InfoNode& glyphs = r.List("glyphs");
        for (int32_t k = 0; k < style.runCount; ++k) {
            const VqTextRecord0& run = text.runs[style.firstRun + k];
            for (int32_t g = 0; g < run.glyphCount; ++g) {
                const VqTextGlyphEntry& e = text.glyphs[run.firstGlyph + g];
                InfoNode& glyph = glyphs.Push(InfoNode());
                glyph.Set("index", uint32_t(e.glyphIndex));
                glyph.Set("advance", e.advance);
            }
        }
    }
}

// A field's definition: what its flags set, and its text.
void DescribeEditText(const VqEditText& edit, InfoNode& entry) {
    InfoNode& bounds = entry.Object("bounds");
    bounds.Set("xMin", edit.bounds.xMin);
    bounds.Set("xMax", edit.bounds.xMax);
    bounds.Set("yMin", edit.bounds.yMin);
    bounds.Set("yMax", edit.bounds.yMax);
    // These flags are printed whether set or not, so the ten keys are the same for each edit
    // field. The kEditHas bits are not listed; they decide which of the optional values below are
    // written.
    static const struct {
        uint16_t flag;
        const char* name;
    } kFlags[] = {{kEditWordWrap, "wordWrap"},   {kEditMultiline, "multiline"}, {kEditPassword, "password"},
                  {kEditReadOnly, "readOnly"},   {kEditAutoSize, "autoSize"},   {kEditNoSelect, "noSelect"},
                  {kEditBorder, "border"},       {kEditWasStatic, "wasStatic"}, {kEditHtml, "html"},
                  {kEditUseOutlines, "useOutlines"}};
    InfoNode& flags = entry.Object("flags");
    for (const auto& f : kFlags) flags.Set(f.name, edit.Has(f.flag));
    if (edit.Has(kEditHasFont)) entry.Set("font", uint32_t(edit.fontId));
    if (edit.Has(kEditHasFontClass)) entry.Set("fontClass", std::string(edit.fontClass.CStr()));
    // The height is written even when the font flag is clear.
    entry.Set("height", uint32_t(edit.fontHeight));
    if (edit.Has(kEditHasTextColor)) entry.Set("color", Color(edit.color));
    if (edit.Has(kEditHasMaxLength)) entry.Set("maxLength", uint32_t(edit.maxLength));
    if (edit.Has(kEditHasLayout)) {
        InfoNode& layout = entry.Object("layout");
        layout.Set("align", uint32_t(edit.align));
        layout.Set("leftMargin", uint32_t(edit.leftMargin));
        layout.Set("rightMargin", uint32_t(edit.rightMargin));
        layout.Set("indent", uint32_t(edit.indent));
        layout.Set("leading", int32_t(edit.leading));
    }
    entry.Set("variable", std::string(edit.variableName.CStr()));
    entry.Set("text", std::string(edit.initialText.CStr()));
}

// Counts come from the start shape and its first style tables alone; the end shape shows only
// through the differ flags.
void DescribeMorph(const VqMorph& morph, InfoNode& entry) {
    entry.Set("edges", morph.start.edges.Count());
    entry.Set("fills", morph.start.fillStyles[0]->count);
    entry.Set("lines", morph.start.lineStyles[0]->count);
    InfoNode& differ = entry.Object("differ");
    differ.Set("fills", morph.fillsDiffer != 0);
    differ.Set("lines", morph.linesDiffer != 0);
    differ.Set("edges", morph.edgesDiffer != 0);
}

}  // namespace

// The kind must match the object's real class, as static_cast does not check it.
void DescribeFontTextOrMorph(const VqChar& character, InfoNode& entry) {
    switch (character.kind) {
        case kCharFont: return DescribeFont(static_cast<const VqFont&>(character), entry);
        case kCharText: return DescribeText(static_cast<const VqText&>(character), entry);
        case kCharMorph: return DescribeMorph(static_cast<const VqMorph&>(character), entry);
        case kCharEditText: return DescribeEditText(static_cast<const VqEditText&>(character), entry);
        default: return;
    }
}
