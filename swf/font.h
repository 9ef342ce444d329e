// Fonts: DefineFont and DefineFont2 glyph outlines, with the name, flags and
// character codes that DefineFontInfo, DefineFontInfo2 or DefineFont2 give.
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

// Each glyph is a shape of id 0 with one opaque black fill and no lines, in
// the 1024-unit em square.
class VqFont : public VqChar {
public:
    explicit VqFont(uint16_t id) : VqChar(kCharFont, id) {}
    ~VqFont() override;

    // n glyph slots, all empty; false when memory runs out.
    bool SetGlyphCount(int32_t n);
    // Takes the info, deleting an older one.
    void SetInfo(VqFontInfo* newInfo);
    // The glyph at a text's glyph index, or null.
    const VqShape* Glyph(uint32_t index) const {
        return index < uint32_t(glyphs.Count()) ? glyphs[int32_t(index)] : nullptr;
    }

    VqFontInfo* info = nullptr;    // owned; null until a tag supplies it
    VqTArray<VqShape*> glyphs;     // owned
};
