#include "uibase/profile.h"

#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {

// QSettings treats the slash as a group separator, so "Window" and "Width" become Width under
// [Window].
QString Name(const QString& section, const QString& key) { return section + '/' + key; }

// Where the values live: the settings file through QSettings, or, when that
// file cannot be read safely, a map of this run's own that touches no file.
class Store {
public:
    static Store& Get() {
        // One store per thread of the user interface; QSettings writes back
        // by itself, and for the last time as it is destroyed at exit.
        static Store store;
        return store;
    }
    QVariant Value(const QString& name, const QVariant& fallback) const {
        if (settings_) return settings_->value(name, fallback);
        return memory_.value(name, fallback);
    }
    void SetValue(const QString& name, const QVariant& value) {
        if (settings_) {
            settings_->setValue(name, value);
        } else {
            memory_.insert(name, value);
        }
    }
    void Remove(const QString& name) {
        if (settings_) {
            settings_->remove(name);
        } else {
            memory_.remove(name);
        }
    }

private:
    Store() {
        // QSettings reads the whole file as it is made, and a FIFO there
        // would never end, a device or a huge file never fit. Such a file
        // is left as it is (never written either), and this run keeps its
        // settings in memory. The path is the one QSettings takes for the
        // user's INI file.
        const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
                             WrProfile::kCompany + '/' + WrProfile::kProduct + ".ini";
        const QByteArray path = QFile::encodeName(file);
        struct stat info;
        const char* why = nullptr;
        if (::stat(path.constData(), &info) == 0) {
            if (!S_ISREG(info.st_mode)) why = "is not a regular file";
            else if (info.st_size > WrProfile::kMaxFileBytes) why = "is too large";
        }
        if (!why) {
            settings_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, WrProfile::kCompany,
                                                    WrProfile::kProduct);
            return;
        }
        std::fprintf(stderr, "pellix-player: the settings file %s %s; the settings of this run are not kept\n",
                     path.constData(), why);
    }

    std::unique_ptr<QSettings> settings_;
    QHash<QString, QVariant> memory_;
};

}  // namespace

namespace WrProfile {

int GetInt(const QString& section, const QString& key, int fallback) {
    bool ok = false;
    int value = Store::Get().Value(Name(section, key), fallback).toInt(&ok);
    return ok ? value : fallback;
}

void WriteInt(const QString& section, const QString& key, int value) {
    Store::Get().SetValue(Name(section, key), value);
}

QString GetString(const QString& section, const QString& key, const QString& fallback) {
    return Store::Get().Value(Name(section, key), fallback).toString();
}

void WriteString(const QString& section, const QString& key, const QString& value) {
    Store::Get().SetValue(Name(section, key), value);
}

void Remove(const QString& section, const QString& key) { Store::Get().Remove(Name(section, key)); }

}  // namespace WrProfile
