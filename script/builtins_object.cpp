// The classes the language itself stands on: Object, Function and the
// global functions that change properties' attributes.
#include <cstring>
#include <initializer_list>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

// Builds Object, Function and Array, links them to their prototypes, and supplies the natives that
// inspect and change an object's own properties. A name given by a script is converted to a string
// and interned, then mapped by vm.Key to the key that property and watcher lookups use; keys are
// compared by pointer, so both steps are needed. Natives return false when a conversion or
// allocation fails, while an unsuitable this or argument ends in true with a plain result. Setup
// has an order: the Function constructor must be stored in the VM before the methods are made.
VqScriptString* ArgAtom(VqCall& c, int32_t i) {
    VqScriptString* s;
    if (!c.vm.ToString(c.Arg(i), s)) return nullptr;
    return c.vm.heap.Intern(s);
}

// ---- Object ----

bool ObjectConstruct(VqCall& c) {
    const VqValue v = c.Arg(0);
    // An object argument is handed back itself, with or without new, so no copy is made.
    if (v.IsObject()) {
        c.result = v;
        return true;
    }
    // new Object() is the object new made, which names its constructor.
    if (c.constructing && c.This() && (v.IsVoid() || c.argc == 0)) {
        c.result = c.thisValue;
        return true;
    }
    // A call without a usable value gets a fresh object; other primitives go through ToObject,
    // which can fail.
    VqObject* o = v.IsVoid() || c.argc == 0 ? c.vm.NewObject(nullptr) : c.vm.ToObject(v);
    if (!o) return false;
    c.result = VqValue::Object(o);
    return true;
}

bool ObjectToString(VqCall& c) {
    // There are two answers: the function text for functions, and the general object text for
    // everything else, a missing this included.
    VqObject* o = c.This();
    c.result = VqValue::String(o && o->kind == VqObjectKind::Function ? c.vm.names.typeFunction
                                                                      : c.vm.names.objectObject);
    return true;
}

bool ObjectValueOf(VqCall& c) {
    c.result = c.thisValue;
    return true;
}

bool ObjectHasOwnProperty(VqCall& c) {
    VqObject* o = c.This();
    VqScriptString* name = c.argc > 0 ? ArgAtom(c, 0) : nullptr;
    // A null name has two causes: no argument, which leads to the answer false, and a failed
    // conversion, which must stop the call.
    if (c.argc > 0 && !name) return false;
    VqProperty* p = o && name ? o->FindOwn(c.vm.Key(name)) : nullptr;
    // Own properties count whatever versions they are hidden from.
    c.result = VqValue::Bool(p != nullptr);
    return true;
}

bool ObjectIsPropertyEnumerable(VqCall& c) {
    VqObject* o = c.This();
    VqScriptString* name = c.argc > 0 ? ArgAtom(c, 0) : nullptr;
    if (c.argc > 0 && !name) return false;
    VqProperty* p = o && name ? o->FindOwn(c.vm.Key(name)) : nullptr;
    // A missing property and one flagged kPropDontEnum give the same answer, false.
    c.result = VqValue::Bool(p && !(p->flags & kPropDontEnum));
    return true;
}

bool ObjectIsPrototypeOf(VqCall& c) {
    VqObject* self = c.This();
    VqObject* o = c.Arg(0).AsObject();
    bool found = false;
    int32_t depth = 0;
    // The walk starts at the argument's prototype, so an object is not its own prototype. The
    // depth limit ends the loop on a circular chain; an ancestor more than 256 steps up is not
    // found.
    for (VqObject* p = o ? o->proto : nullptr; p && !found && depth < 256; p = p->proto, ++depth) found = p == self;
    c.result = VqValue::Bool(found);
    return true;
}

// Checking the type first keeps v.object from being read in a value that holds something else.
bool IsFunction(const VqValue& v) { return v.IsObject() && v.object->kind == VqObjectKind::Function; }

