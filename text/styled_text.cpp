/*
 * Decodes UTF-8 into character codes and stores each beside the index of its format. AddUtf8 steps
 * through the bytes with VqNextUtf8 and hands each code to Add. Add opens a new format entry where
 * the format differs from the last one, so a run of equal text shares one entry.
 */
#include "text/styled_text.h"

bool VqTextFormat::operator==(const VqTextFormat& o) const {
    return face == o.face && height == o.height && color.red == o.color.red &&
           color.green == o.color.green && color.blue == o.color.blue && color.alpha == o.color.alpha &&
           bold == o.bold && italic == o.italic && underline == o.underline && bullet == o.bullet &&
           align == o.align && leftMargin == o.leftMargin && rightMargin == o.rightMargin &&
           indent == o.indent && blockIndent == o.blockIndent && leading == o.leading &&
           letterSpacing == o.letterSpacing && link == o.link;
}

bool VqStyledText::Add(uint32_t code, const VqTextFormat& format) {
    int32_t f = formats.Count() - 1;
    // Compares with the last entry alone, so a format that comes back after another gets a second
    // entry.
    if (f < 0 || !(formats[f] == format)) {
        if (!formats.Add(format)) return false;
        f = formats.Count() - 1;
    }
    return codes.Add(code) && formatOf.Add(f);
}

uint32_t VqNextUtf8(const char* text, int32_t length, int32_t& i) {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    const uint32_t b = s[i++];
    if (b < 0x80) return b;
    int32_t more = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte: 0xC3 0xA9 starts as 3 and becomes 3 << 6 | 0x29 =
    // 0xE9.
    uint32_t code = b & (0x3F >> more);
    for (int32_t k = 0; k < more; ++k) {
        // The byte that breaks a sequence is not consumed; the next call starts at it.
        if (i >= length || (s[i] & 0xC0) != 0x80) return 0xFFFD;
        code = code << 6 | (s[i++] & 0x3F);
    }
    return code <= 0x10FFFF ? code : 0xFFFD;
}

bool VqStyledText::AddUtf8(const char* text, int32_t length, const VqTextFormat& format) {
    for (int32_t i = 0; i < length;) {
        uint32_t code = VqNextUtf8(text, length, i);
        // "\r\n" and "\r" end a paragraph as "\n" does.
        if (code == '\r') {
            if (i < length && text[i] == '\n') ++i;
            code = '\n';
        }
        if (!Add(code, format)) return false;
    }
    return true;
}

void VqStyledText::Clear() {
    codes.Allocate(0);
    formatOf.Allocate(0);
    formats.Allocate(0);
}
