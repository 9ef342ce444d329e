// COrvoPlayerDoc: the document is the path of one movie file; it never
// reads or writes the file itself.
#pragma once
#include <QString>

#include "platform/file.h"

class VqRecentFileList;

class COrvoPlayerDoc {
public:
    // Whether the file can be opened for reading; shows "无法打开影片 <path>"
    // when not.
    bool OnOpenDocument(const QString& path);
    // Adds the path to recent (when given).
    void SetPathName(const QString& path, VqRecentFileList* recent);
    void Clear() { path_.clear(); }
    const QString& PathName() const { return path_; }
    bool HasPath() const { return !path_.isEmpty(); }
    // "<file> - Pellix Player", or the product name alone without a path.
    QString Title() const;

private:
    QString path_;
};

// Whether path names a regular file that opens for reading. Never blocks: a
// FIFO or device is not a movie file.
bool FileReadable(const QString& path);

// The command-line file that /delete removes at exit. Only a regular file
// is ever deleted, and only while the path still names the very file that
// was armed: a device node, or another file moved to the path in the
// meantime, stays. The armed file is held open until then, so that its
// inode cannot pass to a new file while the path names something else (a
// file system reuses a freed inode at once, and device and inode alone
// would then name the newcomer).
class OrvoFileToDelete {
public:
    OrvoFileToDelete() = default;
    ~OrvoFileToDelete();
    OrvoFileToDelete(const OrvoFileToDelete&) = delete;
    OrvoFileToDelete& operator=(const OrvoFileToDelete&) = delete;

    // False, and nothing armed, when path names no regular file.
    bool Arm(const QString& path);
    bool Armed() const { return armed_; }
    // Deletes the armed file if the path still names it; disarms.
    bool DeleteIfUnchanged();

private:
    void Disarm();

    QString path_;
    int held_ = -1;  // the armed file, open for reading
    bool armed_ = false;
};