bool ObjectAddProperty(VqCall& c) {
    VqObject* o = c.This();
    // False is set in advance, so the early returns below report a refused property to the script
    // without failing the call.
    c.result = VqValue::Bool(false);
    if (!o || c.argc < 2) return true;
    VqScriptString* name = ArgAtom(c, 0);
    if (!name) return false;
    const VqValue getter = c.Arg(1), setter = c.Arg(2);
    // A name, a getter, and a setter that is a function or null.
    if (name->length == 0 || !IsFunction(getter) || !(IsFunction(setter) || setter.IsNull())) return true;
    VqScriptString* key = c.vm.Key(name);
    VqProperty* p = o->FindOwn(key);
    // A property that already exists keeps its user flags when it turns into an accessor; a new
    // one starts with none.
    const uint16_t keep = p ? uint16_t(p->flags & kPropUserFlags) : 0;
    if (!o->PutOwn(c.vm.heap, key, name, getter, uint16_t(keep | kPropAccessor), true)) return false;
    // The getter travels as the property's value, but the setter is stored in the slot directly.
    // The lookup is repeated because p was null if the name is new.
    p = o->FindOwn(key);
    p->setter = setter.AsObject();
    // A null setter leaves a getter alone, and the property is marked read-only.
    if (!p->setter) p->flags |= kPropReadOnly;
    c.result = VqValue::Bool(true);
    return true;
}

bool ObjectWatch(VqCall& c) {
    VqObject* o = c.This();
    c.result = VqValue::Bool(false);
    // Without a function as the second argument the answer is false and nothing is registered.
    // Whether the property exists is not checked, so a name can be watched before it is set.
    if (!o || c.argc < 2 || !IsFunction(c.Arg(1))) return true;
    VqScriptString* name = ArgAtom(c, 0);
    if (!name) return false;
    // The watcher is filed under the key, not the name as written, so that unwatch finds it by the
    // same mapping. The third argument is stored with it as given.
    VqWatcher w{c.vm.Key(name), c.Arg(1).object, c.Arg(2), false};
    if (!o->AddWatcher(c.vm.heap, w)) return false;
    c.result = VqValue::Bool(true);
    return true;
}

bool ObjectUnwatch(VqCall& c) {
    VqObject* o = c.This();
    VqScriptString* name = c.argc > 0 ? ArgAtom(c, 0) : nullptr;
    if (c.argc > 0 && !name) return false;
    // True needs an object, a name and a watcher that RemoveWatcher reports as removed.
    c.result = VqValue::Bool(o && name && o->RemoveWatcher(c.vm.Key(name)));
    return true;
}

// ---- Function ----

bool FunctionConstruct(VqCall& c) {
    // new Function() makes an object with no code: calling it does nothing.
    VqObject* o = c.vm.NewObject(nullptr);
    if (!o) return false;
    c.result = VqValue::Object(o);
    return true;
}

bool FunctionCall(VqCall& c) {
    VqObject* self = c.This();
    // On a this that is not a function, the call succeeds and c.result stays as it came in. The
    // test also guards the cast to VqFunction below.
    if (!self || self->kind != VqObjectKind::Function) return true;
    VqValue thisValue = c.Arg(0);
    // The first argument is the callee's this and is not passed on: f.call(o, 1, 2) has argc 3 and
    // hands over two values starting at args + 1. With argc 0 or 1 the count is 0 and the pointer
    // isn't moved.
    const int32_t argc = c.argc > 1 ? c.argc - 1 : 0;
    VqRunResult r = c.vm.CallFunction(static_cast<VqFunction*>(self), thisValue, c.args + (c.argc > 1 ? 1 : 0), argc,
                                      c.result, nullptr, false);
    return r == VqRunResult::Done;
}

bool FunctionApply(VqCall& c) {
    VqObject* self = c.This();
    if (!self || self->kind != VqObjectKind::Function) return true;
    VqObject* list = c.Arg(1).AsObject();
    int32_t n = 0;
    // Without a list object the function is called with no arguments.
    if (list) {
        VqValue length;
        double d = 0;
        if (!c.vm.GetProperty(list, c.vm.names.length, length, c.Arg(1)) || !c.vm.ToNumber(length, d)) return false;
        // NaN and negative lengths fail d > 0 and become 0, 2.9 becomes 2, and anything from 65536
        // up is cut to 65536. The range is tested before the cast, as converting a double that
        // doesn't fit an int32_t is undefined.
        n = d > 0 ? (d < 65536 ? int32_t(d) : 65536) : 0;
    }
    // The elements are copied to an array the collector sees.
    VqObject* args = c.vm.NewArray(0);
    if (!args) return false;
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(args));
    // CallFunction reads its arguments from this plain array; the script array above holds the
    // same values to keep them alive.
    VqTArray<VqValue> values;
    if (!values.SetCount(n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        VqValue v;
        VqScriptString* key = VqIndexAtom(c.vm, i);
        if (!key || !c.vm.GetProperty(list, key, v, c.Arg(1))) return false;
        values[i] = v;
        // The value is stored in the rooted array before the next element is fetched, because a
        // fetch can run a getter and allocate.
        if (!args->PutOwn(c.vm.heap, c.vm.Key(key), key, v)) return false;
    }
    VqRunResult r = c.vm.CallFunction(static_cast<VqFunction*>(self), c.Arg(0), values.Data(), n, c.result, nullptr,
                                      false);
    return r == VqRunResult::Done;
}

