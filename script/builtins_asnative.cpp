// ASnative(table, index): the built-in functions by the numbers the
// reference player knows them by. Each call makes a new function object
// for the original native, whatever scripts have since put in its place.
#include <cstdio>
#include <cstring>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

// Fills a private object at start-up with natives keyed by the text of two numbers, and gives
// scripts ASnative and ASSetNative to fetch from it. VqInitNativeTable looks up the kEntries rows
// among the globals and stores what it finds. Both script functions hold that object in their
// primitive field and go through MakeNative, which wraps a stored native in a new function object.
// The set-up has to run after the listed built-ins are defined and before scripts can change them,
// since it captures whatever the globals hold at that moment.
struct Entry {
    int32_t table, index;
    const char* holder;  // a global's name, or "Object.prototype" and the like
    const char* name;
};

const Entry kEntries[] = {
    {100, 0, "", "escape"},
    {100, 1, "", "unescape"},
    {100, 2, "", "parseInt"},
    {100, 3, "", "parseFloat"},
    {101, 0, "Object.prototype", "watch"},
    {101, 1, "Object.prototype", "unwatch"},
    {101, 2, "Object.prototype", "addProperty"},
    {101, 3, "Object.prototype", "valueOf"},
    {101, 4, "Object.prototype", "toString"},
    {101, 5, "Object.prototype", "hasOwnProperty"},
    {101, 6, "Object.prototype", "isPrototypeOf"},
    {101, 7, "Object.prototype", "isPropertyEnumerable"},
    {101, 12, "AsBroadcaster", "broadcastMessage"},
    {252, 1, "Array.prototype", "push"},
    {252, 2, "Array.prototype", "pop"},
    {252, 3, "Array.prototype", "concat"},
    {252, 4, "Array.prototype", "shift"},
    {252, 5, "Array.prototype", "unshift"},
    {252, 6, "Array.prototype", "slice"},
    {252, 7, "Array.prototype", "join"},
    {252, 8, "Array.prototype", "splice"},
    {252, 9, "Array.prototype", "toString"},
    {252, 10, "Array.prototype", "sort"},
    {252, 11, "Array.prototype", "reverse"},
    {252, 12, "Array.prototype", "sortOn"},
    {200, 0, "Math", "abs"},
    {200, 1, "Math", "min"},
    {200, 2, "Math", "max"},
    {200, 3, "Math", "sin"},
    {200, 4, "Math", "cos"},
    {200, 5, "Math", "atan2"},
    {200, 6, "Math", "tan"},
    {200, 7, "Math", "exp"},
    {200, 8, "Math", "log"},
    {200, 9, "Math", "sqrt"},
    {200, 10, "Math", "round"},
    {200, 11, "Math", "random"},
    {200, 12, "Math", "floor"},
    {200, 13, "Math", "ceil"},
    {200, 14, "Math", "atan"},
    {200, 15, "Math", "asin"},
    {200, 16, "Math", "acos"},
    {200, 17, "Math", "pow"},
};

// Both numbers go through VqToInt32 first, so 101 and 3 become the key "101,3". A 32-bit integer
// takes at most 11 characters, so 40 bytes leave room for two, the comma and the terminator.
bool NativeKey(VqScriptVM& vm, double table, double index, VqScriptString*& key) {
    char text[40];
    const int32_t n = std::snprintf(text, sizeof text, "%d,%d", VqToInt32(table), VqToInt32(index));
    key = vm.Atom(text, n);
    return key != nullptr;
}

// A native of the reference's tables that the engine lacks: calling it
// does nothing, as an undefined method would, and is reported.
bool Missing(VqCall& c) {
    char name[48];
    // Undoes the packing in MakeNative: a tag of 13107218 is 200 << 16 | 18 and reads back as
    // table 200, index 18.
    std::snprintf(name, sizeof name, "ASnative(%d, %d)", c.callee->nativeTag >> 16, c.callee->nativeTag & 0xFFFF);
    c.vm.NoteUnsupported(name);
    return true;
}

// Returns false only when the key or the function object could not be made. With no table, or with
// numbers out of range, it returns true and leaves out undefined.
bool MakeNative(VqScriptVM& vm, VqObject* natives, double table, double index, VqValue& out) {
    out = VqValue();
    VqScriptString* key;
    if (!natives || !NativeKey(vm, table, index, key)) return natives == nullptr;
    VqProperty* p = natives->FindOwn(key);
    VqFunction* original = p ? VqAsFunction(p->value) : nullptr;
    if (!original) {
        const int32_t t = VqToInt32(table), i = VqToInt32(index);
        // Both numbers have to fit one 32-bit tag: 15 bits of table keep it from going negative,
        // and 16 bits of index keep it from spilling into the table.
        if (t < 0 || t > 0x7FFF || i < 0 || i > 0xFFFF) return true;
        VqFunction* stub = vm.NewNative(Missing, (t << 16) | i);
        out = VqValue::Object(stub);
        return stub != nullptr;
    }
    // The tag goes along with the native because one C++ function can serve several script methods
    // and tell them apart by it.
    VqFunction* copy = vm.NewNative(original->native, original->nativeTag, original->construct);
    out = VqValue::Object(copy);
    return copy != nullptr;
}

