// Engine allocation functions. Everything that needs raw blocks goes through
// these so that failure is always a null result, never an exception.
#pragma once
#include <cstddef>

void* VqMalloc(size_t bytes);
void VqFree(void* block);
void* VqRealloc(void* block, size_t bytes);

// Blocks for stores of many megabytes that fill from their start (an arena's
// chunks) come in whole large pages where the system offers them: filling
// one then costs a page fault per 2 MB instead of one per 4 KB, and those
// faults were most of the time a long movie's load took. bytes is a
// multiple of kVqLargePageBytes; the block is freed with VqFree.
constexpr size_t kVqLargePageBytes = size_t(2) << 20;
void* VqMallocLarge(size_t bytes);

// Address space for a block of up to `bytes` that fills from its start and
// never moves (a movie body written by one thread while another reads it).
// Its pages are taken only as they are first written, in large pages where
// the system offers them, so a block whose claimed size is never filled
// costs what was written. Null when the space cannot be had; freed with
// VqFreeReserved and the same size.
void* VqReserve(size_t bytes);
void VqFreeReserved(void* block, size_t bytes);