// ---- Array: only what making one needs; its methods come with the built-ins ----

bool ArrayConstruct(VqCall& c) {
    VqObject* a = c.vm.NewArray(0);
    if (!a) return false;
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(a));
    // One numeric argument is a length, any other arguments are the elements: Array(3) is empty
    // with length 3, Array("3") and Array(3, 4) hold one and two elements.
    if (c.argc == 1 && c.args[0].IsNumber()) {
        const double d = c.args[0].number;
        // Fractions are cut, so 2.7 gives 2; negative numbers, NaN and values from INT32_MAX up
        // give 0.
        a->arrayLength = d > 0 && d < INT32_MAX ? int32_t(d) : 0;
    } else {
        for (int32_t i = 0; i < c.argc; ++i) {
            VqScriptString* key = VqIndexAtom(c.vm, i);
            if (!key || !a->PutOwn(c.vm.heap, c.vm.Key(key), key, c.args[i])) return false;
        }
        a->arrayLength = c.argc;
    }
    c.result = VqValue::Object(a);
    return true;
}

// ---- ASSetPropFlags(object, names, set, clear) ----

bool MatchesName(VqScriptVM& vm, const VqValue& list, VqScriptString* key, bool& matches) {
    // The answer goes out through matches; the return value only tells whether the list could be
    // read.
    matches = false;
    // A null list stands for all properties, __proto__ included.
    if (list.IsNull()) {
        matches = true;
        return true;
    }
    if (!list.IsObject() && !list.IsUndefined()) {
        // A comma-separated list of names (a number names itself).
        VqScriptString* text;
        if (!vm.ToString(list, text)) return false;
        const VqScriptString* s = text;
        int32_t start = 0;
        // The loop runs one step past the text so that the last name is closed without a comma.
        // For "a,bc", i = 1 yields "a" and sets start to 2, then i = 4 yields the two characters
        // "bc". Spaces are kept as part of a name.
        for (int32_t i = 0; i <= s->length; ++i) {
            if (i < s->length && s->chars[i] != ',') continue;
            VqScriptString* name = vm.Atom(s->chars + start, i - start);
            if (!name) return false;
            if (vm.Key(name) == key) {
                matches = true;
                return true;
            }
            start = i + 1;
        }
        return true;
    }
    VqObject* array = list.AsObject();
    // An undefined list ends here and matches nothing.
    if (!array) return true;
    for (int32_t i = 0; i < array->PropertySlots(); ++i) {
        const VqProperty& p = array->PropertyAt(i);
        // In an array the names are the values of its properties, not their keys. The __proto__
        // entry is passed over, as its value is a link and not a listed name.
        if (!p.key || p.key == vm.Key(vm.names.proto)) continue;
        VqScriptString* s;
        if (!vm.ToString(p.value, s)) return false;
        VqScriptString* name = vm.heap.Intern(s);
        if (!name) return false;
        if (vm.Key(name) == key) {
            matches = true;
            return true;
        }
    }
    return true;
}

