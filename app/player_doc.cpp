/*
 * Tests whether a movie file opens for reading, keeps its absolute path as the document, and
 * removes an armed file on request. Arm keeps a descriptor open, and DeleteIfUnchanged later
 * compares it with whatever the path names by then. Both end the previous hold through Disarm, as
 * the destructor does.
 */
#include "app/player_doc.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/messages.h"
#include "app/recent_files.h"

bool FileReadable(const QString& path) {
    if (path.isEmpty()) return false;
    VqFileHandle* file = PlatformOpenRead(QFile::encodeName(path).constData());
    if (!file) return false;
    PlatformClose(file);
    return true;
}

OrvoFileToDelete::~OrvoFileToDelete() { Disarm(); }

// Resetting held_ to -1 makes repeated calls harmless: the descriptor is closed once.
void OrvoFileToDelete::Disarm() {
    if (held_ >= 0) ::close(held_);
    held_ = -1;
    armed_ = false;
    path_.clear();
}

bool OrvoFileToDelete::Arm(const QString& path) {
    Disarm();
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) return false;
    // Not a link, and never waiting on a FIFO's writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    // Checked on the descriptor, not the path, so the answer concerns the very file that is held.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    held_ = fd;
    path_ = path;
    armed_ = true;
    return true;
}

bool OrvoFileToDelete::DeleteIfUnchanged() {
    if (!armed_) return false;
    const QByteArray name = QFile::encodeName(path_);
    // lstat does not follow links, so a symbolic link now at the path fails the regular-file test
    // even if it leads to the held file.
    struct stat held, now;
    // The held file must still have a name, and the path must be that name.
    const bool same = ::fstat(held_, &held) == 0 && held.st_nlink > 0 && ::lstat(name.constData(), &now) == 0 &&
                      S_ISREG(now.st_mode) && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
    const bool removed = same && PlatformRemoveFile(name.constData());
    // Only after the comparison and removal, since closing earlier would free the inode for reuse.
    Disarm();
    return removed;
}

bool COrvoPlayerDoc::OnOpenDocument(const QString& path) {
    if (FileReadable(path)) return true;
    OrvoShowError(nullptr, QString(kTextCannotOpenPath).arg(path));
    return false;
}

void COrvoPlayerDoc::SetPathName(const QString& path, VqRecentFileList* recent) {
    // Made absolute so that a later change of working directory cannot redirect it.
    path_ = QFileInfo(path).absoluteFilePath();
    if (recent) recent->Add(path_);
}

QString COrvoPlayerDoc::Title() const {
    if (path_.isEmpty()) return kProductName;
    return QFileInfo(path_).fileName() + " - " + kProductName;
}
