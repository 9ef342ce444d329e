// ASnative(table, index): the built-in functions by the numbers the
// reference player knows them by. Each call makes a new function object
// for the original native, whatever scripts have since put in its place.
#include <cstdio>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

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

bool NativeKey(VqScriptVM& vm, double table, double index, VqScriptString*& key) {
    char text[40];
    const int32_t n = std::snprintf(text, sizeof text, "%d,%d", VqToInt32(table), VqToInt32(index));
    key = vm.Atom(text, n);
    return key != nullptr;
}

bool AsNative(VqCall& c) {
    double table, index;
    if (c.argc < 2 || !VqArgNumber(c, 0, table) || !VqArgNumber(c, 1, index)) return c.argc < 2;
    VqObject* natives = c.callee->primitive.AsObject();
    VqScriptString* key;
    if (!natives || !NativeKey(c.vm, table, index, key)) return natives == nullptr;
    VqProperty* p = natives->FindOwn(key);
    VqFunction* original = p ? VqAsFunction(p->value) : nullptr;
    if (!original) return true;
    VqFunction* copy = c.vm.NewNative(original->native, original->nativeTag, original->construct);
    if (!copy) return false;
    c.result = VqValue::Object(copy);
    return true;
}

bool Lookup(VqScriptVM& vm, const char* path, VqObject*& out) {
    out = vm.Global();
    const char* at = path;
    while (*at && out) {
        const char* dot = at;
        while (*dot && *dot != '.') ++dot;
        VqScriptString* name = vm.Atom(at, int32_t(dot - at));
        VqValue v;
        if (!name || !vm.GetProperty(out, name, v, VqValue::Object(out))) return false;
        out = v.AsObject();
        at = *dot ? dot + 1 : dot;
    }
    return true;
}

}  // namespace

bool VqInitNativeTable(VqScriptVM& vm) {
    VqFunction* asNative = vm.NewNative(AsNative);
    VqObject* natives = asNative ? vm.NewObject(nullptr) : nullptr;
    if (!natives) return false;
    // The table hangs off the function where scripts cannot reach it.
    asNative->primitive = VqValue::Object(natives);
    for (const Entry& e : kEntries) {
        VqObject* holder;
        if (!Lookup(vm, e.holder, holder)) return false;
        VqScriptString* name = vm.Atom(e.name);
        VqValue fn;
        if (!name || !holder || !vm.GetProperty(holder, name, fn, VqValue::Object(holder))) return false;
        VqScriptString* key;
        if (!NativeKey(vm, e.table, e.index, key) || !natives->PutOwn(vm.heap, key, key, fn)) return false;
    }
    for (int32_t upper = 0; upper <= 1; ++upper) {
        VqFunction* f = vm.NewNative(VqAsciiCaseFunction(), upper ? 1 : 0);
        VqScriptString* key;
        if (!f || !NativeKey(vm, 102, upper ? 0 : 1, key) || !natives->PutOwn(vm.heap, key, key, VqValue::Object(f)))
            return false;
    }
    return vm.DefineValue(vm.Global(), "ASnative", VqValue::Object(asNative));
}
