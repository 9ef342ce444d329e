// Conversions between values, as the reference player makes them for each
// movie version.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "script/vm.h"

// Writes n as text into out and returns the length snprintf reports. Whole numbers below 1e15 come
// out in full; others take up to 15 significant digits, so 0.1 + 0.2 gives "0.3" and 1e15 gives
// "1e+15".
int32_t VqFormatNumber(double n, char* out, int32_t capacity) {
    const char* fixed = nullptr;
    if (std::isnan(n))
        fixed = "NaN";
    else if (std::isinf(n))
        fixed = n > 0 ? "Infinity" : "-Infinity";
    else if (n == 0)
        fixed = "0";  // -0 too
    if (fixed) return std::snprintf(out, size_t(capacity), "%s", fixed);
    if (n == std::floor(n) && std::fabs(n) < 1e15) return std::snprintf(out, size_t(capacity), "%.0f", n);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", n);
    // C writes at least two exponent digits ("1e-07"); Flash writes them bare.
    char* e = std::strchr(buffer, 'e');
    if (e) {
        // The letter e and its sign stay as they are. For 1e-7 the buffer holds "1e-07", so first
        // moves from "07" to "7" and the text becomes "1e-7". The test of first[1] keeps the last
        // digit even when it is 0.
        char* digits = e + 2;
        char* first = digits;
        while (*first == '0' && first[1]) ++first;
        std::memmove(digits, first, std::strlen(first) + 1);
    }
    return std::snprintf(out, size_t(capacity), "%s", buffer);
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Tries the forms in turn: the SWF 4 prefix, hexadecimal, octal, then decimal. The order matters,
// since the decimal scan would read "030" as 30 and would turn down "0x1F" at the x. From SWF 5
// on, text that is not a number to its very end gives NaN.
double VqParseNumber(const char* text, int32_t n, uint8_t version) {
    int32_t i = 0;
    if (version < 5) {
        // SWF 4 reads what leading number there is, 0 when none.
        char buffer[64];
        // strtod needs a terminated string, so the text is copied and cut at 63 bytes to leave
        // room for the 0. "12px" gives 12 here, where later versions give NaN.
        int32_t len = n < 63 ? n : 63;
        std::memcpy(buffer, text, size_t(len));
        buffer[len] = 0;
        return std::strtod(buffer, nullptr);
    }
    // Hexadecimal only right at the start (white space before it gives NaN
    // or, from SWF 6 on, the text read as decimal).
    if (n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (version < 6) return NAN;
        double v = 0;
        // A sign may follow the prefix ("0x-2" is -2).
        double sign = 1;
        i = 2;
        if (i < n && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1 : 1;
        if (i == n) return NAN;
        // v is a double so that a long run of digits does not overflow an integer on the way.
        // "0x1F" goes 1, then 1 * 16 + 15 = 31; "0xFFFFFFFF" reaches 4294967295, which the signed
        // reading below turns into -1.
        for (; i < n; ++i) {
            char c = text[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return NAN;
            v = v * 16 + d;
        }
        // The digits are read as a 32-bit signed number.
        return sign * double(int32_t(uint32_t(std::fmod(v, 4294967296.0))));
    }
    // From SWF 6, a text that is a 0 and octal digits, signed or not, and
    // nothing else, is an octal number ("030" is 24, "-030" -24; " 030" and
    // "039" are decimal).
    {
        const int32_t s = n > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        if (version >= 6 && n > s + 1 && text[s] == '0') {
            double v = 0;
            int32_t j = s + 1;
            // "030" goes 3, then 3 * 8 + 0 = 24. A stop before the end, as at the point of "0.5"
            // or the 9 of "039", leaves i untouched, and the decimal scan starts afresh.
            for (; j < n && text[j] >= '0' && text[j] <= '7'; ++j) v = v * 8 + (text[j] - '0');
            if (j == n) return s && text[0] == '-' ? -v : v;
        }
    }
    while (i < n && IsSpace(text[i])) ++i;
    if (i == n) return NAN;
    char buffer[128];
    int32_t len = 0;
    const int32_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) buffer[len++] = text[i++];
    bool digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9' && len < 120) {
        buffer[len++] = text[i++];
        digits = true;
    }
    if (i < n && text[i] == '.') {
        buffer[len++] = text[i++];
        while (i < n && text[i] >= '0' && text[i] <= '9' && len < 120) {
            buffer[len++] = text[i++];
            digits = true;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "-" are
    // NaN.
    if (!digits) return NAN;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is read ahead with j, and i moves only once a digit is found. For "1e" or
        // "1e+" i stays on the e, so the end test below gives NaN.
        int32_t j = i + 1;
        char exp[16];
        int32_t el = 0;
        exp[el++] = 'e';
        if (j < n && (text[j] == '+' || text[j] == '-')) exp[el++] = text[j++];
        bool expDigits = false;
        while (j < n && text[j] >= '0' && text[j] <= '9' && el < 12) {
            exp[el++] = text[j++];
            expDigits = true;
        }
        if (expDigits) {
            std::memcpy(buffer + len, exp, size_t(el));
            len += el;
            i = j;
        }
    }
    // Digits beyond what the buffer holds cannot be read exactly; a text
    // with anything after its number is not a number.
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    // Trailing white space counts as something left over, so " 12" is 12 but "12 " is NaN.
    if (i != n || i == start) return NAN;
    buffer[len] = 0;
    return std::strtod(buffer, nullptr);
}

// Wraps modulo 2^32 and reads the result as signed; NaN and the infinities give 0. 4294967295
// gives -1, and -1.5 is cut to -1, raised to 4294967295 and read back as -1. The reduction comes
// before the cast because converting a double outside the integer's range is undefined in C++.
int32_t VqToInt32(double d) {
    if (!std::isfinite(d)) return 0;
    double t = std::trunc(d);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return int32_t(uint32_t(m));
}

// Without preferString the hint is 0, no preference, and not 2, which asks for a number: only 0
// lets a Date turn to its text first and lets the second method run after the first returned an
// object.
bool VqScriptVM::ToPrimitive(const VqValue& v, VqValue& out, bool preferString) {
    return ToPrimitiveHinted(v, out, preferString ? 1 : 0);
}

// Calls the object's own toString and valueOf to get a primitive. Hint 1 asks for a string, 2 for
// a number, 0 for neither. False means that a lookup or a call did not finish, and out is then not
// written. An object left in out is always of the Host kind.
bool VqScriptVM::ToPrimitiveHinted(const VqValue& v, VqValue& out, int32_t hint) {
    bool preferString = hint == 1;
    if (v.type != VqType::Object) {
        out = v;
        return true;
    }
    VqObject* o = v.object;
    // Host objects (clips) have no value of their own.
    if (o->kind == VqObjectKind::Host) {
        out = v;
        return true;
    }
    // Dates convert to their text first from SWF 6 on, as strings do.
    if (o->kind == VqObjectKind::Date && version_ >= 6 && hint == 0) preferString = true;
    VqScriptString* first = preferString ? names.toString : names.valueOf;
    VqScriptString* second = preferString ? names.valueOf : names.toString;
    bool called = false;
    for (VqScriptString* name : {first, second}) {
        VqValue fn;
        if (!GetProperty(o, name, fn, v)) return false;
        VqFunction* f = fn.IsObject() && fn.object->kind == VqObjectKind::Function
                            ? static_cast<VqFunction*>(fn.object)
                            : nullptr;
        // A name that holds no function is passed over whatever the hint, so with hint 2 toString
        // is still called when valueOf is missing.
        if (!f) continue;
        called = true;
        VqValue result;
        VqRunResult r = CallFunction(f, v, nullptr, 0, result, nullptr, false);
        if (r != VqRunResult::Done) return false;
        // A clip is a value of its own; a conversion asking for a kind
        // tries only its first method, only + tries both.
        if (result.type != VqType::Object || result.object->kind == VqObjectKind::Host) {
            out = result;
            return true;
        }
        if (hint == 1 || hint == 2) break;
    }
    // Conversions that gave only objects read as the kind's type; an object
    // with no conversion at all reads as undefined would.
    if (called) {
        VqScriptString* type = o->kind == VqObjectKind::Function ? names.typeFunction : Atom("[type Object]");
        if (!type) return false;
        out = VqValue::String(type);
    } else {
        out = VqValue::String(version_ >= 7 ? names.undefined : names.empty);
    }
    return true;
}

bool VqScriptVM::ToNumber(const VqValue& v, double& out) {
    switch (v.type) {
        case VqType::Undefined:
        case VqType::Null:
            out = version_ >= 7 ? NAN : 0;
            return true;
        case VqType::Boolean:
            out = v.boolean ? 1 : 0;
            return true;
        case VqType::Number:
            out = v.number;
            return true;
        case VqType::String:
            out = VqParseNumber(v.string->chars, v.string->length, version_);
            return true;
        case VqType::Object: {
            VqValue p;
            if (!ToPrimitiveHinted(v, p, 2)) return false;
            // What is still an object here is a clip, either v itself or one that a conversion
            // method returned, and it has no number.
            if (p.type == VqType::Object) {
                out = NAN;
                return true;
            }
            // An object whose valueOf gives undefined is NaN in every version.
            if (p.IsVoid()) {
                out = NAN;
                return true;
            }
            return ToNumber(p, out);
        }
    }
    out = NAN;
    return true;
}

bool VqScriptVM::ToString(const VqValue& v, VqScriptString*& out) {
    switch (v.type) {
        case VqType::Undefined:
            out = version_ >= 7 ? names.undefined : names.empty;
            return true;
        case VqType::Null:
            out = names.null;
            return true;
        case VqType::Boolean:
            out = v.boolean ? names.trueName : names.falseName;
            return true;
        case VqType::Number: {
            char buffer[48];
            int32_t n = VqFormatNumber(v.number, buffer, sizeof buffer);
            out = heap.NewString(buffer, n);
            return out != nullptr;
        }
        case VqType::String:
            out = v.string;
            return true;
        case VqType::Object: {
            VqObject* o = v.object;
            // Clips are handled before ToPrimitive, which would hand them back unchanged. Their
            // text is the target path, or names.empty when there is no host or it finds no path.
            if (o->kind == VqObjectKind::Host) {
                char path[1024];
                int32_t n = 0;
                if (host_ && host_->TargetPath(o, true, path, sizeof path, n)) {
                    out = heap.NewString(path, n);
                    return out != nullptr;
                }
                out = names.empty;
                return true;
            }
            // A String object's text is its own, whatever its toString says.
            if (o->kind == VqObjectKind::String && o->primitive.IsString()) {
                out = o->primitive.string;
                return true;
            }
            VqValue p;
            if (!ToPrimitive(v, p, true)) return false;
            if (p.type == VqType::Object) {
                out = o->kind == VqObjectKind::Function ? names.typeFunction : names.objectObject;
                return true;
            }
            // A toString returning undefined reads as "undefined" in every version.
            if (p.IsUndefined()) {
                out = names.undefined;
                return true;
            }
            if (!p.IsString()) {
                // A toString giving another primitive is no text either.
                out = Atom("[type Object]");
                return out != nullptr;
            }
            out = p.string;
            return true;
        }
    }
    out = names.empty;
    return true;
}

// Runs no script code and cannot fail: objects are true without being converted, even a Boolean
// object that holds false.
bool VqScriptVM::ToBoolean(const VqValue& v) const {
    switch (v.type) {
        case VqType::Undefined:
        case VqType::Null:
            return false;
        case VqType::Boolean:
            return v.boolean;
        case VqType::Number:
            return v.number != 0 && !std::isnan(v.number);
        case VqType::String:
            // Up to SWF 6 a string is true when it reads as a non-zero number.
            if (version_ >= 7) return v.string->length > 0;
            {
                // Here "0", "" and "abc" are false and "1" is true; from SWF 7 on, "0" and "abc"
                // are true as well, having a length.
                double d = VqParseNumber(v.string->chars, v.string->length, version_);
                return d != 0 && !std::isnan(d);
            }
        case VqType::Object:
            return true;
    }
    return false;
}

// Wraps a string, number or boolean in a new object and returns an object as it is. Null comes
// back for undefined and null, and also when the allocation fails, so callers must test for it.
VqObject* VqScriptVM::ToObject(const VqValue& v) {
    switch (v.type) {
        case VqType::Object:
            return v.object;
        case VqType::String:
        case VqType::Number:
        case VqType::Boolean: {
            VqObject* proto = v.type == VqType::String   ? stringProto
                              : v.type == VqType::Number ? numberProto
                                                         : booleanProto;
            VqObjectKind kind = v.type == VqType::String   ? VqObjectKind::String
                                : v.type == VqType::Number ? VqObjectKind::Number
                                                           : VqObjectKind::Boolean;
            auto* o = heap.New<VqObject>(kind);
            if (!o) return nullptr;
            o->proto = proto ? proto : objectProto_;
            o->primitive = v;
            return o;
        }
        default:
            return nullptr;
    }
}

// Converts nothing, so it runs no script code. NaN differs from itself and 0 equals -0, as C++
// compares doubles; strings compare by text, objects by identity.
bool VqScriptVM::StrictEquals(const VqValue& a, const VqValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case VqType::Undefined:
        case VqType::Null:
            return true;
        case VqType::Boolean:
            return a.boolean == b.boolean;
        case VqType::Number:
            return a.number == b.number;
        case VqType::String:
            return a.string->Equals(*b.string);
        case VqType::Object:
            return a.object == b.object;
    }
    return false;
}

// The return value says whether the conversions worked; the answer is in out, which means nothing
// after false.
bool VqScriptVM::Equals(const VqValue& a, const VqValue& b, bool& out) {
    if (a.type == b.type) {
        out = StrictEquals(a, b);
        return true;
    }
    if (a.IsVoid() && b.IsVoid()) {
        out = true;
        return true;
    }
    if (a.IsVoid() || b.IsVoid()) {
        // Up to SWF 5 undefined equals what converts to... nothing else.
        out = false;
        return true;
    }
    // Objects give their primitive first; two primitives of different
    // kinds compare as numbers (ECMA-262's rules, booleans as numbers).
    VqValue pa = a, pb = b;
    // Two objects share a type and were compared by identity above, so at most one side is
    // converted. An object whose valueOf gives "a", set against "a", is settled by the text
    // without going through numbers.
    if (pa.IsObject() && !pb.IsObject()) {
        if (!ToPrimitive(a, pa)) return false;
        if (pa.IsObject()) {
            out = false;
            return true;
        }
        if (pa.type == pb.type || (pa.IsVoid() && pb.IsVoid())) {
            out = StrictEquals(pa, pb) || (pa.IsVoid() && pb.IsVoid());
            return true;
        }
    } else if (pb.IsObject() && !pa.IsObject()) {
        if (!ToPrimitive(b, pb)) return false;
        if (pb.IsObject()) {
            out = false;
            return true;
        }
        if (pa.type == pb.type) {
            out = StrictEquals(pa, pb);
            return true;
        }
    }
    // Undefined from a valueOf must not reach ToNumber, which makes it 0 up to SWF 6 and would let
    // it equal 0.
    if (pa.IsVoid() || pb.IsVoid()) {
        out = pa.IsVoid() && pb.IsVoid();
        return true;
    }
    double x, y;
    if (!ToNumber(pa, x) || !ToNumber(pb, y)) return false;
    // true == "1" compares 1 with 1; "abc" == 0 compares NaN with 0 from SWF 5 on and is false.
    out = x == y;
    return true;
}

// Searches the object's prototype chain for the object in constructor's prototype property, and
// checks the interfaces listed on each prototype as it goes. A prototype property that cannot be
// read, or holds no object, gives false.
bool VqScriptVM::InstanceOf(VqObject* object, VqObject* constructor) {
    if (!object || !constructor) return false;
    VqValue protoValue;
    if (!GetProperty(constructor, names.prototype, protoValue, VqValue::Object(constructor))) return false;
    VqObject* proto = protoValue.AsObject();
    if (!proto) return false;
    int32_t depth = 0;
    // The walk begins at the object's prototype, not at the object itself. The depth limit ends it
    // on a circular chain; prototypes past the 256th are not looked at.
    for (VqObject* o = object->proto; o && depth < 256; o = o->proto, ++depth) {
        if (o == proto) return true;
        // Interfaces a class implements hang off its prototype.
        if (VqProperty* p = o->FindOwn(Key(names.interfaces))) {
            VqObject* list = p->value.AsObject();
            for (int32_t i = 0; list && i < list->PropertySlots(); ++i) {
                VqObject* iface = list->PropertyAt(i).key ? list->PropertyAt(i).value.AsObject() : nullptr;
                if (iface && iface != constructor) {
                    VqValue ip;
                    if (GetProperty(iface, names.prototype, ip, VqValue::Object(iface)) && ip.AsObject() == proto)
                        return true;
                } else if (iface == constructor) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Looks at the outer type only: a String object made by ToObject reads as names.object, not
// names.string.
VqScriptString* VqScriptVM::TypeOf(const VqValue& v) {
    switch (v.type) {
        case VqType::Undefined:
            return names.undefined;
        case VqType::Null:
            return names.null;
        case VqType::Boolean:
            return names.boolean;
        case VqType::Number:
            return names.number;
        case VqType::String:
            return names.string;
        case VqType::Object:
            if (v.object->kind == VqObjectKind::Function) return names.function;
            if (v.object->kind == VqObjectKind::Host) return names.movieclip;
            return names.object;
    }
    return names.undefined;
}
