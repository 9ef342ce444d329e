// Sorting by 32-bit keys in a few linear passes, for the sweeps over the
// segments and pieces of large shapes, where comparison sorts of half a
// million items cost tens of milliseconds.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>

// Orders items by key(item), an unsigned 32-bit number, keeping the order
// of items with equal keys: one counting pass per byte of the key, skipping
// bytes that every key shares. Scratch holds count items.
template <typename T, typename Key>
void VqRadixSort(T* items, T* scratch, int32_t count, Key key) {
    if (count < 2) return;
    uint32_t counts[4][256] = {};
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t k = key(items[i]);
        for (int b = 0; b < 4; ++b) ++counts[b][k >> (8 * b) & 0xFF];
    }
    T* from = items;
    T* to = scratch;
    for (int b = 0; b < 4; ++b) {
        uint32_t* bucket = counts[b];
        if (std::any_of(bucket, bucket + 256, [count](uint32_t n) { return n == uint32_t(count); })) continue;
        uint32_t start = 0;
        for (int v = 0; v < 256; ++v) start += std::exchange(bucket[v], start);
        for (int32_t i = 0; i < count; ++i) to[bucket[key(from[i]) >> (8 * b) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::copy(from, from + count, items);
}

// Orders 64-bit words by their upper halves, as VqRadixSort does.
inline void VqRadixSortByHigh(uint64_t* words, uint64_t* scratch, int32_t count) {
    VqRadixSort(words, scratch, count, [](uint64_t w) { return uint32_t(w >> 32); });
}

// The upper half that orders signed 32-bit keys as unsigned ones.
inline uint64_t VqRadixKey(int32_t key, int32_t low) {
    return uint64_t(uint32_t(key) ^ 0x80000000u) << 32 | uint32_t(low);
}
