// COrvoPlayerDoc: the document is the path of one movie file; it never
// reads or writes the file itself.
#pragma once
#include <QString>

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

// Whether path names a file that opens for reading.
bool FileReadable(const QString& path);
