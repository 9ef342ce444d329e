// Number and Boolean: the wrapper classes, toString with a radix, the
// constants.
#include <cfloat>
#include <cmath>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

// The primitive of this: the wrapper's, or this itself when it is of the kind.
bool ThisPrimitive(VqCall& c, VqType type, VqObjectKind kind, VqValue& out) {
    // out is written only on success. On false the callers choose their own fallback: toString
    // gives the object text, valueOf gives this back.
    if (c.thisValue.type == type) {
        out = c.thisValue;
        return true;
    }
    VqObject* o = c.This();
    // The kind and the type of the stored primitive must both match before the primitive is used.
    if (o && o->kind == kind && o->primitive.type == type) {
        out = o->primitive;
        return true;
    }
    return false;
}

bool NumberConstruct(VqCall& c) {
    // Number() without an argument is 0, not NaN.
    double d = 0;
    if (c.argc > 0 && !VqArgNumber(c, 0, d)) return false;
    VqObject* o = c.This();
    if (c.constructing && o) {
        // Under new, the object already made becomes the wrapper in place; kind and primitive are
        // the two fields ThisPrimitive checks later. A plain call returns the bare number.
        o->kind = VqObjectKind::Number;
        o->primitive = VqValue::Number(d);
        c.result = VqValue::Object(o);
        return true;
    }
    c.result = VqValue::Number(d);
    return true;
}

// Digits of the integer part in a radix of 2 to 36.
int32_t FormatRadix(double d, int32_t radix, char* out) {
    // The fraction is dropped here, so 3.7 prints as 3. The 64-bit type lets the lowest 32-bit
    // value be negated without overflow.
    int64_t v = VqToInt32(d);
    char digits[72];
    int32_t n = 0;
    const bool negative = v < 0;
    uint64_t u = uint64_t(negative ? -v : v);
    // Digits come out lowest first and are reversed below: 26 in radix 16 gives 'a' (26 % 16 =
    // 10), then '1', and is written as "1a". The do loop makes zero print one digit.
    do {
        const uint32_t digit = uint32_t(u % uint64_t(radix));
        digits[n++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        u /= uint64_t(radix);
    } while (u);
    int32_t k = 0;
    if (negative) out[k++] = '-';
    while (n) out[k++] = digits[--n];
    // The terminator is not part of the returned length. The longest case, 32 binary digits with a
    // sign, fits the caller's 80 bytes.
    out[k] = 0;
    return k;
}

bool NumberToString(VqCall& c) {
    VqValue v;
    if (!ThisPrimitive(c, VqType::Number, VqObjectKind::Number, v)) {
        // Not a number: what Object's toString gives.
        c.result = VqValue::String(c.vm.names.objectObject);
        return true;
    }
    // An undefined radix counts as none and leaves 10.
    int32_t radix = 10;
    if (c.argc > 0 && !c.Arg(0).IsUndefined() && !VqArgInteger(c, 0, radix)) return false;
    char buffer[80];
    int32_t n;
    // A radix outside 2 to 36 falls back to the ordinary format, and so do NaN and the infinities,
    // which have no integer digits to print.
    if (radix < 2 || radix > 36 || radix == 10 || !std::isfinite(v.number))
        n = VqFormatNumber(v.number, buffer, sizeof buffer);
    else
        n = FormatRadix(v.number, radix, buffer);
    VqScriptString* s = c.vm.NewString(buffer, n);
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

bool NumberValueOf(VqCall& c) {
    VqValue v;
    // A this that holds no number is returned unchanged, so valueOf doesn't fail on it.
    c.result = ThisPrimitive(c, VqType::Number, VqObjectKind::Number, v) ? v : c.thisValue;
    return true;
}

bool BooleanConstruct(VqCall& c) {
    const bool b = c.argc > 0 && c.vm.ToBoolean(c.Arg(0));
    VqObject* o = c.This();
    if (c.constructing && o) {
        o->kind = VqObjectKind::Boolean;
        o->primitive = VqValue::Bool(b);
        c.result = VqValue::Object(o);
        return true;
    }
    // Called as a function without arguments, Boolean gives a default VqValue rather than false;
    // new Boolean() wraps false.
    c.result = c.argc > 0 ? VqValue::Bool(b) : VqValue();
    return true;
}

bool BooleanToString(VqCall& c) {
    VqValue v;
    if (!ThisPrimitive(c, VqType::Boolean, VqObjectKind::Boolean, v)) {
        c.result = VqValue::String(c.vm.names.objectObject);
        return true;
    }
    c.result = VqValue::String(v.boolean ? c.vm.names.trueName : c.vm.names.falseName);
    return true;
}

bool BooleanValueOf(VqCall& c) {
    VqValue v;
    c.result = ThisPrimitive(c, VqType::Boolean, VqObjectKind::Boolean, v) ? v : c.thisValue;
    return true;
}

// proto and fn are usable by the caller only when this returns true, since a failure part way can
// leave either of them null.
bool MakeClass(VqScriptVM& vm, const char* name, VqNativeFunction ctor, VqObject*& proto, VqFunction*& fn) {
    proto = vm.NewObject(nullptr);
    fn = proto ? vm.NewNative(ctor) : nullptr;
    // Constructor and prototype are linked both ways before the global name is defined, so a class
    // found by its name is complete in that respect.
    return fn && vm.DefineValue(fn, "prototype", VqValue::Object(proto), kPropDontEnum | kPropDontDelete) &&
           vm.DefineValue(proto, "constructor", VqValue::Object(fn), kPropBuiltin) &&
           vm.DefineValue(vm.Global(), name, VqValue::Object(fn));
}

}  // namespace

bool VqInitNumberBuiltins(VqScriptVM& vm) {
    VqObject *numberProto, *booleanProto;
    VqFunction *number, *boolean;
    if (!MakeClass(vm, "Number", NumberConstruct, numberProto, number)) return false;
    // The prototype is recorded only after its class was made in full, and Number is finished
    // before Boolean begins.
    vm.numberProto = numberProto;
    if (!MakeClass(vm, "Boolean", BooleanConstruct, booleanProto, boolean)) return false;
    vm.booleanProto = booleanProto;
    const uint16_t constant = kPropDontEnum | kPropDontDelete | kPropReadOnly;
    // Methods go on the prototypes and constants on the Number constructor itself. MIN_VALUE is
    // the smallest positive double, a subnormal, which is why it is spelled out: DBL_MIN is the
    // smallest normal one.
    return vm.DefineNative(numberProto, "toString", NumberToString, 0, kPropBuiltin) &&
           vm.DefineNative(numberProto, "valueOf", NumberValueOf, 0, kPropBuiltin) &&
           vm.DefineNative(booleanProto, "toString", BooleanToString, 0, kPropBuiltin) &&
           vm.DefineNative(booleanProto, "valueOf", BooleanValueOf, 0, kPropBuiltin) &&
           vm.DefineValue(number, "MAX_VALUE", VqValue::Number(DBL_MAX), constant) &&
           vm.DefineValue(number, "MIN_VALUE", VqValue::Number(4.9406564584124654e-324), constant) &&
           vm.DefineValue(number, "NaN", VqValue::Number(NAN), constant) &&
           vm.DefineValue(number, "NEGATIVE_INFINITY", VqValue::Number(-INFINITY), constant) &&
           vm.DefineValue(number, "POSITIVE_INFINITY", VqValue::Number(INFINITY), constant);
}