bool AsNative(VqCall& c) {
    double table, index;
    // Too few arguments count as success and leave the result as it was. With two or more,
    // reaching this return means a conversion failed, so it yields false.
    if (c.argc < 2 || !VqArgNumber(c, 0, table) || !VqArgNumber(c, 1, index)) return c.argc < 2;
    return MakeNative(c.vm, c.callee->primitive.AsObject(), table, index, c.result);
}

// ASSetNative(object, table, "name,name,...", first): the natives from
// first on as the object's methods; digits before a name are flags the
// reference reads, which these functions do not need.
bool AsSetNative(VqCall& c) {
    VqObject* target = c.Arg(0).AsObject();
    if (!target || c.argc < 3) return true;
    double table, index = 0;
    VqScriptString* names;
    if (!VqArgNumber(c, 1, table) || !VqArgString(c, 2, names)) return false;
    if (c.argc > 3 && !VqArgNumber(c, 3, index)) return false;
    // The loop makes atoms and functions while it still reads names->chars, so the string stays
    // rooted until the call ends.
    VqScriptVM::TempRoot keep(c.vm, VqValue::String(names));
    VqObject* natives = c.callee->primitive.AsObject();
    int32_t start = 0;
    // Runs one step past the end so that the last name, which has no comma after it, is handled
    // too. With table 252, first 1 and "push,,6pop", push gets index 1, index 2 is skipped and pop
    // gets index 3.
    for (int32_t i = 0; i <= names->length; ++i) {
        if (i < names->length && names->chars[i] != ',') continue;
        int32_t from = start;
        while (from < i && names->chars[from] >= '0' && names->chars[from] <= '9') ++from;
        start = i + 1;
        // An empty name, or one of digits alone, defines nothing but still uses up an index, so
        // later names keep their places.
        if (from == i) {
            index += 1;
            continue;
        }
        VqScriptString* name = c.vm.Atom(names->chars + from, i - from);
        VqValue fn;
        if (!name || !MakeNative(c.vm, natives, table, index, fn) || !c.vm.SetProperty(target, name, fn)) return false;
        index += 1;
    }
    return true;
}

// The own property along a dotted path, whatever version may see it.
VqValue Own(VqScriptVM& vm, VqObject* on, const char* name, int32_t n) {
    VqScriptString* atom = vm.Atom(name, n);
    VqProperty* p = on && atom ? on->FindOwn(vm.Key(atom)) : nullptr;
    return p ? p->value : VqValue();
}

// Walks the holder one dotted part at a time from the global object: "Object.prototype" reads
// Object, then prototype, then name. An empty holder skips the loop and reads name from the global
// object. A part that is missing or not an object makes the result undefined.
VqValue Lookup(VqScriptVM& vm, const char* holder, const char* name) {
    VqObject* at = vm.Global();
    for (const char* p = holder; *p && at;) {
        const char* dot = p;
        while (*dot && *dot != '.') ++dot;
        at = Own(vm, at, p, int32_t(dot - p)).AsObject();
        p = *dot ? dot + 1 : dot;
    }
    return Own(vm, at, name, int32_t(std::strlen(name)));
}

}  // namespace

bool VqInitNativeTable(VqScriptVM& vm) {
    VqFunction* asNative = vm.NewNative(AsNative);
    VqObject* natives = asNative ? vm.NewObject(nullptr) : nullptr;
    if (!natives) return false;
    // The table hangs off the function where scripts cannot reach it.
    asNative->primitive = VqValue::Object(natives);
    for (const Entry& e : kEntries) {
        const VqValue fn = Lookup(vm, e.holder, e.name);
        VqScriptString* key;
        if (!NativeKey(vm, e.table, e.index, key) || !natives->PutOwn(vm.heap, key, key, fn)) return false;
    }
    // These two come from VqAsciiCaseFunction, not from a global. Tag and index run opposite ways:
    // tag 1 is stored under "102,0" and tag 0 under "102,1".
    for (int32_t upper = 0; upper <= 1; ++upper) {
        VqFunction* f = vm.NewNative(VqAsciiCaseFunction(), upper ? 1 : 0);
        VqScriptString* key;
        if (!f || !NativeKey(vm, 102, upper ? 0 : 1, key) || !natives->PutOwn(vm.heap, key, key, VqValue::Object(f)))
            return false;
    }
    VqFunction* setNative = vm.NewNative(AsSetNative);
    if (!setNative) return false;
    setNative->primitive = VqValue::Object(natives);
    return vm.DefineValue(vm.Global(), "ASnative", VqValue::Object(asNative)) &&
           vm.DefineValue(vm.Global(), "ASSetNative", VqValue::Object(setNative));
}
