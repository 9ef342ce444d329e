/*
 * Keeps a process-wide table from upper-cased class identifier to factory function; registration
 * fills it and instance creation looks the factory up and calls it.
 */
#include "uibase/class_registry.h"

#include <QHash>
#include <QString>

namespace {

// Built on first use, so registration also works from static initialisers, whatever order they run
// in.
QHash<QString, WrClassFactory>& Classes() {
    static QHash<QString, WrClassFactory> classes;
    return classes;
}

QString Key(const char* classId) { return QString::fromLatin1(classId).toUpper(); }

}  // namespace

bool WrRegisterClassObject(const char* classId, WrClassFactory factory) {
    if (!classId || !*classId || !factory) return false;
    Classes().insert(Key(classId), factory);
    return true;
}

void WrRevokeClassObject(const char* classId) {
    if (classId) Classes().remove(Key(classId));
}

bool WrIsClassRegistered(const char* classId) { return classId && Classes().contains(Key(classId)); }

WrUnknown* WrCreateInstance(const char* classId) {
    if (!classId) return nullptr;
    // An identifier that isn't in the table yields a null factory.
    WrClassFactory factory = Classes().value(Key(classId));
    return factory ? factory() : nullptr;
}
