// Files as the engine sees them: a handle opened for reading, read in
// blocks, closed. Backed by POSIX descriptors.
#pragma once
#include <cstdint>
#include <cstdio>

struct VqFileHandle;  // opaque; null when no file

// Opens an existing regular file for reading; null when it cannot be opened
// (missing, unreadable, or not a regular file such as a directory). Never
// waits: a FIFO or device is refused without blocking on it.
VqFileHandle* PlatformOpenRead(const char* path);

// What tells one file from another: its device and inode.
struct VqFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const VqFileIdentity&) const = default;
};
// The identity of the regular file path names (a symbolic link is not
// followed); false for anything else.
bool PlatformRegularFileIdentity(const char* path, VqFileIdentity& identity);
// Reads up to count bytes; returns the bytes read, 0 at the end or on error.
int32_t PlatformRead(VqFileHandle* file, void* buffer, int32_t count);
// Returns false when closing failed. A null handle is closed successfully.
bool PlatformClose(VqFileHandle* file);
bool PlatformRemoveFile(const char* path);
// fopen that refuses an empty path.
FILE* PlatformOpenFile(const char* path, const char* mode);
