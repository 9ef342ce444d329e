/*
 * Sorts 64-bit words by their upper halves, one stable counting pass per key byte from the lowest
 * up, the two buffers swapping roles after each pass.
 */
#include "graphics/radix_sort.h"

#include <algorithm>
#include <cstring>

void VqRadixSortByHigh(uint64_t* words, uint64_t* scratch, int32_t count) {
    if (count < 2) return;
    uint32_t counts[4][256] = {};
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t key = uint32_t(words[i] >> 32);
        for (int b = 0; b < 4; ++b) ++counts[b][key >> (8 * b) & 0xFF];
    }
    uint64_t* from = words;
    uint64_t* to = scratch;
    for (int b = 0; b < 4; ++b) {
        uint32_t* bucket = counts[b];
        // One bucket holding every word means this byte cannot change the order.
        if (std::any_of(bucket, bucket + 256, [count](uint32_t n) { return n == uint32_t(count); })) continue;
        uint32_t start = 0;
        for (int v = 0; v < 256; ++v) {
            const uint32_t n = bucket[v];
            bucket[v] = start;
            start += n;
        }
        const int shift = 32 + 8 * b;
        for (int32_t i = 0; i < count; ++i) to[bucket[from[i] >> shift & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // An odd number of passes, say three after one skip, ends in scratch.
    if (from != words) std::memcpy(words, from, size_t(count) * sizeof(uint64_t));
}
