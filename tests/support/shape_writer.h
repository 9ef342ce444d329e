// Writes shapes for fixtures: fill and line styles (solid, gradient, bitmap,
// or a bare type byte), style changes, straight and curved edges, and new
// style arrays, serialised as DefineShape bodies or as bare SHAPE records.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/swf_writer.h"

struct SwfFill {
    uint8_t type = 0x00;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    struct Stop {
        uint8_t ratio;
        uint8_t r, g, b, a;
    };
    std::vector<Stop> stops;  // gradients
    uint8_t gradientModes = 0;  // spread and interpolation bits above the count (SWF 8)
    uint16_t bitmapId = 0;    // bitmaps
    int32_t tx = 0, ty = 0;   // gradient or bitmap matrix translation
    // Its scale and rotate terms, 16.16; written only when they are not the identity's.
    int32_t sx = 65536, sy = 65536, r0 = 0, r1 = 0;
    int16_t focal = 0;  // type 0x13: the focal point, 8.8

    static SwfFill Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    static SwfFill Gradient(uint8_t type, std::vector<Stop> stops, int32_t tx = 0, int32_t ty = 0);
    static SwfFill Bitmap(uint8_t type, uint16_t id, int32_t tx = 0, int32_t ty = 0);
    static SwfFill BareType(uint8_t type);  // only the type byte is written
};

struct SwfLine {
    SwfLine() = default;
    SwfLine(uint16_t w, uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0, uint8_t alpha = 255)
        : width(w), r(red), g(green), b(blue), a(alpha) {}
    uint16_t width = 20;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    // LINESTYLE2 (DefineShape4): caps 0 round, 1 none, 2 square; joins 0
    // round, 1 bevel, 2 miter (with its limit, 8.8); a fill instead of the
    // colour when hasFill.
    uint8_t startCap = 0, endCap = 0, join = 0;
    uint16_t miterLimit = 3 << 8;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    bool hasFill = false;
    std::vector<SwfFill> fill;  // one style when hasFill
};

// -1 leaves a style unchanged.
struct SwfStyleChange {
    bool move = false;
    int32_t x = 0, y = 0;
    int fill0 = -1, fill1 = -1, line = -1;
};

class SwfShape {
public:
    std::vector<SwfFill> fills;  // the initial arrays
    std::vector<SwfLine> lines;

    SwfShape& Change(const SwfStyleChange& change);
    SwfShape& MoveTo(int32_t x, int32_t y) { return Change({true, x, y}); }
    SwfShape& Styles(int fill0, int fill1, int line = -1) { return Change({false, 0, 0, fill0, fill1, line}); }
    SwfShape& Line(int32_t dx, int32_t dy);
    SwfShape& Curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);
    // A new-styles record; the records after it index the new arrays.
    SwfShape& NewStyles(std::vector<SwfFill> newFills, std::vector<SwfLine> newLines);
    // A closed polygon from absolute points: a move to the first with the
    // given styles, then straight edges through the rest and back.
    SwfShape& Polygon(const std::vector<std::pair<int32_t, int32_t>>& points, int fill0, int fill1,
                      int line = 0);

    // SHAPEWITHSTYLE for DefineShape (1), DefineShape2 (2), DefineShape3 (3)
    // or DefineShape4 (4).
    Bytes WithStyles(int shapeVersion) const;
    // SHAPE: the bit-count byte and the records (glyphs, morph edges).
    Bytes Records(int fillBits, int lineBits) const;

private:
    struct Record {
        enum Kind { kChange, kStraight, kCurve } kind;
        SwfStyleChange change;
        int32_t dx, dy, cdx, cdy;
        int newStyles;  // index into newStyles_, or -1
    };
    struct StyleSet {
        std::vector<SwfFill> fills;
        std::vector<SwfLine> lines;
    };
    void WriteStyles(SwfBits& s, const StyleSet& set, int version) const;
    void WriteRecords(SwfBits& s, int fillBits, int lineBits, int version) const;

    std::vector<Record> records_;
    std::vector<StyleSet> newStyles_;
};

// A circle of eight quadratic curves of radius r around the origin, from
// (r, 0), filled on its fill-1 side with fill.
void AddCirclePath(SwfShape& shape, int32_t r, int fill);

// DefineShape, DefineShape2, DefineShape3 or DefineShape4 by shape version
// 1 to 4 (DefineShape4's edge bounds are its bounds, its flags 0).
void AddDefineShape(SwfTags& tags, uint16_t id, int shapeVersion, int32_t xMin, int32_t xMax,
                    int32_t yMin, int32_t yMax, const SwfShape& shape);
