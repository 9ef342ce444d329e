// VqFace: one font as text layout sees it: a glyph outline and an advance
// for a character code, line metrics and kerning, all in the units of the
// font's em square. Embedded fonts (VqFont) stand behind VqEmbeddedFace.
#pragma once
#include <cstdint>

class VqShape;
class VqFont;

struct VqFaceGlyph {
    const VqShape* shape = nullptr;  // null for a glyph that draws nothing
    int32_t advance = 0;             // em units
};

class VqFace {
public:
    virtual ~VqFace() = default;
    // False when the face has no glyph for code.
    virtual bool Glyph(uint32_t code, VqFaceGlyph& out) const = 0;
    virtual int32_t EmSquare() const = 0;
    virtual int32_t Ascent() const = 0;
    virtual int32_t Descent() const = 0;
    virtual int32_t Kerning(uint32_t, uint32_t) const { return 0; }
};

class VqEmbeddedFace : public VqFace {
public:
    explicit VqEmbeddedFace(const VqFont* font) : font_(font) {}
    bool Glyph(uint32_t code, VqFaceGlyph& out) const override;
    int32_t EmSquare() const override;
    int32_t Ascent() const override;
    int32_t Descent() const override;
    int32_t Kerning(uint32_t code1, uint32_t code2) const override;
    const VqFont* Font() const { return font_; }

private:
    const VqFont* font_;
};
