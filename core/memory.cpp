/*
 * Forwards engine allocation to the C heap.
 */
#include "core/memory.h"

#include <cstdlib>

void* VqMalloc(size_t bytes) { return std::malloc(bytes); }

void VqFree(void* block) { std::free(block); }

// On failure the old block stays allocated and unchanged.
void* VqRealloc(void* block, size_t bytes) { return std::realloc(block, bytes); }
