// DefineText and DefineText2 (style records and glyph runs, read record by
// record inside the tag), DefineEditText and CSMTextSettings.
#include <cstring>
#include <new>

#include "swf/dictionary.h"
#include "swf/reader.h"
#include "swf/tag_handlers.h"
#include "swf/text.h"

namespace {

// Wider bit fields cannot hold a glyph index or an advance.
constexpr uint32_t kMaxFieldBits = 32;

// A position equal to end passes: the tag has been used up exactly, not exceeded.
bool Inside(const VqSwfReader& r, uint32_t end) { return !r.Overrun() && r.Position() <= end; }

// Starts from a copy of the previous record, so a byte such as 0x84 changes the colour and keeps
// font, height and offsets. It makes no bounds check of its own; ReadRecords does that after each
// record.
bool ReadStyleRecord(VqSwfReader& r, uint8_t flags, bool withAlpha, VqText& text) {
    VqTextRecord1 record;
    if (text.styles.Count() > 0) record = text.styles[text.styles.Count() - 1];
    record.flags = flags;
    if (flags & kTextHasFont) record.fontId = r.ReadU16();
    if (flags & kTextHasColor) r.ReadColor(record.color, withAlpha);
    // The x offset is stored before the y offset although its flag is the lower bit, and the
    // height comes last although it depends on the font flag. Reordering these reads would misread
    // the rest of the tag.
    if (flags & kTextHasXOffset) record.xOffset = int16_t(r.ReadU16());
    if (flags & kTextHasYOffset) record.yOffset = int16_t(r.ReadU16());
    if (flags & kTextHasFont) record.textHeight = r.ReadU16();
    record.runCount = 0;
    // Runs are only ever appended to the newest style, so each style's runs are contiguous. If two
    // runs precede this record, its firstRun is 2.
    record.firstRun = text.runs.Count();
    return text.styles.Add(record);
}

// A run belongs to the last style record; a run before any fails the text.
bool ReadGlyphRun(VqSwfReader& r, uint32_t end, int32_t count, uint32_t glyphBits,
                  uint32_t advanceBits, VqText& text) {
    if (text.styles.Count() == 0) return false;
    // Entries of no bits would let one byte of the file claim 127 of them.
    if (count > 0 && glyphBits + advanceBits == 0) return false;
    const int32_t first = text.glyphs.Count();
    // If either array fails to grow, the run may already be stored without its glyphs. That does
    // no harm, because VqTagDefineText deletes the whole text on false.
    if (!text.runs.Add(VqTextRecord0{count, first}) || !text.glyphs.SetCount(first + count))
        return false;
    ++text.styles[text.styles.Count() - 1].runCount;
    for (int32_t i = 0; i < count; ++i) {
        VqTextGlyphEntry& entry = text.glyphs[first + i];
        entry.glyphIndex = uint16_t(r.ReadUB(glyphBits));
        entry.advance = r.ReadSB(advanceBits);
    }
    // Checked once after the loop, since count is at most 127 and bounds the reads. Ten glyphs of
    // 4 + 8 bits take 120 bits, or 15 bytes.
    return Inside(r, end);
}

bool ReadRecords(VqSwfReader& r, uint32_t end, bool withAlpha, VqText& text) {
    // The two widths are read once and apply to every glyph run in the tag.
    const uint32_t glyphBits = r.ReadU8();
    const uint32_t advanceBits = r.ReadU8();
    if (glyphBits > kMaxFieldBits || advanceBits > kMaxFieldBits) return false;
    // Records until the end byte; a tag that stops without one ends them too.
    while (Inside(r, end) && r.Position() < end) {
        const uint8_t b = r.ReadU8();
        if (b == 0) break;
        // The top bit picks the record type: 0x8C is a style with font and colour, 0x05 a run of
        // five glyphs. Zero was caught above, so a run here has at least one glyph.
        bool ok = b >= 0x80 ? ReadStyleRecord(r, b, withAlpha, text)
                            : ReadGlyphRun(r, end, b & 0x7F, glyphBits, advanceBits, text);
        if (!ok || !Inside(r, end)) return false;
    }
    if (!Inside(r, end)) return false;
    text.styles.Shrink(text.styles.Count());
    text.runs.Shrink(text.runs.Count());
    text.glyphs.Shrink(text.glyphs.Count());
    return true;
}

}  // namespace

bool VqTagDefineText(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint32_t end = c.tag.End();
    if (c.tag.length < 2) return false;
    auto* text = new (std::nothrow) VqText(r.ReadU16());
    if (!text) return false;
    r.ReadRect(text->bounds);
    r.ReadMatrix(text->matrix);
    // AddChar comes last, so only a fully read text enters the dictionary. Until it succeeds the
    // object belongs to this function, which deletes it on any failure.
    if (!Inside(r, end) || !ReadRecords(r, end, c.tag.code == 33, *text) ||
        !VqTagHandlers::Dictionary(c).AddChar(text)) {
        delete text;
        return false;
    }
    return true;
}

