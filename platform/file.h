// Files as the engine sees them: a handle opened for reading, read in
// blocks, closed. Backed by POSIX descriptors.
#pragma once
#include <cstdint>
#include <cstdio>

struct VqFileHandle;  // opaque; null when no file

// Opens an existing regular file for reading; null when it cannot be opened
// (missing, unreadable, or not a regular file such as a directory).
VqFileHandle* PlatformOpenRead(const char* path);
// Reads up to count bytes; returns the bytes read, 0 at the end or on error.
int32_t PlatformRead(VqFileHandle* file, void* buffer, int32_t count);
// Returns false when closing failed. A null handle is closed successfully.
bool PlatformClose(VqFileHandle* file);
bool PlatformRemoveFile(const char* path);
// fopen that refuses an empty path.
FILE* PlatformOpenFile(const char* path, const char* mode);
