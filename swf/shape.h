// Shapes and their styles: what DefineShape, DefineShape2 and DefineShape3
// hold once read, and the shape-record reader that fonts and morph shapes
// share.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/refcount.h"
#include "graphics/shape_edges.h"
#include "swf/character.h"
#include "swf/types.h"

class VqSwfReader;

enum VqFillType : uint8_t {
    kFillSolid = 0x00,
    kFillLinearGradient = 0x10,
    kFillRadialGradient = 0x12,
    kFillRepeatingBitmap = 0x40,
    kFillClippedBitmap = 0x41,
    // The same without smoothing: each screen pixel takes the nearest texel.
    kFillRepeatingBitmapNearest = 0x42,
    kFillClippedBitmapNearest = 0x43,
};

constexpr bool VqIsBitmapFill(uint8_t type) { return type >= kFillRepeatingBitmap && type <= kFillClippedBitmapNearest; }
constexpr bool VqIsGradientFill(uint8_t type) { return type == kFillLinearGradient || type == kFillRadialGradient; }
constexpr bool VqIsTexturedFill(uint8_t type) { return VqIsBitmapFill(type) || VqIsGradientFill(type); }

constexpr int kMaxGradientStops = 15;

enum VqGradientSpread : uint8_t { kSpreadPad = 0, kSpreadReflect = 1, kSpreadRepeat = 2 };
// A focal radial gradient is read as a radial one with its focal point.
constexpr uint8_t kFillFocalRadialGradient = 0x13;

// The spread and interpolation modes of an SWF 8 count byte into the
// gradient (earlier versions pad and mix in sRGB); reserved values are
// taken as the defaults.
inline void VqSetGradientModes(struct VqGradient& g, uint8_t byte, uint8_t swfVersion);

// The records a gradient's count byte announces and the slots they fill.
// Before SWF 8 the whole byte counts and eight slots are kept, later records
// overwriting the eighth; from SWF 8 on the byte's top four bits hold the
// spread and interpolation modes and its low four the count, up to 15.
struct VqGradientCount {
    int records;    // records to read
    int places;     // slots they go to
    uint8_t stored; // stops kept: min(records, slots)
};
inline VqGradientCount VqGradientCountOf(uint8_t byte, uint8_t swfVersion) {
    VqGradientCount n;
    n.records = swfVersion >= 8 ? (byte & 0x0F) : byte;
    n.places = swfVersion >= 8 ? kMaxGradientStops : 8;
    n.stored = uint8_t(n.records < n.places ? n.records : n.places);
    return n;
}

struct VqGradient {
    uint8_t count = 0;  // stored stops, at most kMaxGradientStops
    VqColor colors[kMaxGradientStops];
    uint8_t ratios[kMaxGradientStops] = {};
    uint8_t opaque = 1;  // every record of the gradient had alpha 255
    // SWF 8's modes from the top bits of the count byte, and the focal
    // point of a focal radial gradient (fill type 0x13, kept as a radial
    // one): -1 to 1 along the radius, 0 the centre.
    uint8_t spread = kSpreadPad;
    uint8_t linearRgb = 0;  // interpolated in linear light
    float focal = 0;
    // The prepared gradient texture, one reference held; filled in when the
    // shape enters the dictionary.
    VqRefCounted* texture = nullptr;
};

struct VqFillStyle {
    uint8_t type = kFillSolid;
    VqColor color;
    VqGradient gradient;
    uint16_t bitmapId = 0;
    VqMatrix matrix;  // gradient or bitmap matrix
    // A bitmap fill drawn smoothed at high quality: types 0x40 and 0x41 in
    // SWF 8 and later. Earlier movies show those types with the nearest
    // texel, as 0x42 and 0x43 are shown at every quality.
    uint8_t smoothed = 0;
};

constexpr bool VqIsSmoothedBitmapFill(uint8_t type, uint8_t swfVersion) {
    return swfVersion >= 8 && (type == kFillRepeatingBitmap || type == kFillClippedBitmap);
}
constexpr bool VqIsRepeatingBitmapFill(uint8_t type) {
    return type == kFillRepeatingBitmap || type == kFillRepeatingBitmapNearest;
}

inline void VqSetGradientModes(VqGradient& g, uint8_t byte, uint8_t swfVersion) {
    const uint8_t spread = byte >> 6, interpolation = (byte >> 4) & 3;
    g.spread = swfVersion >= 8 && spread <= kSpreadRepeat ? spread : uint8_t(kSpreadPad);
    g.linearRgb = swfVersion >= 8 && interpolation == 1;
}

// Copies every field, taking a reference to the source's texture and
// releasing the one the destination held.
void VqCopyFillStyle(VqFillStyle& destination, const VqFillStyle& source);

enum VqLineCap : uint8_t { kCapRound = 0, kCapNone = 1, kCapSquare = 2 };
enum VqLineJoin : uint8_t { kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2 };

