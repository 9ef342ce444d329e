// The recent-file list: the most recently opened movie first, each path
// once, at most a fixed number of entries, kept in the settings store.
#pragma once
#include <QString>
#include <QStringList>

class VqRecentFileList {
public:
    static constexpr int kDefaultSize = 8;
    explicit VqRecentFileList(int size = kDefaultSize) : size_(size) {}

    // Moves or adds path to the front, dropping the oldest beyond the size.
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Entries() const { return entries_; }
    int Size() const { return size_; }

    // Section "Recent File List", keys File1 to FileN.
    void Read();
    void Write() const;

private:
    int size_;
    QStringList entries_;
};
