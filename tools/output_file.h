// Output files written whole or not at all. Each is written under a
// temporary name beside its final path (in the same folder, so the rename
// is atomic, and with the same extension last, so that a program that
// picks a format by name sees the right one) and renamed onto that path
// once complete; a failure, or SIGINT, SIGTERM or SIGHUP on the way,
// removes it and leaves whatever stood at the path before as it was.
// A path that names a device or a FIFO (/dev/stdout, a pipe) is written
// directly, as nothing can be renamed onto it; a symbolic link to a file
// has its file replaced, not the link.
#pragma once
#include <sys/types.h>

#include <string>

class VqPendingOutput {
public:
    VqPendingOutput() = default;
    ~VqPendingOutput();
    VqPendingOutput(const VqPendingOutput&) = delete;
    VqPendingOutput& operator=(const VqPendingOutput&) = delete;

    // Makes the temporary file for path, empty; false with errno set.
    bool Begin(const std::string& path);
    // Where to write: the temporary file, or the path itself when it is
    // written directly.
    const std::string& Temp() const { return temp_; }
    const std::string& Final() const { return final_; }
    // Renames the temporary file onto the final path; false with errno.
    bool Commit();
    // Removes the temporary file (also done by the destructor unless
    // committed).
    void Discard();

private:
    std::string final_, temp_;
    int slot_ = -1;
    bool direct_ = false;
};

// A temporary file of our own elsewhere (the sound of a video), removed
// with this and on the signals above.
class VqScratchFile {
public:
    VqScratchFile() = default;
    ~VqScratchFile();
    VqScratchFile(const VqScratchFile&) = delete;
    VqScratchFile& operator=(const VqScratchFile&) = delete;
    // In $TMPDIR (else /tmp), ending with suffix; false with errno.
    bool Make(const char* suffix);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;
};

// Installs the handlers of SIGINT, SIGTERM and SIGHUP that remove the
// temporary files, end the helper process given (ffmpeg) and then end this
// one by the same signal.
void VqRemoveOutputsOnSignals();
// The helper process the handlers end first (-1: none).
void VqSetHelperProcess(pid_t pid);

// Writes bytes to fd whole (short writes and interruptions resumed);
// false with errno on a failing write.
bool VqWriteAll(int fd, const void* bytes, size_t count);
