/*
 * Gives read access to keys that are looked up by path in a replaceable store. A WrRegKey holds
 * only its path; its lookups go through WrMachineStore, which starts as a store that finds
 * nothing. WrMemoryKeyStore normalises and case-folds paths on both writing and reading, so
 * different spellings meet at one entry.
 */
#include "uibase/reg_key.h"

#include <QStringList>

namespace {

class EmptyKeyStore : public WrKeyStore {
public:
    bool HasKey(const QString&) const override { return false; }
    bool QueryValue(const QString&, const QString&, WrRegValue*) const override { return false; }
};

EmptyKeyStore gEmptyStore;
// Never null: WrSetMachineStore turns null into the empty store, so WrMachineStore can dereference
// it unchecked.
WrKeyStore* gMachineStore = &gEmptyStore;

QString Folded(const QString& text) { return text.toCaseFolded(); }

}  // namespace

void WrMemoryKeyStore::SetValue(const QString& path, const QString& name, const WrRegValue& value) {
    QString key = Folded(NormalizeKeyPath(path));
    // Every key above it exists too.
    for (qsizetype cut = key.indexOf('\\'); cut > 0; cut = key.indexOf('\\', cut + 1))
        keys_[key.left(cut)];
    // Setting a name again, in whatever case, replaces its value.
    keys_[key].insert(Folded(name), value);
}

bool WrMemoryKeyStore::HasKey(const QString& path) const {
    return keys_.contains(Folded(NormalizeKeyPath(path)));
}

bool WrMemoryKeyStore::QueryValue(const QString& path, const QString& name, WrRegValue* value) const {
    auto key = keys_.constFind(Folded(NormalizeKeyPath(path)));
    if (key == keys_.constEnd()) return false;
    auto found = key->constFind(Folded(name));
    if (found == key->constEnd()) return false;
    *value = *found;
    return true;
}

WrKeyStore& WrMachineStore() { return *gMachineStore; }

void WrSetMachineStore(WrKeyStore* store) { gMachineStore = store ? store : &gEmptyStore; }

QString NormalizeKeyPath(const QString& path) {
    if (!path.contains('\\')) return path;
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == '\\' && out.endsWith('\\')) continue;
        out += c;
    }
    if (out.endsWith('\\')) out.chop(1);
    return out;
}

// The root is not looked up, so it is non-null even with an empty store and OpenSoftwareKey can
// chain on it. The private constructor rules out make_unique.
std::unique_ptr<WrRegKey> WrRegKey::MachineRoot() {
    return std::unique_ptr<WrRegKey>(new WrRegKey(QString::fromLatin1(kMachineRoot)));
}

std::unique_ptr<WrRegKey> WrRegKey::OpenSoftwareKey(const QString& name) {
    return MachineRoot()->OpenSubKey("SOFTWARE\\" + name);
}

// Existence is tested only at opening. Later queries ask whichever store is then current, and
// return false if the key is not there.
std::unique_ptr<WrRegKey> WrRegKey::OpenSubKey(const QString& path) const {
    QString full = NormalizeKeyPath(path_ + '\\' + path);
    if (!WrMachineStore().HasKey(full)) return nullptr;
    return std::unique_ptr<WrRegKey>(new WrRegKey(full));
}

bool WrRegKey::QueryValue(const QString& name, WrRegValue* value) const {
    return WrMachineStore().QueryValue(path_, name, value);
}

// A number counts as a failure, not converted to text, and *text is left unchanged on failure.
bool WrRegKey::QueryString(const QString& name, QString* text) const {
    WrRegValue value;
    if (!QueryValue(name, &value) || value.type != WrRegValue::kString) return false;
    *text = value.text;
    return true;
}
