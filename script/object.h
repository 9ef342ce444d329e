// Script objects: a table of named properties in the order they were made,
// a prototype link, and what the kind adds (functions, arrays, wrappers of
// primitives, the host's objects). Lookups by atom; the table switches to a
// hash index once it holds more than a few properties.
#pragma once
#include <cstdint>

#include "script/heap.h"
#include "script/value.h"

class VqActionBlock;
class VqObject;
class VqScriptVM;

// The property attributes that ASSetPropFlags sets, plus the version bits
// that hide a property from movies of some versions.
enum VqPropFlags : uint16_t {
    kPropDontEnum = 0x0001,
    kPropDontDelete = 0x0002,
    kPropReadOnly = 0x0004,
    kPropVersion6 = 0x0080,     // seen only by SWF 6 and later
    kPropNotVersion6 = 0x0100,  // hidden from SWF 6
    kPropVersion7 = 0x0400,     // SWF 7 and later
    kPropVersion8 = 0x1000,     // SWF 8 and later
    kPropVersion9 = 0x2000,     // SWF 9 and later
    kPropUserFlags = 0x3FFF,
    kPropAccessor = 0x8000,  // value is the getter, setter the setter (addProperty)
};

struct VqProperty {
    VqScriptString* key;   // the atom looked up (lower-cased when names ignore case); null once deleted
    VqScriptString* name;  // the atom as the name was first written
    VqValue value;
    VqObject* setter;
    uint16_t flags;
};

enum class VqObjectKind : uint8_t {
    Plain,
    Function,
    Array,
    Boolean,
    Number,
    String,
    Activation,
    Host,  // a host object (a movie clip): the host answers some of its names
    Super,
    Date,  // primitive: its time in milliseconds since 1970 (UTC)
};

// A watch(name, callback, data) entry.
struct VqWatcher {
    VqScriptString* key;
    VqObject* callback;
    VqValue data;
    bool running;
};

class VqObject : public VqGcCell {
public:
    explicit VqObject(VqObjectKind kind = VqObjectKind::Plain) : VqGcCell(VqCellKind::Object), kind(kind) {}
    ~VqObject() override;
    void Trace(VqHeap& heap) override;

    // The property with this key among the object's own, or null.
    VqProperty* FindOwn(const VqScriptString* key) const;
    // Adds or replaces an own property (attributes as given on a new one,
    // kept on an existing one unless replaceFlags). False when memory runs out.
    bool PutOwn(VqHeap& heap, VqScriptString* key, VqScriptString* name, const VqValue& value,
                uint16_t flags = 0, bool replaceFlags = false);
    bool DeleteOwn(VqScriptString* key);
    int32_t PropertySlots() const { return count_; }
    VqProperty& PropertyAt(int32_t i) { return props_[i]; }
    const VqProperty& PropertyAt(int32_t i) const { return props_[i]; }

    bool AddWatcher(VqHeap& heap, const VqWatcher& w);
    bool RemoveWatcher(VqScriptString* key);
    VqWatcher* FindWatcher(const VqScriptString* key);
    bool HasWatchers() const { return watchers_ != nullptr && watchers_->Count() > 0; }

    VqObjectKind kind;
    VqObject* proto = nullptr;  // mirrors the __proto__ property
    VqValue primitive;          // Boolean, Number and String wrappers
    void* host = nullptr;       // Host objects: the host's own thing; null once it is gone
    VqObject* constructorLink = nullptr;  // Super: the prototype whose constructor it calls
    VqObject* superThis = nullptr;        // Super: the this of the method that made it
    int32_t arrayLength = 0;              // Array
    int32_t rootIndex = -1;               // where the machine's root list holds it

protected:
    bool Grow(VqHeap& heap);
    bool Reindex(VqHeap& heap, uint32_t capacity);

    VqProperty* props_ = nullptr;
    int32_t count_ = 0;  // slots used, deleted ones included
    int32_t capacity_ = 0;
    int32_t live_ = 0;
    int32_t* index_ = nullptr;  // hash of keys to slots, -1 empty
    uint32_t indexCapacity_ = 0;
    size_t charged_ = 0;
    VqHeap* heap_ = nullptr;  // set once the object holds charged memory
    VqTArray<VqWatcher>* watchers_ = nullptr;
};

// A link of a scope chain: with objects, activations, timelines.
class VqScope final : public VqGcCell {
public:
    VqScope(VqObject* object, VqScope* next) : VqGcCell(VqCellKind::Scope), object(object), next(next) {}
    void Trace(VqHeap& heap) override;
    VqObject* object;
    VqScope* next;
};

// The constants a ConstantPool action made, as atoms.
class VqConstantPool final : public VqObject {
public:
    VqConstantPool() : VqObject(VqObjectKind::Plain) {}
    ~VqConstantPool() override;
    void Trace(VqHeap& heap) override;
    VqScriptString** atoms = nullptr;
    int32_t count = 0;
};

struct VqCall;
// A function written in C++: reads its arguments from the call, sets its
// result, returns false only when the script must end (an exception was
// thrown into call.vm, or the machine gave up).
using VqNativeFunction = bool (*)(VqCall& call);

class VqFunction final : public VqObject {
public:
    VqFunction() : VqObject(VqObjectKind::Function) {}
    ~VqFunction() override;
    void Trace(VqHeap& heap) override;

    bool IsNative() const { return native != nullptr; }

    // Script functions.
    VqActionBlock* block = nullptr;  // counted reference
    int32_t functionIndex = -1;
    VqScope* scope = nullptr;         // the chain where it was defined
    VqConstantPool* pool = nullptr;   // the pool in effect there
    VqObject* target = nullptr;       // the timeline it was defined on
    // Natives.
    VqNativeFunction native = nullptr;
    // Called instead of native by new; null: new calls native with a fresh object.
    VqNativeFunction construct = nullptr;
    int32_t nativeTag = 0;  // what a native shared by several functions tells them apart by
};
