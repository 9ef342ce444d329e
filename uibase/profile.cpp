#include "uibase/profile.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {

QString Name(const QString& section, const QString& key) { return section + '/' + key; }

// A store that reads and writes nothing: the values live for this run.
bool ReadNothing(QIODevice&, QSettings::SettingsMap&) { return true; }
bool WriteNothing(QIODevice&, const QSettings::SettingsMap&) { return true; }

QSettings* OpenStore() {
    // QSettings reads the whole file as it is made, and a FIFO there would
    // never end, a device or a huge file never fit. Such a file is left as
    // it is, and this run keeps its settings in memory. The path is the one
    // QSettings takes for the user's INI file.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
                         WrProfile::kCompany + '/' + WrProfile::kProduct + ".ini";
    const QByteArray path = QFile::encodeName(file);
    struct stat info;
    const char* why = nullptr;
    if (::stat(path.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) why = "is not a regular file";
        else if (info.st_size > WrProfile::kMaxFileBytes) why = "is too large";
    }
    if (!why)
        return new QSettings(QSettings::IniFormat, QSettings::UserScope, WrProfile::kCompany, WrProfile::kProduct);
    std::fprintf(stderr, "pellix-player: the settings file %s %s; the settings of this run are not kept\n",
                 path.constData(), why);
    static const QSettings::Format none = QSettings::registerFormat("pellix-none", ReadNothing, WriteNothing);
    return new QSettings(QStringLiteral("/dev/null"), none);
}

QSettings& Store() {
    // One store per thread of the user interface; QSettings writes back by
    // itself, and for the last time as it is destroyed at exit.
    static const std::unique_ptr<QSettings> settings(OpenStore());
    return *settings;
}

}  // namespace

namespace WrProfile {

int GetInt(const QString& section, const QString& key, int fallback) {
    bool ok = false;
    int value = Store().value(Name(section, key), fallback).toInt(&ok);
    return ok ? value : fallback;
}

void WriteInt(const QString& section, const QString& key, int value) {
    Store().setValue(Name(section, key), value);
}

QString GetString(const QString& section, const QString& key, const QString& fallback) {
    return Store().value(Name(section, key), fallback).toString();
}

void WriteString(const QString& section, const QString& key, const QString& value) {
    Store().setValue(Name(section, key), value);
}

void Remove(const QString& section, const QString& key) { Store().remove(Name(section, key)); }

}  // namespace WrProfile
