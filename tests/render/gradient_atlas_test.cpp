// The gradient atlas's cells: each size in its own shelves, squares where
// their texels' coordinates share their powers of two, cells never
// overlapping, freed cells and emptied shelves used again.
#include <gtest/gtest.h>

#include <vector>

#include "render/gl/gl_gradient_atlas.h"

namespace {

// capacity is how many cells of the size a fresh atlas grants before Reserve fails. Both square
// sizes fill the same area: 64 * 64 * 64 and 16 * 128 * 128 are each 262144 texels.
struct Size {
    int32_t width, height, capacity;
};
constexpr Size kSizes[] = {{256, 1, 2048}, {64, 64, 64}, {128, 128, 16}};

// Edges are half-open, so cells that merely touch do not overlap: with 64-wide cells at x 0 and x
// 64, 64 < 0 + 64 is false.
bool Overlap(const VqAtlasCell& a, const VqAtlasCell& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(GradientAtlas, EachSizeFillsItsHalfWithoutOverlapAndThenRefuses) {
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.width);
        // A new atlas for each size, so that no cell of the size before eats into the capacity
        // measured here.
        VqGradientAtlas atlas;
        std::vector<VqAtlasCell> cells;
        uint32_t id = 0;
        while (atlas.Reserve(size.width, size.height, id)) {
            ASSERT_TRUE(VqGradientAtlas::IsCell(id));
            const VqAtlasCell c = atlas.Cell(id);
            EXPECT_EQ(c.width, size.width);
            EXPECT_EQ(c.height, size.height);
            // Ramps all start at x 0, so 2048 of them without overlap need 2048 different rows in
            // the upper half; squares stay in the lower right quarter.
            if (size.height == 1) {
                EXPECT_EQ(c.code, 1);
                EXPECT_EQ(c.x, 0);
                EXPECT_LT(c.y, VqGradientAtlas::kHeight / 2);
            } else {
                EXPECT_EQ(c.code, size.width == 64 ? 2 : 3);
                EXPECT_GE(c.x, VqGradientAtlas::kWidth / 2);
                EXPECT_GE(c.y, VqGradientAtlas::kHeight / 2);
            }
            EXPECT_LE(c.x + c.width, VqGradientAtlas::kWidth);
            EXPECT_LE(c.y + c.height, VqGradientAtlas::kHeight);
            for (const VqAtlasCell& other : cells) ASSERT_FALSE(Overlap(c, other));
            cells.push_back(c);
            // Checked inside the loop: an atlas that never refused would end the test here instead
            // of looping for ever.
            ASSERT_LE(int32_t(cells.size()), size.capacity);
        }
        EXPECT_EQ(int32_t(cells.size()), size.capacity);
        EXPECT_EQ(atlas.CellCount(), size.capacity);
    }
    VqGradientAtlas atlas;
    uint32_t id = 0;
    EXPECT_FALSE(atlas.Reserve(32, 32, id)) << "no cell of that size";
    EXPECT_FALSE(atlas.Reserve(256, 2, id));
}

TEST(GradientAtlas, FreedCellsAndEmptiedShelvesAreUsedAgain) {
    VqGradientAtlas atlas;
    std::vector<uint32_t> small;
    uint32_t id = 0;
    while (atlas.Reserve(64, 64, id)) small.push_back(id);
    EXPECT_FALSE(atlas.Reserve(128, 128, id)) << "every square shelf holds squares of 64";
    const VqAtlasCell freed = atlas.Cell(small[5]);
    atlas.Free(small[5]);
    atlas.Free(small[5]);  // twice: no effect
    // The atlas was full, so the one hole is the only place the new square can go.
    ASSERT_TRUE(atlas.Reserve(64, 64, id));
    EXPECT_EQ(atlas.Cell(id).x, freed.x);
    EXPECT_EQ(atlas.Cell(id).y, freed.y);
    // Empty one shelf (four squares of 64) and a square of 128 takes it.
    small[5] = id;
    const int32_t shelfTop = atlas.Cell(small[0]).y;
    for (int i = 0; i < 4; ++i) atlas.Free(small[i]);
    // 64 cells after the refill, less four. Had the second Free of the same id counted, this would
    // be 59.
    EXPECT_EQ(atlas.CellCount(), 60);
    ASSERT_TRUE(atlas.Reserve(128, 128, id));
    EXPECT_EQ(atlas.Cell(id).y, shelfTop);
    // Only one shelf was emptied, and the first square of 128 used it up.
    EXPECT_FALSE(atlas.Reserve(128, 128, id));
    atlas.Free(0x12345);  // not a cell: ignored
    EXPECT_EQ(atlas.CellCount(), 61);
}

}  // namespace
