/*
 * Tests whether a movie path can be opened for reading and keeps the path of the current movie for
 * the window title and the recent-file list. OnOpenDocument tests and reports but stores nothing;
 * the path changes in SetPathName, so a failed open leaves the previous one in place.
 */
#include "app/player_doc.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "app/messages.h"
#include "app/recent_files.h"

bool FileReadable(const QString& path) {
    if (path.isEmpty()) return false;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool COrvoPlayerDoc::OnOpenDocument(const QString& path) {
    if (FileReadable(path)) return true;
    OrvoShowError(nullptr, QString(kTextCannotOpenPath).arg(path));
    return false;
}

void COrvoPlayerDoc::SetPathName(const QString& path, VqRecentFileList* recent) {
    // Made absolute before it is stored, so a later change of the working directory does not alter
    // which file it names.
    path_ = QFileInfo(path).absoluteFilePath();
    if (recent) recent->Add(path_);
}

QString COrvoPlayerDoc::Title() const {
    if (path_.isEmpty()) return kProductName;
    return QFileInfo(path_).fileName() + " - " + kProductName;
}
