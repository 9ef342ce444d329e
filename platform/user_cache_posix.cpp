#include "platform/user_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kFolder[] = "pellix-player";

// The cache directory's path, or false when neither variable gives one.
bool CacheDir(char* path, size_t size) {
    const char* base = std::getenv("XDG_CACHE_HOME");
    int n;
    // XDG base directories ignore relative paths.
    if (base && base[0] == '/') {
        n = std::snprintf(path, size, "%s/%s", base, kFolder);
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return false;
        n = std::snprintf(path, size, "%s/.cache/%s", home, kFolder);
    }
    return n > 0 && size_t(n) < size;
}

bool CachePath(const char* name, char* path, size_t size) {
    char dir[4096];
    if (!CacheDir(dir, sizeof dir)) return false;
    const int n = std::snprintf(path, size, "%s/%s", dir, name);
    return n > 0 && size_t(n) < size;
}

// Creates the directory and the ones above it (0700, as XDG base
// directories ask of the cache).
bool MakeDirs(char* path) {
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        const bool made = mkdir(path, 0700) == 0 || errno == EEXIST;
        *p = '/';
        if (!made) return false;
    }
    return mkdir(path, 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool PlatformReadCache(const char* name, char* text, int32_t capacity) {
    char path[4608];
    if (capacity < 1 || !CachePath(name, path, sizeof path)) return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int32_t used = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, text + used, size_t(capacity - used));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        used += int32_t(n);
        if (used == capacity) {
            ok = false;  // larger than the caller takes
            break;
        }
    }
    close(fd);
    if (!ok) return false;
    text[used] = 0;
    return true;
}

bool PlatformWriteCache(const char* name, const char* text, int32_t length) {
    char dir[4096], path[4608], temporary[4672];
    if (length < 0 || !CacheDir(dir, sizeof dir) || !MakeDirs(dir) || !CachePath(name, path, sizeof path))
        return false;
    const int n = std::snprintf(temporary, sizeof temporary, "%s.%ld", path, long(getpid()));
    if (n <= 0 || size_t(n) >= sizeof temporary) return false;
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (int32_t done = 0; ok && done < length;) {
        const ssize_t w = write(fd, text + done, size_t(length - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += int32_t(w);
    }
    ok = close(fd) == 0 && ok;
    // The rename replaces the file whole, so a reader sees the old one or
    // the new one.
    if (ok && rename(temporary, path) == 0) return true;
    unlink(temporary);
    return false;
}
