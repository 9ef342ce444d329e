#include "core/memory.h"

#include <sys/mman.h>

#include <cstdlib>

void* VqMalloc(size_t bytes) { return std::malloc(bytes); }

void VqFree(void* block) { std::free(block); }

// On failure the old block stays allocated and unchanged.
void* VqRealloc(void* block, size_t bytes) { return std::realloc(block, bytes); }

void* VqMallocLarge(size_t bytes) {
    void* block = std::aligned_alloc(kVqLargePageBytes, bytes);
    // Only advice: where large pages are off, the block is an ordinary one.
    if (block) madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void* VqReserve(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
    if (block == MAP_FAILED) return nullptr;
    madvise(block, bytes, MADV_HUGEPAGE);  // advice, as for VqMallocLarge
    return block;
}

void VqFreeReserved(void* block, size_t bytes) {
    if (block) munmap(block, bytes);
}
