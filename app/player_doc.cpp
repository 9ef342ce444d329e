#include "app/player_doc.h"

#include <QFile>
#include <QFileInfo>

#include "app/messages.h"
#include "app/recent_files.h"

bool FileReadable(const QString& path) {
    if (path.isEmpty()) return false;
    VqFileHandle* file = PlatformOpenRead(QFile::encodeName(path).constData());
    if (!file) return false;
    PlatformClose(file);
    return true;
}

bool OrvoFileToDelete::Arm(const QString& path) {
    armed_ = PlatformRegularFileIdentity(QFile::encodeName(path).constData(), identity_);
    path_ = armed_ ? path : QString();
    return armed_;
}

bool OrvoFileToDelete::DeleteIfUnchanged() {
    if (!armed_) return false;
    armed_ = false;
    const QByteArray name = QFile::encodeName(path_);
    VqFileIdentity now;
    return PlatformRegularFileIdentity(name.constData(), now) && now == identity_ &&
           PlatformRemoveFile(name.constData());
}

bool COrvoPlayerDoc::OnOpenDocument(const QString& path) {
    if (FileReadable(path)) return true;
    OrvoShowError(nullptr, QString(kTextCannotOpenPath).arg(path));
    return false;
}

void COrvoPlayerDoc::SetPathName(const QString& path, VqRecentFileList* recent) {
    path_ = QFileInfo(path).absoluteFilePath();
    if (recent) recent->Add(path_);
}

QString COrvoPlayerDoc::Title() const {
    if (path_.isEmpty()) return kProductName;
    return QFileInfo(path_).fileName() + " - " + kProductName;
}
