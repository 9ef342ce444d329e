#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary files the signal handlers remove: a few at once at most
// (a frame's PNG, a video and its sound). The handler reads them without
// locks; each slot holds a path that stays valid while it is set.
constexpr int kSlots = 8;
std::atomic<const char*> gSlots[kSlots];
std::atomic<pid_t> gHelper{-1};

int Register(const std::string& path) {
    for (int i = 0; i < kSlots; ++i) {
        const char* empty = nullptr;
        if (gSlots[i].compare_exchange_strong(empty, path.c_str())) return i;
    }
    return -1;  // more at once than the handlers know of: removed only the normal way
}

void Unregister(int& slot) {
    if (slot >= 0) gSlots[slot].store(nullptr);
    slot = -1;
}

void OnSignal(int signal) {
    // Only calls that are safe in a signal handler.
    const pid_t helper = gHelper.load();
    if (helper > 0) {
        kill(helper, SIGKILL);
        int status;
        while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (std::atomic<const char*>& slot : gSlots)
        if (const char* path = slot.load()) unlink(path);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

// "dir/name.ext" gives "dir/.name.ext.swfrender-XXXXXX.ext" and the length of
// the suffix after the Xs.
std::string TempPattern(const std::string& path, size_t* suffixLength) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    *suffixLength = extension.size();
    return dir + "." + name + ".swfrender-XXXXXX" + extension;
}

}  // namespace

VqPendingOutput::~VqPendingOutput() { Discard(); }

bool VqPendingOutput::Begin(const std::string& path) {
    Discard();
    std::string target = path;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        struct stat followed;
        const bool reached = stat(path.c_str(), &followed) == 0;  // false: a link to nothing
        const bool regular = reached && S_ISREG(followed.st_mode);
        if (reached && !regular && !S_ISDIR(followed.st_mode)) {
            // A device or a FIFO (or a link to one): written as it is.
            final_ = temp_ = path;
            direct_ = true;
            return true;
        }
        if (S_ISLNK(info.st_mode) && regular) {
            char* resolved = realpath(path.c_str(), nullptr);
            if (!resolved) return false;
            target = resolved;
            std::free(resolved);
        }
    }
    size_t suffix = 0;
    std::string pattern = TempPattern(target, &suffix);
    const int fd = mkostemps(pattern.data(), int(suffix), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    final_ = target;
    temp_ = pattern;
    slot_ = Register(temp_);
    return true;
}

bool VqPendingOutput::Commit() {
    if (direct_) return true;
    if (temp_.empty()) {
        errno = ENOENT;
        return false;
    }
    if (rename(temp_.c_str(), final_.c_str()) != 0) return false;
    Unregister(slot_);
    temp_.clear();
    return true;
}

void VqPendingOutput::Discard() {
    Unregister(slot_);
    if (!temp_.empty() && !direct_) unlink(temp_.c_str());
    temp_.clear();
    direct_ = false;
}

VqScratchFile::~VqScratchFile() {
    Unregister(slot_);
    if (!path_.empty()) unlink(path_.c_str());
}

bool VqScratchFile::Make(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/swfrender-XXXXXX" + suffix;
    const int fd = mkostemps(pattern.data(), int(std::strlen(suffix)), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    path_ = pattern;
    slot_ = Register(path_);
    return true;
}

void VqRemoveOutputsOnSignals() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void VqSetHelperProcess(pid_t pid) { gHelper.store(pid); }

bool VqWriteAll(int fd, const void* bytes, size_t count) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = write(fd, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        at += n;
        count -= size_t(n);
    }
    return true;
}
