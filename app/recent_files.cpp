/*
 * Keeps recent movie paths in memory, newest first, and copies them to and from numbered keys in
 * the settings store. Changes reach the store only through Write.
 */
#include "app/recent_files.h"

#include <QFileInfo>

#include "uibase/profile.h"

namespace {

const char kSection[] = "Recent File List";

QString Key(int index) { return QString("File%1").arg(index + 1); }

// Two spellings of one file count as one entry.
QString Canonical(const QString& path) {
    QFileInfo info(path);
    return info.isRelative() ? info.absoluteFilePath() : path;
}

}  // namespace

void VqRecentFileList::Add(const QString& path) {
    if (path.isEmpty() || size_ <= 0) return;
    QString entry = Canonical(path);
    // Removing before prepending turns a repeat into a move: with size 3, adding b to a, b, c
    // gives b, a, c, and adding d then gives d, b, a.
    entries_.removeAll(entry);
    entries_.prepend(entry);
    while (entries_.size() > size_) entries_.removeLast();
}

void VqRecentFileList::Remove(const QString& path) { entries_.removeAll(Canonical(path)); }

void VqRecentFileList::Read() {
    entries_.clear();
    for (int i = 0; i < size_; ++i) {
        QString path = WrProfile::GetString(kSection, Key(i));
        // Gaps and repeats in the store are skipped, so the entries close up.
        if (!path.isEmpty() && !entries_.contains(path)) entries_.append(path);
    }
}

void VqRecentFileList::Write() const {
    for (int i = 0; i < size_; ++i) {
        if (i < entries_.size()) {
            WrProfile::WriteString(kSection, Key(i), entries_[i]);
        } else {
            // Clears leftover keys, or removed entries would return at the next Read.
            WrProfile::Remove(kSection, Key(i));
        }
    }
}
