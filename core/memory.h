// Engine allocation functions. Everything that needs raw blocks goes through
// these so that failure is always a null result, never an exception.
#pragma once
#include <cstddef>

void* VqMalloc(size_t bytes);
void VqFree(void* block);
void* VqRealloc(void* block, size_t bytes);
