// Error, and AsBroadcaster: the listener lists that objects broadcast to.
#include <initializer_list>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

// Handles Error both with and without new. Only the constructing path fills in the object; the
// other hands the same callee and arguments to Construct and returns what that makes.
bool ErrorConstruct(VqCall& c) {
    VqObject* o = c.This();
    if (!c.constructing || !o) {
        // Called as a function it makes an error as new does.
        VqValue made;
        if (!c.vm.Construct(c.callee, c.args, c.argc, made)) return false;
        c.result = made;
        return true;
    }
    // With no argument, or undefined, no own message is stored, so a read of message finds the
    // default that VqInitErrorBuiltins puts on the prototype.
    if (c.argc > 0 && !c.Arg(0).IsUndefined() && !c.vm.SetProperty(o, c.vm.names.message, c.Arg(0))) return false;
    c.result = VqValue::Object(o);
    return true;
}

bool ErrorToString(VqCall& c) {
    // The text is the message property alone; name is not consulted. Without a this object message
    // stays undefined and that is what gets converted.
    VqObject* o = c.This();
    VqValue message;
    if (o && !c.vm.GetProperty(o, c.vm.names.message, message, c.thisValue)) return false;
    VqScriptString* s;
    if (!c.vm.ToString(message, s)) return false;
    c.result = VqValue::String(s);
    return true;
}

// ---- AsBroadcaster ----

VqScriptString* ListenersName(VqScriptVM& vm) { return vm.Atom("_listeners"); }

// False means a failure to pass on, while true with a null list means there is nothing to work on.
// Callers must therefore test both the result and the pointer.
bool Listeners(VqCall& c, VqObject*& list) {
    list = nullptr;
    VqObject* o = c.This();
    VqScriptString* name = ListenersName(c.vm);
    // A missing this object is not an error and gives true with a null list. If the object exists
    // but the atom could not be made, it gives false.
    if (!o || !name) return o == nullptr;
    VqValue v;
    if (!c.vm.GetProperty(o, name, v, c.thisValue)) return false;
    list = v.AsObject();
    return true;
}

// Removes the first element strictly equal to v; whether there was one.
bool RemoveFrom(VqScriptVM& vm, VqObject* list, const VqValue& v, bool& found) {
    found = false;
    int32_t length;
    if (!VqObjectLength(vm, list, length)) return false;
    for (int32_t i = 0; i < length; ++i) {
        VqValue e;
        if (!VqGetIndex(vm, list, i, e)) return false;
        if (!VqScriptVM::StrictEquals(e, v)) continue;
        found = true;
        // Closes the gap by moving later elements down one place, then shortens the list. Removing
        // b from [a, b, c] copies c to index 1 and sets the length to 2.
        for (int32_t j = i + 1; j < length; ++j) {
            VqValue next;
            if (!VqGetIndex(vm, list, j, next) || !VqSetIndex(vm, list, j - 1, next)) return false;
        }
        // A real array has its length set directly; another object used as a list keeps length as
        // an ordinary property, so it is written through SetProperty.
        if (list->kind == VqObjectKind::Array)
            vm.SetArrayLength(list, length - 1);
        else if (!vm.SetProperty(list, vm.names.length, VqValue::Number(length - 1)))
            return false;
        return true;
    }
    return true;
}

bool AddListener(VqCall& c) {
    VqObject* list;
    if (!Listeners(c, list)) return false;
    // Set before the list is looked at, so addListener answers true even when the object has no
    // listener list.
    c.result = VqValue::Bool(true);
    if (!list) return true;
    bool found;
    // Removing the listener first keeps a repeated add from making a second entry, and moves it to
    // the end: adding a to [a, b] gives [b, a].
    if (!RemoveFrom(c.vm, list, c.Arg(0), found)) return false;
    // The length must be read after the removal, since that may have shortened the list; it is the
    // index at which the listener is appended.
    int32_t length;
    if (!VqObjectLength(c.vm, list, length) || !VqSetIndex(c.vm, list, length, c.Arg(0))) return false;
    return list->kind == VqObjectKind::Array || c.vm.SetProperty(list, c.vm.names.length, VqValue::Number(length + 1));
}

bool RemoveListener(VqCall& c) {
    VqObject* list;
    if (!Listeners(c, list)) return false;
    bool found = false;
    // Without a list found keeps its false, so the script is told that nothing was removed.
    if (list && !RemoveFrom(c.vm, list, c.Arg(0), found)) return false;
    c.result = VqValue::Bool(found);
    return true;
}

