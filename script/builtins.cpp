/*
 * Starts the built-in families in order and gives them shared helpers: argument conversion, access
 * to elements by index, random numbers and a list for holding values. Elements are reached through
 * string keys made from their index, so the same helpers serve arrays and plain objects. A false
 * or null result passes straight up through the callers. VqValueList charges its buffer to the
 * heap as it grows and refunds it when destroyed.
 */
#include "script/builtins.h"

#include <cmath>
#include <cstdio>

#include "script/vm.h"

VqScriptString* VqIndexAtom(VqScriptVM& vm, int32_t index) {
    char digits[16];
    const int32_t n = std::snprintf(digits, sizeof digits, "%d", index);
    return vm.Atom(digits, n);
}

// The chain stops at the first failure. The object family goes before the array family, which
// looks up the global Array constructor and fails without it.
bool VqScriptVM::InitBuiltins() {
    return VqInitObjectBuiltins(*this) && VqInitArrayBuiltins(*this) && VqInitStringBuiltins(*this) &&
           VqInitNumberBuiltins(*this) && VqInitMathBuiltins(*this) && VqInitGlobalBuiltins(*this) &&
           VqInitTimerBuiltins(*this) && VqInitErrorBuiltins(*this) && VqInitDateBuiltins(*this) &&
           VqInitNativeTable(*this);
}

bool VqInTime(VqScriptVM& vm, int32_t step) { return (step & 4095) != 4095 || !vm.OverTime(); }

bool VqArgString(VqCall& c, int32_t i, VqScriptString*& out) { return c.vm.ToString(c.Arg(i), out); }

bool VqArgNumber(VqCall& c, int32_t i, double& out) { return c.vm.ToNumber(c.Arg(i), out); }

// The range tests come before the cast because converting an out-of-range double to int32_t is
// undefined. 3e9 gives INT32_MAX, -3.7 gives -3.
int32_t VqClampInteger(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(d);  // truncates toward zero
}

bool VqArgInteger(VqCall& c, int32_t i, int32_t& out) {
    double d;
    if (!c.vm.ToNumber(c.Arg(i), d)) return false;
    out = VqClampInteger(d);
    return true;
}

VqFunction* VqAsFunction(const VqValue& v) {
    return v.IsObject() && v.object->kind == VqObjectKind::Function ? static_cast<VqFunction*>(v.object) : nullptr;
}

bool VqObjectLength(VqScriptVM& vm, VqObject* o, int32_t& out) {
    out = 0;
    if (!o) return true;
    if (o->kind == VqObjectKind::Array) {
        out = o->arrayLength;
        return true;
    }
    VqValue v;
    double d;
    if (!vm.GetProperty(o, vm.names.length, v, VqValue::Object(o)) || !vm.ToNumber(v, d)) return false;
    // NaN fails d > 0 and so counts as 0, as negative lengths do; 3.9 becomes 3.
    out = d > 0 ? VqClampInteger(d) : 0;
    return true;
}

bool VqGetIndex(VqScriptVM& vm, VqObject* o, int32_t i, VqValue& out) {
    VqScriptString* key = VqIndexAtom(vm, i);
    if (!key) return false;
    return vm.GetProperty(o, key, out, VqValue::Object(o));
}

bool VqSetIndex(VqScriptVM& vm, VqObject* o, int32_t i, const VqValue& v) {
    VqScriptString* key = VqIndexAtom(vm, i);
    return key && vm.SetProperty(o, key, v);
}

VqObject* VqNewArrayOf(VqScriptVM& vm, const VqValue* values, int32_t n) {
    VqObject* a = vm.NewArray(0);
    if (!a) return nullptr;
    // Making the keys allocates, so the new array is rooted here; the caller must keep the values
    // themselves reachable.
    VqScriptVM::TempRoot keep(vm, VqValue::Object(a));
    for (int32_t i = 0; i < n; ++i) {
        VqScriptString* key = VqIndexAtom(vm, i);
        if (!key || !a->PutOwn(vm.heap, vm.Key(key), key, values[i])) return nullptr;
    }
    a->arrayLength = n;
    return a;
}

double VqScriptRandom(VqScriptVM& vm) {
    uint64_t& x = vm.mathRandom;
    // Zero means not yet seeded: the shifts below would turn a zero state into zero for ever.
    if (x == 0)
        x = 0x2545F4914F6CDD1Dull ^ (uint64_t(vm.Host() ? vm.Host()->MovieTime() : 0) << 17) ^
            uint64_t(reinterpret_cast<uintptr_t>(&vm));
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The top 53 bits are scaled by 2 to the power -53, so the largest result stays just below 1.
    return double(x >> 11) * (1.0 / 9007199254740992.0);
}

// ---- VqValueList ----

VqValueList::~VqValueList() {
    if (charged_) charged_->Refund(chargedBytes_);
}

void VqValueList::Trace(VqHeap& heap) {
    VqObject::Trace(heap);
    for (const VqValue& v : items_) heap.Mark(v);
}

bool VqValueList::Add(VqHeap& heap, const VqValue& v) {
    const int32_t before = items_.Capacity();
    if (!items_.Add(v)) return false;
    const int32_t after = items_.Capacity();
    // Only growth of the buffer is charged: going from 4 to 8 slots charges four values. If the
    // heap refuses, the value is taken off again.
    if (after > before) {
        const size_t more = size_t(after - before) * sizeof(VqValue);
        if (!heap.Charge(more)) {
            items_.SetCount(items_.Count() - 1);
            return false;
        }
        charged_ = &heap;
        chargedBytes_ += more;
    }
    return true;
}

VqValueList* VqNewValueList(VqScriptVM& vm) {
    VqValueList* list = vm.heap.New<VqValueList>();
    if (list) list->proto = vm.ObjectPrototype();
    return list;
}
