// Property access: own properties, then the prototype chain, accessors made
// by addProperty, watchers, the host's names, arrays' length.
#include <cmath>
#include <cstring>

#include "script/vm.h"

namespace {

// Prototype chains longer than this are cut: a chain is data a script can
// make as long as it likes, and every lookup walks it.
constexpr int32_t kMaxProtoDepth = 256;

// The index an array property name stands for, or -1.
int32_t ArrayIndex(const VqScriptString* name) {
    // Only the canonical spelling counts: "0" and "12" are indexes, "", "07" and "-1" are not. Ten
    // digits at most keep the sum well inside 64 bits.
    const int32_t n = name->length;
    if (n == 0 || n > 10 || (n > 1 && name->chars[0] == '0')) return -1;
    int64_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char c = name->chars[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    // INT32_MAX itself is refused, so SetProperty can add one to an index without overflow: the
    // largest, 2147483646, gives the length 2147483647.
    return v < INT32_MAX ? int32_t(v) : -1;
}

}  // namespace

// Each version bit that is set can hide the property on its own, so bits combine: with both
// kPropVersion6 and kPropNotVersion6 set, version 6 and below miss it and version 7 sees it.
bool VqScriptVM::PropertyVisible(const VqProperty& p) const {
    const uint16_t f = p.flags;
    if (!(f & (kPropVersion6 | kPropNotVersion6 | kPropVersion7 | kPropVersion8 | kPropVersion9))) return true;
    if ((f & kPropVersion6) && version_ < 6) return false;
    if ((f & kPropNotVersion6) && version_ == 6) return false;
    if ((f & kPropVersion7) && version_ < 7) return false;
    if ((f & kPropVersion8) && version_ < 8) return false;
    if ((f & kPropVersion9) && version_ < 9) return false;
    return true;
}

// A property hidden from this version does not end the walk; the prototype's one is found instead.
// The result points into the holder's table, so it must not be kept across anything that may grow
// that table. When nothing is found, holder is left unwritten.
VqProperty* VqScriptVM::FindProperty(VqObject* object, VqScriptString* name, VqObject** holder) {
    VqScriptString* key = Key(name);
    int32_t depth = 0;
    for (VqObject* o = object; o && depth < kMaxProtoDepth; o = o->proto, ++depth) {
        VqProperty* p = o->FindOwn(key);
        if (p && PropertyVisible(*p)) {
            if (holder) *holder = o;
            return p;
        }
    }
    return nullptr;
}

// The getter is taken out of the property before the call, as the script it runs may move the
// table. A getter that is not a function succeeds with the default value; false means the call did
// not run to its end.
bool VqScriptVM::CallGetter(VqProperty& p, const VqValue& thisValue, VqValue& out) {
    VqObject* getter = p.value.AsObject();
    out = VqValue();
    if (!getter || getter->kind != VqObjectKind::Function) return true;
    return CallFunction(static_cast<VqFunction*>(getter), thisValue, nullptr, 0, out, nullptr, false) ==
           VqRunResult::Done;
}

bool VqScriptVM::CallSetter(VqProperty& p, const VqValue& thisValue, const VqValue& value) {
    VqObject* setter = p.setter;
    if (!setter || setter->kind != VqObjectKind::Function) return true;
    VqValue ignored;
    return CallFunction(static_cast<VqFunction*>(setter), thisValue, &value, 1, ignored, nullptr, false) ==
           VqRunResult::Done;
}

// True does not mean found: a missing name also succeeds and leaves the default value in out.
// False comes only from script that failed to finish. thisValue stays the value the lookup began
// with, so inherited getters work on that and not on the prototype holding them.
bool VqScriptVM::GetProperty(VqObject* object, VqScriptString* name, VqValue& out, const VqValue& thisValue) {
    out = VqValue();
    if (!object) return true;
    if (object->kind == VqObjectKind::Super) {
        // super.x reads the prototypes above the method's own.
        VqObject* level = object->constructorLink ? object->constructorLink->proto : nullptr;
        // The lookup moves to another object but keeps superThis as its this, so a getter found up
        // there still works on the method's own object.
        return GetProperty(level, name, out, VqValue::Object(object->superThis));
    }
    // The host is asked twice. This first call, with false, comes before the table and so
    // overrides script properties; the call with true in the loop below comes after an object's
    // own table has failed, and also reaches host objects further up the chain.
    if (object->kind == VqObjectKind::Host && object->host && host_ &&
        host_->GetHostMember(*object, name, false, out))
        return true;
    // An array's length lives in arrayLength and not in the table, so it has to be answered before
    // the table is searched.
    if (object->kind == VqObjectKind::Array && Key(name) == Key(names.length)) {
        out = VqValue::Number(object->arrayLength);
        return true;
    }
    if (object->kind == VqObjectKind::String && Key(name) == Key(names.length) && object->primitive.IsString()) {
        out = VqValue::Number(VqCharCount(*object->primitive.string, version_ >= 6));
        return true;
    }
    VqScriptString* key = Key(name);
    int32_t depth = 0;
    for (VqObject* o = object; o && depth < kMaxProtoDepth; o = o->proto, ++depth) {
        VqProperty* p = o->FindOwn(key);
        if (p && PropertyVisible(*p)) {
            if (p->flags & kPropAccessor) return CallGetter(*p, thisValue, out);
            out = p->value;
            return true;
        }
        if (o->kind == VqObjectKind::Host && o->host && host_ && host_->GetHostMember(*o, name, true, out))
            return true;
    }
    // __resolve answers names nothing else has (SWF 6 on).
    if (version_ >= 6 && key != Key(names.resolve)) {
        VqValue resolver;
        // FindProperty looks in the tables only, so no host is asked for the resolver, and one
        // made by addProperty is passed over. The resolver gets the name as written, not the
        // folded key.
        VqProperty* r = FindProperty(object, names.resolve);
        if (r && !(r->flags & kPropAccessor)) resolver = r->value;
        if (resolver.IsObject() && resolver.object->kind == VqObjectKind::Function) {
            VqValue arg = VqValue::String(name);
            return CallFunction(static_cast<VqFunction*>(resolver.object), thisValue, &arg, 1, out, nullptr,
                                false) == VqRunResult::Done;
        }
    }
    return true;
}

// Lets a watcher replace the value about to be stored. With no usable watcher the value passes
// unchanged; on false it is also unchanged, and SetProperty then stores nothing.
bool VqScriptVM::RunWatcher(VqObject* object, VqScriptString* key, VqScriptString* name, VqValue& value,
                            const VqValue& oldValue) {
    VqWatcher* w = object->FindWatcher(key);
    if (!w || w->running || !w->callback || w->callback->kind != VqObjectKind::Function) return true;
    // The callback's answer is what gets stored; it does not run again for
    // assignments it makes itself.
    w->running = true;
    VqValue args[4] = {VqValue::String(name), oldValue, value, w->data};
    VqValue result;
    VqFunction* callback = static_cast<VqFunction*>(w->callback);
    VqRunResult r = CallFunction(callback, VqValue::Object(object), args, 4, result, nullptr, false);
    // The entry is looked up again because the callback may have added or removed watchers, which
    // can move or drop the one w points to.
    if (VqWatcher* again = object->FindWatcher(key)) again->running = false;
    if (r != VqRunResult::Done) return false;
    value = result;
    return true;
}

void VqScriptVM::SetArrayLength(VqObject* array, int32_t length) {
    if (length < 0) length = 0;
    if (length < array->arrayLength) {
        // Elements at or past the new length go.
        for (int32_t i = 0; i < array->PropertySlots(); ++i) {
            VqProperty& p = array->PropertyAt(i);
            if (!p.key) continue;
            const int32_t index = ArrayIndex(p.key);
            if (index >= length) array->DeleteOwn(p.key);
        }
    }
    array->arrayLength = length;
}

// The order of checks decides who gets the value: host, array length, own accessor, read-only,
// inherited setter, watcher, and last the table. Assignments that are lost still return true;
// false means that script did not finish or memory ran out.
bool VqScriptVM::SetProperty(VqObject* object, VqScriptString* name, const VqValue& value) {
    // No property has the empty name: assignments to it are lost.
    if (!object || name->length == 0) return true;
    if (object->kind == VqObjectKind::Super) object = object->superThis;
    if (!object) return true;
    if (object->kind == VqObjectKind::Host && object->host && host_ && host_->SetHostMember(*object, name, value))
        return true;
    VqScriptString* key = Key(name);
    if (object->kind == VqObjectKind::Array && key == Key(names.length)) {
        double d;
        if (!ToNumber(value, d)) return false;
        // Fractions are cut and large values clamped: 3.7 gives 3 and 1e12 gives INT32_MAX.
        // Negative numbers, NaN and infinity give 0, which empties the array of its elements.
        SetArrayLength(object, std::isfinite(d) && d > 0 ? (d < INT32_MAX ? int32_t(d) : INT32_MAX) : 0);
        return true;
    }
    VqValue stored = value;
    VqProperty* own = object->FindOwn(key);
    // An assignment to a property hidden from this version makes it anew,
    // without its old attributes.
    const bool hiddenOwn = own && !PropertyVisible(*own);
    // From here the hidden property counts as absent, but its slot is still in the table.
    // hiddenOwn tells PutOwn to reuse that slot and clear its flags and setter.
    if (hiddenOwn) own = nullptr;
    if (own && (own->flags & kPropAccessor)) return CallSetter(*own, VqValue::Object(object), value);
    if (own && (own->flags & kPropReadOnly)) return true;
    if (!own) {
        // A setter further up the chain takes the assignment for this object.
        int32_t depth = 0;
        // The nearest visible property decides. A plain one stops the search, even if a setter
        // lies further up, and the new own property then shadows it.
        for (VqObject* o = object->proto; o && depth < kMaxProtoDepth; o = o->proto, ++depth) {
            VqProperty* p = o->FindOwn(key);
            if (p && PropertyVisible(*p)) {
                if (p->flags & kPropAccessor) return CallSetter(*p, VqValue::Object(object), value);
                break;
            }
        }
    }
    if (object->HasWatchers()) {
        // The watcher sees the object's own old value only; an inherited one is not passed, and
        // the default value stands in for it.
        const VqValue old = own ? own->value : VqValue();
        if (!RunWatcher(object, key, name, stored, old)) return false;
        own = object->FindOwn(key);  // the callback may have changed the table
        if (own && (own->flags & kPropReadOnly)) return true;
    }
    if (own) {
        own->value = stored;
    } else if (!object->PutOwn(heap, key, name, stored, 0, hiddenOwn)) {
        return false;
    }
    // Lookups walk the proto field and never read the table for it, so the field must follow each
    // store to this name. DeleteProperty clears it for the same reason.
    if (key == Key(names.proto)) object->proto = stored.AsObject();
    if (object->kind == VqObjectKind::Array) {
        const int32_t index = ArrayIndex(name);
        // Writing "5" to an array of length 2 makes the length 6. Other names give -1, which
        // cannot reach a length that is never negative.
        if (index >= object->arrayLength) object->arrayLength = index + 1;
    }
    return true;
}

// Only an own, visible property without kPropDontDelete can go; anything else gives false.
// Deleting an array's element leaves its length as it was.
bool VqScriptVM::DeleteProperty(VqObject* object, VqScriptString* name) {
    if (!object) return false;
    VqScriptString* key = Key(name);
    VqProperty* p = object->FindOwn(key);
    if (!p || !PropertyVisible(*p) || (p->flags & kPropDontDelete)) return false;
    object->DeleteOwn(key);
    if (key == Key(names.proto)) object->proto = nullptr;
    return true;
}

// Primitives have no table, so the lookup starts at their type's prototype, or at the general one
// while that is not set. The primitive itself is passed on as this. Types without members succeed
// with the default value.
bool VqScriptVM::GetMember(const VqValue& object, VqScriptString* name, VqValue& out) {
    out = VqValue();
    switch (object.type) {
        case VqType::Object:
            return GetProperty(object.object, name, out, object);
        case VqType::String:
            if (Key(name) == Key(names.length)) {
                out = VqValue::Number(VqCharCount(*object.string, version_ >= 6));
                return true;
            }
            return GetProperty(stringProto ? stringProto : objectProto_, name, out, object);
        case VqType::Number:
            return GetProperty(numberProto ? numberProto : objectProto_, name, out, object);
        case VqType::Boolean:
            return GetProperty(booleanProto ? booleanProto : objectProto_, name, out, object);
        default:
            return true;
    }
}

bool VqScriptVM::SetMember(const VqValue& object, VqScriptString* name, const VqValue& value) {
    // Assignments to primitives' members are lost, as on a fresh wrapper.
    return object.IsObject() ? SetProperty(object.object, name, value) : true;
}

// Names are appended to out, which is not cleared first, in the spelling they were first written.
// False means the list could not grow.
bool VqScriptVM::EnumerableNames(VqObject* object, VqTArray<VqScriptString*>& out) {
    // Newest first, each object before its prototype; a name seen once is
    // not given again, even when a later one is hidden.
    int32_t depth = 0;
    for (VqObject* o = object; o && depth < kMaxProtoDepth; o = o->proto, ++depth) {
        for (int32_t i = o->PropertySlots() - 1; i >= 0; --i) {
            const VqProperty& p = o->PropertyAt(i);
            if (!p.key || !PropertyVisible(p)) continue;
            bool shadowed = false;
            // Nearer objects are searched without regard to flags, so an own "x" marked
            // kPropDontEnum also keeps the prototype's "x" out of the list.
            for (VqObject* below = object; below != o && !shadowed; below = below->proto)
                shadowed = below->FindOwn(p.key) != nullptr;
            if (!shadowed && !(p.flags & kPropDontEnum) && !out.Add(p.name)) return false;
        }
    }
    return true;
}