namespace {

// Latin-1 to UTF-8, for the texts of movies before version 6.
bool WidenLatin1(VqString& text) {
    // Each byte from 0x80 up grows to two, so counting them gives the exact output size. Pure
    // ASCII and empty text return unchanged without allocating.
    int32_t wide = 0;
    for (int32_t i = 0; i < text.length; ++i) wide += uint8_t(text.text[i]) >= 0x80;
    if (wide == 0) return true;
    VqString out;
    if (!out.Allocate(text.length + wide)) return false;
    int32_t k = 0;
    for (int32_t i = 0; i < text.length; ++i) {
        const uint8_t b = uint8_t(text.text[i]);
        if (b < 0x80) {
            out.text[k++] = char(b);
        } else {
            // The shift binds tighter than the OR. 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
            // 0xA9.
            out.text[k++] = char(0xC0 | b >> 6);
            out.text[k++] = char(0x80 | (b & 0x3F));
        }
    }
    out.text[k] = 0;
    return text.Assign(out);
}

bool ReadEditFields(VqSwfReader& r, uint32_t end, VqEditText& edit) {
    r.ReadRect(edit.bounds);
    // The first byte is the high one: 0x81 then 0x00 gives 0x8100, which is kEditHasText with
    // kEditHasFont. ReadU16 would swap them, as SWF integers are little-endian.
    edit.flags = uint16_t(r.ReadU8() << 8);
    edit.flags |= r.ReadU8();
    if (edit.Has(kEditHasFont)) edit.fontId = r.ReadU16();
    if (edit.Has(kEditHasFontClass) && !VqReadTagString(r, end, edit.fontClass)) return false;
    // One height serves both ways of naming a font and is read once even if both flags are set.
    if (edit.Has(kEditHasFont) || edit.Has(kEditHasFontClass)) edit.fontHeight = r.ReadU16();
    if (edit.Has(kEditHasTextColor)) r.ReadColor(edit.color, true);
    if (edit.Has(kEditHasMaxLength)) edit.maxLength = r.ReadU16();
    if (edit.Has(kEditHasLayout)) {
        edit.align = r.ReadU8();
        edit.leftMargin = r.ReadU16();
        edit.rightMargin = r.ReadU16();
        edit.indent = r.ReadU16();
        edit.leading = int16_t(r.ReadU16());
    }
    if (!Inside(r, end) || !VqReadTagString(r, end, edit.variableName)) return false;
    if (edit.Has(kEditHasText) && !VqReadTagString(r, end, edit.initialText)) return false;
    // Conversion runs only once the fields are known to lie inside the tag; its failure fails the
    // whole definition.
    return Inside(r, end) && (r.Version() >= 6 || WidenLatin1(edit.initialText));
}

}  // namespace

bool VqTagDefineEditText(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    if (c.tag.length < 2) return false;
    auto* edit = new (std::nothrow) VqEditText(r.ReadU16());
    if (!edit) return false;
    if (!ReadEditFields(r, c.tag.End(), *edit) || !VqTagHandlers::Dictionary(c).AddChar(edit)) {
        delete edit;
        return false;
    }
    return true;
}

bool VqTagCsmTextSettings(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    // Two bytes of id, one of bit fields, two 4-byte values and a final byte that is not read make
    // 12.
    if (c.tag.length < 12) return false;
    // The text must already be in the dictionary, so this tag has to follow the definition it
    // modifies.
    VqChar* target = VqTagHandlers::Dictionary(c).GetChar(r.ReadU16());
    VqCsmSettings csm;
    csm.set = true;
    csm.useFlashType = uint8_t(r.ReadUB(2));
    csm.gridFit = uint8_t(r.ReadUB(3));
    // Discards the remaining 3 bits, completing the byte begun by the 2-bit and 3-bit fields.
    r.ReadUB(3);
    const uint32_t thickness = r.ReadU32(), sharpness = r.ReadU32();
    // Copies the bits as they are; a cast would convert the integer's value instead.
    std::memcpy(&csm.thickness, &thickness, 4);
    std::memcpy(&csm.sharpness, &sharpness, 4);
    if (!target) return false;
    // The kind is tested before each cast, because only these two classes have a csm member here.
    // A later tag for the same text replaces the settings whole.
    if (target->kind == kCharText) static_cast<VqText*>(target)->csm = csm;
    else if (target->kind == kCharEditText) static_cast<VqEditText*>(target)->csm = csm;
    else return false;
    return true;
}
