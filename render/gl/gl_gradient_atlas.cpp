/*
 * Hands out fixed-size cells of an atlas and turns their ids back into texel rectangles. Each
 * shelf holds cells of one size while in use, tracked by a bit per slot and a count that Reserve
 * and Free keep in step. A rectangle is worked out from the shelf's current kind, not stored, so
 * an id resolves correctly only between its Reserve and its Free.
 */
#include "render/gl/gl_gradient_atlas.h"

VqGradientAtlas::Kind VqGradientAtlas::KindOf(int32_t width, int32_t height) {
    if (width == 256 && height == 1) return kRamp;
    if (width == 64 && height == 64) return kSquare64;
    if (width == 128 && height == 128) return kSquare128;
    return kFree;
}

int32_t VqGradientAtlas::CellWidth(Kind kind) {
    return kind == kRamp ? 256 : kind == kSquare64 ? 64 : 128;
}

int32_t VqGradientAtlas::CellHeight(Kind kind) {
    return kind == kRamp ? 1 : kind == kSquare64 ? 64 : 128;
}

// Squares take the right half only.
int32_t VqGradientAtlas::SlotsOf(Kind kind) {
    const int32_t width = kind == kRamp ? kWidth : kWidth / 2;
    return (width / CellWidth(kind)) * (kShelfRows / CellHeight(kind));
}

bool VqGradientAtlas::Reserve(int32_t width, int32_t height, uint32_t& id) {
    const Kind kind = KindOf(width, height);
    if (kind == kFree) return false;
    // A shelf already of this size first, else an empty one.
    for (int pass = 0; pass < 2; ++pass) {
        // Ramps search the first half of the shelves and squares the second, so neither can crowd
        // out the other.
        const int32_t first = kind == kRamp ? 0 : kShelves / 2;
        for (int32_t s = first; s < first + kShelves / 2; ++s) {
            Shelf& shelf = shelves_[s];
            if (pass == 0 ? shelf.kind != kind || shelf.used == SlotsOf(kind) : shelf.kind != kFree) continue;
            for (int32_t slot = 0; slot < SlotsOf(kind); ++slot) {
                uint64_t& word = shelf.taken[slot / 64];
                const uint64_t bit = uint64_t(1) << (slot % 64);
                if (word & bit) continue;
                word |= bit;
                shelf.kind = kind;
                ++shelf.used;
                // Shelf 2, slot 5 gives 0x205 plus the cell bit; Free and Rect split it the same
                // way, so slots must stay below 256.
                id = kCellBit | uint32_t(s) << 8 | uint32_t(slot);
                return true;
            }
        }
    }
    return false;
}

void VqGradientAtlas::Free(uint32_t id) {
    const uint32_t s = (id & ~kCellBit) >> 8, slot = id & 255;
    if (!IsCell(id) || s >= uint32_t(kShelves)) return;
    Shelf& shelf = shelves_[s];
    if (shelf.kind == kFree || slot >= uint32_t(SlotsOf(shelf.kind))) return;
    uint64_t& word = shelf.taken[slot / 64];
    const uint64_t bit = uint64_t(1) << (slot % 64);
    // A slot freed twice would otherwise be counted down twice.
    if (!(word & bit)) return;
    word &= ~bit;
    // An emptied shelf loses its kind, so the other square size can claim it.
    if (--shelf.used == 0) shelf.kind = kFree;
}

void VqGradientAtlas::Rect(uint32_t id, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
    const int32_t s = int32_t((id & ~kCellBit) >> 8), slot = int32_t(id & 255);
    const Kind kind = shelves_[s].kind;
    width = CellWidth(kind);
    height = CellHeight(kind);
    const int32_t left = kind == kRamp ? 0 : kWidth / 2;
    // With four 64-texel squares across, slot 5 is column 1 of row 1: x is left + 64, y is 64 past
    // the shelf's first row.
    const int32_t across = (kWidth - left) / width;
    x = left + slot % across * width;
    y = s * kShelfRows + slot / across * height;
}

VqAtlasCell VqGradientAtlas::Cell(uint32_t id) const {
    VqAtlasCell cell;
    Rect(id, cell.x, cell.y, cell.width, cell.height);
    cell.code = shelves_[(id & ~kCellBit) >> 8].kind;
    return cell;
}

int32_t VqGradientAtlas::CellCount() const {
    int32_t count = 0;
    for (const Shelf& shelf : shelves_) count += shelf.used;
    return count;
}