// A line style; the fields after the colour are those of DefineShape4's
// LINESTYLE2 (earlier shapes have round caps and joins and scale both ways).
struct VqLineStyle {
    int32_t width = 0;  // twips; 0 is a hairline, one pixel wide whatever the scale
    VqColor color;
    uint8_t startCap = kCapRound;
    uint8_t endCap = kCapRound;
    uint8_t join = kJoinRound;
    uint8_t noHScale = 0;      // the width ignores the horizontal scale
    uint8_t noVScale = 0;      // and the vertical
    uint8_t pixelHinting = 0;  // read, not applied
    uint8_t noClose = 0;       // a path ending where it began is not joined there
    float miterLimit = 3;      // for miter joins, in widths (8.8 in the file)
    // A stroke painted by a fill style (gradient or bitmap): held by the
    // array's fills, null for a plain colour.
    VqFillStyle* fill = nullptr;
};

class VqFillStyleArray {
public:
    VqFillStyleArray() = default;
    VqFillStyleArray(const VqFillStyleArray&) = delete;
    VqFillStyleArray& operator=(const VqFillStyleArray&) = delete;
    ~VqFillStyleArray();

    bool Allocate(int32_t n);  // n default styles
    // The style of a 1-based SWF index; null for 0 or out of range.
    VqFillStyle* At(uint32_t index) const {
        return index >= 1 && index <= uint32_t(count) ? &styles[index - 1] : nullptr;
    }

    int32_t count = 0;
    VqFillStyle* styles = nullptr;
};

class VqLineStyleArray {
public:
    VqLineStyleArray() = default;
    VqLineStyleArray(const VqLineStyleArray&) = delete;
    VqLineStyleArray& operator=(const VqLineStyleArray&) = delete;
    ~VqLineStyleArray();

    bool Allocate(int32_t n);
    VqLineStyle* At(uint32_t index) const {
        return index >= 1 && index <= uint32_t(count) ? &styles[index - 1] : nullptr;
    }

    int32_t count = 0;
    VqLineStyle* styles = nullptr;
    // The fills of strokes that are painted by one, one slot per style
    // (allocated only when a style has a fill).
    VqFillStyleArray fills;
};

class VqShape : public VqChar {
public:
    explicit VqShape(uint16_t id) : VqChar(kCharShape, id) {}
    ~VqShape() override;

    // Links the parsed edges, in file order, into the live list.
    void LinkEdges() { VqLinkEdges(live, edges.Data(), edges.Count()); }
    bool PrepareEdges() { return VqPrepareEdges(live); }
    bool FixFillSides() { return VqFixFillSides(live); }

    VqShapeEdge* EdgeHead() const { return live.head; }
    int32_t EdgeCount() const { return live.count; }

    VqRect bounds;                // twips, as the RECT of the tag
    VqRect edgeBounds;            // of the edges without their strokes (DefineShape4; else the bounds)
    uint8_t fillWindingRule = 0;  // DefineShape4's flags: read, the fills keep the even-odd rule
    uint8_t nonScalingStrokes = 0;
    uint8_t scalingStrokes = 0;
    VqTArray<VqShapeEdge> edges;  // every edge record, in file order
    VqEdgeList live;              // the live list, with the edges normalisation adds
    VqTArray<VqFillStyleArray*> fillStyles;  // the initial array, then one per new-styles record
    VqTArray<VqLineStyleArray*> lineStyles;
};

struct VqShapeBodyOptions {
    bool readStyles;      // read a FILLSTYLEARRAY and LINESTYLEARRAY first
    bool extendedCounts;  // style counts of 0xFF are followed by a 16-bit count
    bool withAlpha;       // colours are RGBA
    bool normalize;       // run PrepareEdges on the result
    bool fixFillSides;    // and then FixFillSides
    bool lineStyles2 = false;  // line styles are LINESTYLE2 (DefineShape4)
};

// Reads style arrays (when asked) and shape records up to the end record or
// the position end, whichever comes first. Without styles to read, the
// shape's first arrays are used, or, when it has none, a single opaque
// black fill and no lines.
bool VqReadShapeBody(VqSwfReader& reader, uint32_t end, VqShape& shape,
                     const VqShapeBodyOptions& options);

// A font glyph: no styles, one black fill, normalised; fill sides fixed
// when the movie's paths are PostScript.
bool VqReadGlyphShape(VqSwfReader& reader, uint32_t end, VqShape& glyph);

// A morph shape's start or end edges: the styles are already in the shape,
// counts extended, colours with alpha, no normalisation.
bool VqReadMorphEdges(VqSwfReader& reader, uint32_t end, VqShape& shape);

// A FILLSTYLEARRAY and a LINESTYLEARRAY; false when the array does not fit
// before the position end or cannot be allocated.
bool VqReadFillStyles(VqSwfReader& reader, uint32_t end, VqFillStyleArray& array,
                      bool extendedCounts, bool withAlpha);
bool VqReadLineStyles(VqSwfReader& reader, uint32_t end, VqLineStyleArray& array,
                      bool extendedCounts, bool withAlpha, bool lineStyles2 = false);
// One FILLSTYLE record (gradients of SWF 8 and later with up to 15 stops).
void VqReadFillStyle(VqSwfReader& reader, VqFillStyle& style, bool withAlpha);
// The LINESTYLE2 fields between the width and the colour or fill: caps,
// join, flags and the miter limit. Returns whether a fill style follows.
bool VqReadLineStyle2Flags(VqSwfReader& reader, VqLineStyle& style);
