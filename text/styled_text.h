// Text with formats, as a field holds it once its plain or HTML text is
// read: one character code per character, each with the index of its
// format. Paragraphs end at '\n'; a paragraph's layout (alignment, margins,
// indent, leading, bullet) is that of the format of its first character.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "swf/types.h"

class VqFace;

struct VqTextFormat {
    const VqFace* face = nullptr;  // null: the field draws no glyphs for it
    uint16_t height = 240;         // twips
    VqColor color{0, 0, 0, 255};
    uint8_t bold = 0, italic = 0, underline = 0, bullet = 0;
    uint8_t align = 0;             // VqTextAlign
    int32_t leftMargin = 0, rightMargin = 0, indent = 0, blockIndent = 0;  // twips
    int32_t leading = 0;                                                    // twips
    int32_t letterSpacing = 0;                                              // twips after each character
    int32_t link = -1;  // index of the link's target among the text's links, -1 for none

    bool operator==(const VqTextFormat& o) const;
};

class VqStyledText {
public:
    // Appends a character in format, reusing the last format when equal.
    bool Add(uint32_t code, const VqTextFormat& format);
    // Appends UTF-8 text (malformed bytes become U+FFFD).
    bool AddUtf8(const char* text, int32_t length, const VqTextFormat& format);
    void Clear();
    int32_t Count() const { return codes.Count(); }
    const VqTextFormat& FormatAt(int32_t i) const { return formats[formatOf[i]]; }
    // The last character, or 0 when there is none.
    uint32_t Last() const { return codes.Count() ? codes[codes.Count() - 1] : 0; }

    VqTArray<uint32_t> codes;
    VqTArray<int32_t> formatOf;
    VqTArray<VqTextFormat> formats;
};

// Decodes one UTF-8 character at text[i] (i < length), moving i past it.
uint32_t VqNextUtf8(const char* text, int32_t length, int32_t& i);
