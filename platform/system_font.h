// System fonts: the font file that best matches a family and style, found
// through fontconfig and read through FreeType, giving glyph outlines as
// moves, lines and quadratic curves in font units (y up). The text layer
// turns them into shapes; nothing here knows of shapes.
#pragma once
#include <cstdint>

class VqOutlineSink {
public:
    virtual ~VqOutlineSink() = default;
    virtual void MoveTo(float x, float y) = 0;
    virtual void LineTo(float x, float y) = 0;
    virtual void QuadTo(float cx, float cy, float x, float y) = 0;
};

class VqSystemFont {
public:
    virtual ~VqSystemFont() = default;
    virtual int32_t UnitsPerEm() const = 0;
    virtual int32_t Ascent() const = 0;   // font units, positive
    virtual int32_t Descent() const = 0;  // font units, positive
    // The outline and advance of the glyph of code; false when the font has
    // no glyph for it or its outline cannot be read. Cubic curves come as
    // two quadratic curves each.
    virtual bool Outline(uint32_t code, VqOutlineSink& sink, int32_t& advance) = 0;
    virtual bool HasGlyph(uint32_t code) const = 0;
    // The file's path, to tell fonts apart.
    virtual const char* Path() const = 0;
};

// The installed font fontconfig matches to family ("sans-serif", "serif",
// "monospace" or a family name; an unknown name gets fontconfig's default
// for it), weight and slant; with language set ("zh-cn"), one that covers
// that language. Null when no font can be opened or memory runs out.
VqSystemFont* VqOpenSystemFont(const char* family, bool bold, bool italic, const char* language = nullptr);