bool SetPropFlags(VqCall& c) {
    VqObject* o = c.Arg(0).AsObject();
    // With fewer than three arguments, or a first one that is no object, nothing changes and no
    // error is raised.
    if (!o || c.argc < 3) return true;
    double set = 0, clear = 0;
    if (!c.vm.ToNumber(c.Arg(2), set)) return false;
    if (c.argc > 3 && !c.vm.ToNumber(c.Arg(3), clear)) return false;
    // Both masks are cut to kPropUserFlags, so a script can't touch the other flag bits from here.
    const uint16_t setBits = uint16_t(VqToInt32(set) & kPropUserFlags);
    const uint16_t clearBits = uint16_t(VqToInt32(clear) & kPropUserFlags);
    for (int32_t i = 0; i < o->PropertySlots(); ++i) {
        VqProperty& p = o->PropertyAt(i);
        if (!p.key) continue;
        bool matches = false;
        // The list is read afresh for each property. If that fails part way, the flags changed so
        // far stay changed.
        if (!MatchesName(c.vm, c.Arg(1), p.key, matches)) return false;
        // Clearing comes before setting, so a bit present in both masks ends up set.
        if (matches) p.flags = uint16_t((p.flags & ~clearBits) | setBits);
    }
    return true;
}

}  // namespace

bool VqInitObjectBuiltins(VqScriptVM& vm) {
    VqObject* global = vm.Global();
    VqObject* objectProto = vm.ObjectPrototype();
    VqObject* functionProto = vm.FunctionPrototype();

    VqFunction* object = vm.NewNative(ObjectConstruct);
    VqFunction* function = vm.NewNative(FunctionConstruct, 0, FunctionConstruct);
    VqFunction* array = vm.NewNative(ArrayConstruct, 0, ArrayConstruct);
    if (!object || !function || !array) return false;
    // Functions made from here on name Function as their constructor; the
    // three made before it get theirs now.
    vm.functionConstructor = function;
    vm.arrayConstructor = array;
    const uint16_t hidden = kPropDontEnum | kPropDontDelete;
    // Once ok turns false, the && chains below skip all remaining definitions and the failure
    // reaches the return.
    bool ok = true;
    for (VqFunction* made : {object, function, array})
        ok = ok && vm.DefineValue(made, "constructor", VqValue::Object(function), hidden);
    // Each constructor and its prototype point at each other, and Function's prototype is tied to
    // Object's through __proto__, which lets functions reach Object's methods.
    ok = ok && vm.DefineValue(object, "prototype", VqValue::Object(objectProto), hidden) &&
         vm.DefineValue(objectProto, "constructor", VqValue::Object(object), hidden) &&
         vm.DefineValue(function, "prototype", VqValue::Object(functionProto), hidden) &&
         vm.DefineValue(functionProto, "constructor", VqValue::Object(function), hidden) &&
         vm.DefineValue(functionProto, "__proto__", VqValue::Object(objectProto), hidden) &&
         vm.DefineValue(array, "prototype", VqValue::Object(vm.ArrayPrototype()), hidden) &&
         vm.DefineValue(vm.ArrayPrototype(), "constructor", VqValue::Object(array), hidden);
    // toString and valueOf are defined with the default flags; the other methods carry
    // kPropVersion6.
    ok = ok && vm.DefineNative(objectProto, "toString", ObjectToString) &&
         vm.DefineNative(objectProto, "valueOf", ObjectValueOf) &&
         vm.DefineNative(objectProto, "hasOwnProperty", ObjectHasOwnProperty, 0, kPropDontEnum | kPropVersion6) &&
         vm.DefineNative(objectProto, "isPropertyEnumerable", ObjectIsPropertyEnumerable, 0, kPropDontEnum | kPropVersion6) &&
         vm.DefineNative(objectProto, "isPrototypeOf", ObjectIsPrototypeOf, 0, kPropDontEnum | kPropVersion6) &&
         vm.DefineNative(objectProto, "addProperty", ObjectAddProperty, 0, kPropDontEnum | kPropVersion6) &&
         vm.DefineNative(objectProto, "watch", ObjectWatch, 0, kPropDontEnum | kPropVersion6) &&
         vm.DefineNative(objectProto, "unwatch", ObjectUnwatch, 0, kPropDontEnum | kPropVersion6);
    ok = ok && vm.DefineNative(functionProto, "call", FunctionCall, 0, hidden | kPropVersion6) &&
         vm.DefineNative(functionProto, "apply", FunctionApply, 0, hidden | kPropVersion6);
    // The global names come last, after constructors and prototypes are filled in.
    ok = ok && vm.DefineValue(global, "Object", VqValue::Object(object)) &&
         vm.DefineValue(global, "Function", VqValue::Object(function), kPropDontEnum | kPropVersion6) &&
         vm.DefineValue(global, "Array", VqValue::Object(array)) &&
         vm.DefineNative(global, "ASSetPropFlags", SetPropFlags);
    return ok;
}
