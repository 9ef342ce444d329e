// VqGradientAtlas: every gradient's texture as one cell of a single large
// texture, so that fills of different gradients (and solid fills beside
// them) can be drawn with one texture bound, in one draw. Cells come in
// three sizes, those the gradient images have: linear ramps of 256 by 1 and
// radial squares of 64 and of 128. The atlas is as wide as a ramp, so that
// ramps clamp at its sides as a texture of their own does. It is cut into
// shelves of 128 rows, each given to one cell size while it holds any cell:
// ramps in the upper half, squares in the right half of the lower half.
// There every texel's coordinates lie between the same two powers of two
// (128..256 across, 2048..4096 down), so a coordinate within a cell rounds
// alike whichever cell it is in: a picture does not depend on where its
// gradients happened to be put.
#pragma once
#include <cstdint>

// Where a cell lies, in texels of the atlas, and its size: code 1 for a
// ramp, 2 for a square of 64, 3 for one of 128.
struct VqAtlasCell {
    int32_t x = 0, y = 0, width = 0, height = 0, code = 0;
};

class VqGradientAtlas {
public:
    static constexpr int32_t kWidth = 256, kHeight = 4096;
    static constexpr int32_t kShelfRows = 128;
    static constexpr int32_t kShelves = kHeight / kShelfRows;
    // Cell ids carry this bit, so that they never meet a GL texture name
    // (names are counted up from 1) where both are kept.
    static constexpr uint32_t kCellBit = 0x40000000u;

    // Finds room for a cell of an image this size; false when the atlas is
    // full or the size is none of the three. The id goes back to Free.
    bool Reserve(int32_t width, int32_t height, uint32_t& id);
    void Free(uint32_t id);
    // The cell that id names (an id Reserve gave).
    VqAtlasCell Cell(uint32_t id) const;
    // The pixel rectangle of a cell, for the upload.
    void Rect(uint32_t id, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    static bool IsCell(uint32_t name) { return (name & kCellBit) != 0; }
    int32_t CellCount() const;

private:
    enum Kind : uint8_t { kFree = 0, kRamp, kSquare64, kSquare128 };
    struct Shelf {
        Kind kind = kFree;
        int32_t used = 0;
        uint64_t taken[2] = {};  // one bit per cell, up to 128
    };
    static Kind KindOf(int32_t width, int32_t height);
    static int32_t SlotsOf(Kind kind);
    static int32_t CellWidth(Kind kind);
    static int32_t CellHeight(Kind kind);
    Shelf shelves_[kShelves];
};