bool BroadcastMessage(VqCall& c) {
    VqObject* list;
    if (!Listeners(c, list)) return false;
    if (!list || c.argc == 0) return true;
    VqScriptString* name;
    if (!VqArgString(c, 0, name)) return false;
    // The name is interned because it serves as the member key looked up on each listener below.
    name = c.vm.heap.Intern(name);
    if (!name) return false;
    // The listeners as they are now: those added or removed by a handler
    // change the next broadcast.
    VqValueList* copy = VqNewValueList(c.vm);
    if (!copy) return false;
    // The copy is held only by this local pointer, so it is rooted while handlers run script that
    // can allocate and collect.
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(copy));
    int32_t length;
    if (!VqObjectLength(c.vm, list, length)) return false;
    for (int32_t i = 0; i < length; ++i) {
        VqValue e;
        if (!VqGetIndex(c.vm, list, i, e) || !copy->Add(c.vm.heap, e)) return false;
    }
    for (int32_t i = 0; i < copy->Count(); ++i) {
        const VqValue listener = (*copy)[i];
        VqValue fn;
        if (!c.vm.GetMember(listener, name, fn)) return false;
        VqFunction* f = VqAsFunction(fn);
        // A listener without a function of that name is passed over, and the rest still get the
        // message.
        if (!f) continue;
        VqValue ignored;
        // The message name is dropped from the arguments: broadcastMessage("onKey", 1, 2) calls
        // onKey(1, 2) with the listener as this. A handler that does not finish as Done ends the
        // broadcast.
        if (c.vm.CallFunction(f, listener, c.args + 1, c.argc - 1, ignored, nullptr, false) != VqRunResult::Done)
            return false;
    }
    // This depends on the list having had entries, not on whether a handler was found. For an
    // empty list the result is left unset.
    if (length > 0) c.result = VqValue::Bool(true);
    return true;
}

bool Initialize(VqCall& c) {
    VqObject* o = c.Arg(0).AsObject();
    VqObject* self = c.This();
    if (!o || !self) return true;
    // The listener functions come from AsBroadcaster as it is now; the
    // broadcast function is what _global.ASnative(101, 12) gives, made anew.
    VqValue asNative, broadcast;
    VqScriptString* asNativeName = c.vm.Atom("ASnative");
    VqScriptString* broadcastName = c.vm.Atom("broadcastMessage");
    if (!asNativeName || !broadcastName ||
        !c.vm.GetProperty(c.vm.Global(), asNativeName, asNative, VqValue::Object(c.vm.Global())))
        return false;
    // If ASnative is not a function, broadcast stays undefined and is still stored on the object
    // below.
    if (VqFunction* f = VqAsFunction(asNative)) {
        VqValue args[2] = {VqValue::Number(101), VqValue::Number(12)};
        if (c.vm.CallFunction(f, VqValue(), args, 2, broadcast, nullptr, false) != VqRunResult::Done) return false;
    }
    if (!c.vm.SetProperty(o, broadcastName, broadcast)) return false;
    static const char* const kMethods[] = {"addListener", "removeListener"};
    for (const char* m : kMethods) {
        VqScriptString* name = c.vm.Atom(m);
        VqValue fn;
        if (!name || !c.vm.GetProperty(self, name, fn, c.thisValue) || !c.vm.SetProperty(o, name, fn)) return false;
    }
    // A fresh array is stored each time, so initializing an object again drops the listeners it
    // had.
    VqObject* listeners = c.vm.NewArray(0);
    VqScriptString* name = ListenersName(c.vm);
    if (!listeners || !name || !c.vm.SetProperty(o, name, VqValue::Object(listeners))) return false;
    // The flags can only be added once the properties exist, so this comes after all the stores.
    // It looks at own properties only, and one that is not found is skipped.
    for (const char* m : {"broadcastMessage", "addListener", "removeListener", "_listeners"}) {
        VqProperty* p = o->FindOwn(c.vm.Key(c.vm.Atom(m)));
        if (p) p->flags |= kPropDontEnum | kPropDontDelete;
    }
    return true;
}

}  // namespace

bool VqInitErrorBuiltins(VqScriptVM& vm) {
    VqObject* proto = vm.NewObject(nullptr);
    VqFunction* error = proto ? vm.NewNative(ErrorConstruct) : nullptr;
    // A failed prototype also leaves error null, so this one test covers both allocations.
    if (!error) return false;
    bool ok = vm.DefineValue(error, "prototype", VqValue::Object(proto), kPropDontEnum | kPropDontDelete) &&
              vm.DefineValue(proto, "constructor", VqValue::Object(error), kPropBuiltin) &&
              vm.DefineValue(proto, "message", VqValue::String(vm.names.error), kPropBuiltin) &&
              vm.DefineValue(proto, "name", VqValue::String(vm.names.error), kPropBuiltin) &&
              vm.DefineNative(proto, "toString", ErrorToString, 0, kPropBuiltin) &&
              vm.DefineValue(vm.Global(), "Error", VqValue::Object(error), kPropDontEnum | kPropVersion6);
    VqObject* broadcaster = vm.NewObject(nullptr);
    if (!ok || !broadcaster) return false;
    return vm.DefineNative(broadcaster, "initialize", Initialize, 0, kPropBuiltin) &&
           vm.DefineNative(broadcaster, "addListener", AddListener, 0, kPropBuiltin) &&
           vm.DefineNative(broadcaster, "removeListener", RemoveListener, 0, kPropBuiltin) &&
           vm.DefineNative(broadcaster, "broadcastMessage", BroadcastMessage, 0, kPropBuiltin) &&
           vm.DefineValue(vm.Global(), "AsBroadcaster", VqValue::Object(broadcaster), kPropDontEnum | kPropVersion6);
}
