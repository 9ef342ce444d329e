// Sorting by 32-bit keys in a few linear passes, for the load-time sweeps
// over the segments of large shapes, where comparison sorts of half a
// million items cost tens of milliseconds.
#pragma once
#include <cstdint>

// Orders 64-bit words by their upper halves as unsigned numbers, keeping
// the order of words whose upper halves are equal: one counting pass per
// byte of the key, skipping bytes that every key shares. Scratch holds
// count words.
void VqRadixSortByHigh(uint64_t* words, uint64_t* scratch, int32_t count);

// The upper half that orders signed 32-bit keys as unsigned ones.
inline uint64_t VqRadixKey(int32_t key, int32_t low) {
    return uint64_t(uint32_t(key) ^ 0x80000000u) << 32 | uint32_t(low);
}
