// Machine-wide keys, read the way the system's registry is read: a key is
// opened below the machine root by a path of names joined with '\', and
// holds named values that are text or numbers. The keys live in a store;
// on Linux no program publishes machine-wide keys, so the machine store is
// empty unless a test puts one in its place.
#pragma once
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

struct WrRegValue {
    enum Type : int32_t { kNone = 0, kString = 1, kNumber = 4 };
    Type type = kNone;
    QString text;        // kString
    uint32_t number = 0; // kNumber
};

class WrKeyStore {
public:
    virtual ~WrKeyStore() = default;
    // path is normalised and rooted ("HKEY_LOCAL_MACHINE\\SOFTWARE\\...").
    virtual bool HasKey(const QString& path) const = 0;
    virtual bool QueryValue(const QString& path, const QString& name, WrRegValue* value) const = 0;
};

// Keys and values in memory; key paths and value names are compared
// without regard to case, as the registry compares them.
class WrMemoryKeyStore : public WrKeyStore {
public:
    // Creates the key (and the keys above it) when needed.
    void SetValue(const QString& path, const QString& name, const WrRegValue& value);
    bool HasKey(const QString& path) const override;
    bool QueryValue(const QString& path, const QString& name, WrRegValue* value) const override;

private:
    QHash<QString, QHash<QString, WrRegValue>> keys_;
};

// The store machine-wide keys are read from: an empty one unless replaced.
// null puts the empty one back; the store must outlive its use.
WrKeyStore& WrMachineStore();
void WrSetMachineStore(WrKeyStore* store);

// Every run of '\' becomes one and a final '\' is dropped.
QString NormalizeKeyPath(const QString& path);

class WrRegKey {
public:
    static constexpr const char kMachineRoot[] = "HKEY_LOCAL_MACHINE";

    // The machine root.
    static std::unique_ptr<WrRegKey> MachineRoot();
    // "SOFTWARE\\" name below the machine root; null when it does not exist.
    static std::unique_ptr<WrRegKey> OpenSoftwareKey(const QString& name);
    // The key at path below this one; null when it does not exist.
    std::unique_ptr<WrRegKey> OpenSubKey(const QString& path) const;
    // The value called name; false when there is none.
    bool QueryValue(const QString& name, WrRegValue* value) const;
    // The value called name when it is text; false otherwise.
    bool QueryString(const QString& name, QString* text) const;
    const QString& Path() const { return path_; }

private:
    explicit WrRegKey(QString path) : path_(std::move(path)) {}
    QString path_;
};
