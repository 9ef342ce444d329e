#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/file.h"

struct VqFileHandle {
    int fd;
};

VqFileHandle* PlatformOpenRead(const char* path) {
    if (!path || !*path) return nullptr;
    // Opening a FIFO for reading waits for a writer unless O_NONBLOCK is
    // set; for a regular file the flag changes nothing and is cleared.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    VqFileHandle* h = new (std::nothrow) VqFileHandle{fd};
    if (!h) ::close(fd);
    return h;
}

int32_t PlatformRead(VqFileHandle* file, void* buffer, int32_t count) {
    if (!file || count <= 0) return 0;
    // Keep reading until count bytes or the end, as one file read would.
    int32_t total = 0;
    char* out = static_cast<char*>(buffer);
    while (total < count) {
        ssize_t n = ::read(file->fd, out + total, size_t(count - total));
        if (n < 0 && errno == EINTR) continue;
        // An error after some bytes still returns those bytes.
        if (n <= 0) break;
        total += int32_t(n);
    }
    return total;
}

bool PlatformClose(VqFileHandle* file) {
    if (!file) return true;
    int rc = ::close(file->fd);
    // Freed even when close fails, so the handle must not be used again.
    delete file;
    return rc == 0;
}

bool PlatformRegularFileIdentity(const char* path, VqFileIdentity& identity) {
    struct stat st;
    if (!path || !*path || lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    return true;
}

bool PlatformRemoveFile(const char* path) { return path && *path && ::unlink(path) == 0; }

FILE* PlatformOpenFile(const char* path, const char* mode) {
    if (!path || !*path) return nullptr;
    return std::fopen(path, mode);
}
