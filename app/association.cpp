#include "app/association.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/icons.h"
#include "uibase/profile.h"

namespace {

const char kDefaultsSection[] = "[Default Applications]";

QString HomeOr(const char* variable, const char* fallback) {
    QString value = qEnvironmentVariable(variable);
    // Relative values are invalid for these variables and are ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
    return QDir::homePath() + '/' + fallback;
}

// One argument of an Exec line. Plain paths stand as they are (some readers
// of desktop entries take the first word literally); others are quoted,
// with the characters that keep a meaning inside quotes escaped, then
// escaped again as a desktop-entry string (backslashes doubled). Field
// codes ('%') are doubled either way.
QString ExecArgument(const QString& argument) {
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool plain = !argument.isEmpty();
    for (QChar c : argument)
        if (kReserved.contains(c)) plain = false;
    if (plain) return QString(argument).replace('%', "%%");
    QString quoted;
    for (QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    quoted.replace('\\', "\\\\");
    quoted.replace('%', "%%");
    return quoted;
}

bool IsSectionHeader(const QString& line) { return line.trimmed().startsWith('['); }

// The value list of a "type=a;b;" line, and the line made from one.
QStringList ValueList(const QString& value) {
    QStringList list;
    for (const QString& item : value.split(';'))
        if (!item.trimmed().isEmpty()) list << item.trimmed();
    return list;
}

QString KeyOf(const QString& line) {
    int equals = int(line.indexOf('='));
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

// Edits the defaults section of mimeapps text: edit receives each type's
// current list (empty when absent) and returns the new one (empty removes
// the line).
template <typename Edit>
QString EditDefaults(const QString& text, Edit edit) {
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QStringList types = AssociatedMimeTypes();
    QStringList seen;
    QStringList out;
    int sectionEnd = -1;
    bool inDefaults = false;
    for (const QString& line : lines) {
        if (IsSectionHeader(line)) {
            if (inDefaults) sectionEnd = int(out.size());
            inDefaults = line.trimmed() == kDefaultsSection;
            out << line;
            continue;
        }
        QString key = KeyOf(line);
        if (inDefaults && types.contains(key)) {
            seen << key;
            QStringList list = edit(ValueList(line.mid(line.indexOf('=') + 1)));
            if (!list.isEmpty()) out << key + '=' + list.join(';') + ';';
            continue;
        }
        out << line;
    }
    if (inDefaults) sectionEnd = int(out.size());
    QStringList added;
    for (const QString& type : types) {
        if (seen.contains(type)) continue;
        QStringList list = edit(QStringList());
        if (!list.isEmpty()) added << type + '=' + list.join(';') + ';';
    }
    if (!added.isEmpty()) {
        if (sectionEnd < 0) {
            if (!out.isEmpty() && !out.last().trimmed().isEmpty()) out << QString();
            out << kDefaultsSection;
            sectionEnd = int(out.size());
        }
        for (int i = 0; i < added.size(); ++i) out.insert(sectionEnd + i, added[i]);
    }
    return out.isEmpty() ? QString() : out.join('\n') + '\n';
}

bool WriteFileIfChanged(const QString& path, const QByteArray& bytes, QString* reason) {
    QByteArray current;
    QString why;
    // What stands at the path is compared only when it is a small regular
    // file; a FIFO or a device there is replaced, never read.
    if (ReadSmallFile(path, kMaxAssociationFileBytes, &current, &why) && current == bytes && QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *reason = QString("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *reason = QString("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString MimeappsPath() { return XdgConfigHome() + "/mimeapps.list"; }
QString DesktopEntryPath() { return XdgDataHome() + "/applications/" + kDesktopEntryId; }
QString IconPath() { return XdgDataHome() + "/icons/hicolor/256x256/apps/" + kIconName + ".png"; }

// The application's icon as a file in the user's icon theme folder, so the
// desktop entry can name it.
bool WriteIcon() {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !OrvoAppIcon().pixmap(256, 256).save(&buffer, "PNG")) return false;
    QString reason;
    return WriteFileIfChanged(IconPath(), png, &reason);
}

}  // namespace

QStringList AssociatedMimeTypes() {
    return {"application/x-shockwave-flash", "application/vnd.adobe.flash.movie"};
}

QString XdgDataHome() { return HomeOr("XDG_DATA_HOME", ".local/share"); }
QString XdgConfigHome() { return HomeOr("XDG_CONFIG_HOME", ".config"); }

QString DesktopEntryText(const QString& executable, const QString& icon) {
    QString text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Pellix Player\n";
    text += "GenericName=Flash Movie Player\n";
    text += "GenericName[zh_CN]=Flash 影片播放器\n";
    text += "Comment=Play Flash (SWF) movies\n";
    text += "Comment[zh_CN]=播放 Flash 影片\n";
    text += "Exec=" + ExecArgument(executable) + " %f\n";
    text += "Icon=" + icon + "\n";
    text += "Terminal=false\n";
    text += "Categories=AudioVideo;Video;Player;\n";
    text += "MimeType=" + AssociatedMimeTypes().join(';') + ";\n";
    return text;
}

QString SetDefaultsIn(const QString& mimeapps) {
    return EditDefaults(mimeapps, [](QStringList list) {
        list.removeAll(kDesktopEntryId);
        list.prepend(kDesktopEntryId);
        return list;
    });
}

QString RemoveDefaultsFrom(const QString& mimeapps) {
    return EditDefaults(mimeapps, [](QStringList list) {
        list.removeAll(kDesktopEntryId);
        return list;
    });
}

bool ReadSmallFile(const QString& path, qint64 limit, QByteArray* bytes, QString* reason) {
    bytes->clear();
    const QByteArray name = QFile::encodeName(path);
    // Opening without waiting: a FIFO's open would block for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        *reason = QString("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        *reason = QString("%1 is not a regular file").arg(path);
        ok = false;
    } else if (ok && info.st_size > limit) {
        *reason = QString("%1 is larger than %2 bytes").arg(path).arg(limit);
        ok = false;
    }
    if (ok) {
        // Read up to one byte past the bound: a file that grew meanwhile is
        // refused too.
        bytes->resize(qsizetype(info.st_size) + 1);
        qsizetype got = 0;
        while (got < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += n;
            if (got > limit) break;
        }
        if (!ok) *reason = QString("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (ok && got > limit) {
            *reason = QString("%1 is larger than %2 bytes").arg(path).arg(limit);
            ok = false;
        }
        bytes->resize(ok ? got : 0);
    }
    ::close(fd);
    return ok;
}

bool WriteAssociation(bool maintain, const QString& executable, QString* failure) {
    QString unused;
    QString& reason = failure ? *failure : unused;
    reason.clear();
    WrProfile::WriteInt("Settings", "MaintainAssoc", maintain ? 1 : 0);
    QByteArray bytes;
    const bool readable = ReadSmallFile(MimeappsPath(), kMaxAssociationFileBytes, &bytes, &reason);
    const QString mimeapps = QString::fromUtf8(bytes);
    if (!maintain) {
        // Our own entry goes with our defaults: left behind, it would still
        // be chosen for SWF files where no default is set. Only a file that
        // names our entry is touched.
        QFile::remove(DesktopEntryPath());
        if (!readable) return false;
        if (!mimeapps.contains(kDesktopEntryId)) return true;
        return WriteFileIfChanged(MimeappsPath(), RemoveDefaultsFrom(mimeapps).toUtf8(), &reason);
    }
    if (!readable) return false;
    const QString icon = WriteIcon() ? QString(kIconName) : QString("video-x-generic");
    // A default naming an entry that was never written would send SWF
    // files nowhere.
    if (!WriteFileIfChanged(DesktopEntryPath(), DesktopEntryText(executable, icon).toUtf8(), &reason)) return false;
    return WriteFileIfChanged(MimeappsPath(), SetDefaultsIn(mimeapps).toUtf8(), &reason);
}
