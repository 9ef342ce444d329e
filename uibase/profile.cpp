/*
 * Reads and writes per-user settings by joining section and key into one QSettings path, all
 * through a single store built on first use.
 */
#include "uibase/profile.h"

#include <QSettings>

namespace {

// QSettings treats the slash as a group separator, so "Window" and "Width" become Width under
// [Window].
QString Name(const QString& section, const QString& key) { return section + '/' + key; }

QSettings& Store() {
    // One store per thread of the user interface; QSettings writes back by itself.
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope, WrProfile::kCompany,
                              WrProfile::kProduct);
    return settings;
}

}  // namespace

namespace WrProfile {

int GetInt(const QString& section, const QString& key, int fallback) {
    bool ok = false;
    int value = Store().value(Name(section, key), fallback).toInt(&ok);
    // A missing key already yields the fallback; this check covers stored text such as "abc",
    // where toInt would return 0.
    return ok ? value : fallback;
}

void WriteInt(const QString& section, const QString& key, int value) {
    Store().setValue(Name(section, key), value);
}

QString GetString(const QString& section, const QString& key, const QString& fallback) {
    // The fallback applies only when the key is absent; a stored empty string comes back empty.
    return Store().value(Name(section, key), fallback).toString();
}

void WriteString(const QString& section, const QString& key, const QString& value) {
    Store().setValue(Name(section, key), value);
}

// QSettings also drops any settings nested beneath this key.
void Remove(const QString& section, const QString& key) { Store().remove(Name(section, key)); }

}  // namespace WrProfile
