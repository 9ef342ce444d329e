// The global functions: number parsing, escape, the SWF 4 string
// functions as functions, getTimer, targetPath, the player's version and
// System.capabilities.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The 99 for other characters is above every radix up to 36, so a caller comparing with its radix
// stops there without a separate check.
int32_t DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

// Reads the longest run of digits and ignores what follows, so "12px" gives 12. The radix argument
// counts only when radixGiven is true; otherwise the text selects 16, 8 or 10.
double VqParseInt(const char* text, int32_t n, int32_t radix, bool radixGiven) {
    if (radixGiven && (radix < 2 || radix > 36)) return NAN;
    int32_t i = 0;
    bool negative = false;
    auto hexAt = [&](int32_t at) {
        return at + 1 < n && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
    };
    if (hexAt(0)) {
        // A 0x right at the start is skipped whatever the radix, and a
        // sign may follow it.
        i = 2;
        if (!radixGiven) radix = 16;
        // The sign is taken after the prefix here, so "0x-1F" gives -31.
        if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    } else {
        const int32_t start = i;
        while (i < n && IsSpace(uint8_t(text[i]))) ++i;
        // White space is remembered because it changes both tests below: the one for a signed 0x
        // and the one for octal.
        const bool spaced = i > start;
        bool sign = false;
        if (i < n && (text[i] == '-' || text[i] == '+')) {
            negative = text[i++] == '-';
            sign = true;
        }
        // A sign before 0x makes no number; after white space the 0 is read as a digit.
        if (sign && !spaced && hexAt(i)) return NAN;
        // A leading 0 is octal when only octal digits follow it to the end,
        // unless white space came first.
        if (!radixGiven) {
            bool octal = !spaced && i < n && text[i] == '0';
            // The scan runs to the end of the text, not just to the end of the digits. "017" is
            // octal and gives 15, but "018" and "017px" are read as decimal and give 18 and 17.
            for (int32_t j = i; octal && j < n; ++j) octal = text[j] >= '0' && text[j] <= '7';
            radix = octal ? 8 : 10;
        }
    }
    const int32_t first = i;
    double v = 0;
    for (; i < n; ++i) {
        const int32_t d = DigitValue(text[i]);
        if (d >= radix) break;
        // The sum is kept in a double, so a long run of digits loses precision instead of wrapping
        // as an integer would.
        v = v * radix + d;
    }
    // No digit was consumed, as with "0x" alone, an empty text or a first character outside the
    // radix.
    if (i == first) return NAN;
    return negative ? -v : v;
}

// Picks out the decimal number at the start by hand and passes only that to strtod, which would
// otherwise also accept forms such as hex or "inf". "0x10" therefore gives 0.
double VqParseFloat(const char* text, int32_t n) {
    int32_t i = 0;
    while (i < n && IsSpace(uint8_t(text[i]))) ++i;
    // The limits below keep this large enough: at most 140 bytes before the exponent, 10 for the
    // exponent and one for the final zero make 151. Raising a limit means checking this sum again.
    char buffer[160];
    int32_t len = 0;
    if (i < n && (text[i] == '-' || text[i] == '+')) buffer[len++] = text[i++];
    bool digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        if (len < 120) buffer[len++] = text[i];
        ++i;
        digits = true;
    }
    if (i < n && text[i] == '.') {
        buffer[len++] = '.';
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (len < 140) buffer[len++] = text[i];
            ++i;
            digits = true;
        }
    }
    // A digit on either side of the point is enough, so ".5" and "5." are numbers while "-" and
    // "." are not.
    if (!digits) return NAN;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        int32_t j = i + 1;
        // The exponent is collected apart and joined on only if it has a digit, so "2e+" is read
        // as 2.
        char exp[12];
        int32_t el = 0;
        exp[el++] = 'e';
        if (j < n && (text[j] == '+' || text[j] == '-')) exp[el++] = text[j++];
        bool expDigits = false;
        while (j < n && text[j] >= '0' && text[j] <= '9' && el < 10) {
            exp[el++] = text[j++];
            expDigits = true;
        }
        if (expDigits) {
            std::memcpy(buffer + len, exp, size_t(el));
            len += el;
        }
    }
    buffer[len] = 0;
    return std::strtod(buffer, nullptr);
}

namespace {

bool ParseIntFn(VqCall& c) {
    // Called with no argument it succeeds and leaves the result unset, without parsing anything.
    if (c.argc == 0) return true;
    VqScriptString* s;
    if (!VqArgString(c, 0, s)) return false;
    int32_t radix = 0;
    // An explicit undefined counts as no radix, so the prefix rules of VqParseInt still apply.
    const bool given = c.argc > 1 && !c.Arg(1).IsUndefined();
    if (given && !VqArgInteger(c, 1, radix)) return false;
    c.result = VqValue::Number(VqParseInt(s->chars, s->length, radix, given));
    return true;
}

bool ParseFloatFn(VqCall& c) {
    if (c.argc == 0) return true;
    VqScriptString* s;
    if (!VqArgString(c, 0, s)) return false;
    c.result = VqValue::Number(VqParseFloat(s->chars, s->length));
    return true;
}

bool IsNaNFn(VqCall& c) {
    double d;
    if (!VqArgNumber(c, 0, d)) return false;
    c.result = VqValue::Bool(std::isnan(d));
    return true;
}

bool IsFiniteFn(VqCall& c) {
    double d;
    if (!VqArgNumber(c, 0, d)) return false;
    c.result = VqValue::Bool(std::isfinite(d));
    return true;
}

// Every byte but letters and digits as %XX.
bool Escape(VqCall& c) {
    VqScriptString* s;
    if (!VqArgString(c, 0, s)) return false;
    // The product is taken in 64 bits so that it cannot overflow before the comparison. Text that
    // could grow past the limit is refused by its worst case, even if few bytes would need
    // escaping.
    if (int64_t(s->length) * 3 > VqHeap::kMaxStringLength) {
        c.vm.heap.exhausted = true;
        return false;
    }
    VqTArray<char> out;
    if (!out.SetCount(s->length * 3)) return false;
    int32_t k = 0;
    static const char kHex[] = "0123456789ABCDEF";
    // Before SWF 6 a movie's text is in its code page, one byte for each
    // character up to 255: those escape as that byte, not as UTF-8.
    const bool latin1 = c.vm.Version() < 6;
    for (int32_t i = 0; i < s->length; ++i) {
        uint8_t b = uint8_t(s->chars[i]);
        // Lead bytes C2 and C3 cover the characters 0x80 to 0xFF. For C3 A9 the bits join as 0xC0
        // | 0x29 = 0xE9, giving %E9, where version 6 and up gives %C3%A9.
        if (latin1 && (b == 0xC2 || b == 0xC3) && i + 1 < s->length && (uint8_t(s->chars[i + 1]) & 0xC0) == 0x80) {
            b = uint8_t(((b & 0x1F) << 6) | (uint8_t(s->chars[i + 1]) & 0x3F));
            ++i;
        }
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
            out[k++] = char(b);
        } else {
            out[k++] = '%';
            out[k++] = kHex[b >> 4];
            out[k++] = kHex[b & 15];
        }
    }
    VqScriptString* r = c.vm.NewString(out.Data(), k);
    if (!r) return false;
    c.result = VqValue::String(r);
    return true;
}

// DigitValue also accepts letters past F, so values from 16 up are turned into -1 here.
int32_t Hex(char ch) {
    const int32_t d = DigitValue(ch);
    return d < 16 ? d : -1;
}

bool Unescape(VqCall& c) {
    VqScriptString* s;
    if (!VqArgString(c, 0, s)) return false;
    VqTArray<char> out;
    // The input length is enough room: an escape takes three characters and writes at most two
    // bytes, and other characters write at most one.
    if (!out.SetCount(s->length)) return false;
    int32_t k = 0;
    // %XX is a byte and + a space; a % not followed by two hex digits
    // takes the character after it away with it.
    for (int32_t i = 0; i < s->length; ++i) {
        const char ch = s->chars[i];
        if (ch == '+') {
            out[k++] = ' ';
            continue;
        }
        if (ch != '%') {
            out[k++] = ch;
            continue;
        }
        // A digit that would lie past the end counts as invalid, so a cut-off escape takes the
        // same path as a malformed one.
        const int32_t hi = i + 1 < s->length ? Hex(s->chars[i + 1]) : -1;
        const int32_t lo = i + 2 < s->length ? Hex(s->chars[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
            const uint8_t b = uint8_t(hi * 16 + lo);
            if (c.vm.Version() < 6 && b >= 0x80) {
                // A byte of the code page is the character of that code.
                out[k++] = char(0xC0 | (b >> 6));
                out[k++] = char(0x80 | (b & 0x3F));
            } else {
                out[k++] = char(b);
            }
            i += 2;
        } else {
            // With the loop's own step this passes the % and one more character, so "%zz" leaves a
            // single "z".
            i += 1;
        }
    }
    VqScriptString* r = c.vm.NewString(out.Data(), k);
    if (!r) return false;
    c.result = VqValue::String(r);
    return true;
}

bool GetTimer(VqCall& c) {
    // Without a host there is no movie clock, and the time is 0.
    c.result = VqValue::Number(c.vm.Host() ? c.vm.Host()->MovieTime() : 0);
    return true;
}

// Stands behind updateAfterEvent, which scripts can call but which does nothing here.
bool Nothing(VqCall&) { return true; }

bool IntFn(VqCall& c) {
    double d;
    if (!VqArgNumber(c, 0, d)) return false;
    c.result = VqValue::Number(VqToInt32(d));
    return true;
}

bool RandomFn(VqCall& c) {
    double d;
    if (!VqArgNumber(c, 0, d)) return false;
    const int32_t m = VqToInt32(d);
    // A limit of zero or below gives 0 and draws no random number. Otherwise the draw is scaled by
    // the limit and rounded down to a whole number.
    c.result = VqValue::Number(m > 0 ? std::floor(VqScriptRandom(c.vm) * m) : 0);
    return true;
}

bool ReturnString(VqCall& c, const uint32_t* units, int32_t n) {
    VqScriptString* s = VqStringFromUnits(c.vm, units, n);
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

// Converts an argument to units, so that the string functions below count and index by unit
// instead of by UTF-8 byte.
bool ArgUnits(VqCall& c, int32_t i, VqTArray<uint32_t>& units) {
    VqScriptString* s;
    return VqArgString(c, i, s) && VqStringUnits(c.vm, s, units);
}

bool Chr(VqCall& c) {
    double d;
    if (!VqArgNumber(c, 0, d)) return false;
    // Only the low 16 bits count: 65601 is 0x10041 and gives "A". A code of 0 passes a count of 0
    // below and so makes an empty string.
    const uint32_t u = uint32_t(VqToInt32(d)) & 0xFFFF;
    VqScriptString* s = VqStringFromCodePoints(c.vm, &u, u ? 1 : 0);
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

bool Ord(VqCall& c) {
    VqTArray<uint32_t> units;
    if (!ArgUnits(c, 0, units)) return false;
    // An empty string has no first unit and gives 0.
    c.result = VqValue::Number(units.Count() ? double(units[0] & 0x7FFFFFFF) : 0);
    return true;
}

bool LengthFn(VqCall& c) {
    VqTArray<uint32_t> units;
    if (!ArgUnits(c, 0, units)) return false;
    c.result = VqValue::Number(units.Count());
    return true;
}

// substring(text, index, count): index from 1, a count below 0 to the end.
bool SubstringFn(VqCall& c) {
    VqTArray<uint32_t> units;
    int32_t index, count;
    if (!ArgUnits(c, 0, units) || !VqArgInteger(c, 1, index) || !VqArgInteger(c, 2, count)) return false;
    const int32_t n = units.Count();
    // The index is clamped before the count is added, so an index of 0 acts as 1 and costs no
    // characters. For "hello", index 2 and count 3 give from 1 and to 4, which is "ell".
    int32_t from = index - 1;
    if (from < 0) from = 0;
    if (from > n) from = n;
    // Added in 64 bits because a very large count would overflow 32 before it could be clamped to
    // the length.
    int64_t to = count < 0 ? n : int64_t(from) + count;
    if (to > n) to = n;
    return ReturnString(c, units.Data() + from, int32_t(to) - from);
}

bool TargetPathFn(VqCall& c) {
    VqObject* o = c.Arg(0).AsObject();
    // Anything but a host object leaves the result unset and is not an error; the same goes for a
    // path the host cannot give.
    if (!o || o->kind != VqObjectKind::Host || !c.vm.Host()) return true;
    char path[1024];
    int32_t n = 0;
    if (!c.vm.Host()->TargetPath(o, true, path, sizeof path, n)) return true;
    VqScriptString* s = c.vm.NewString(path, n);
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

bool TraceFn(VqCall& c) {
    // An undefined or absent argument uses the ready-made name and skips the string conversion.
    VqScriptString* s = c.vm.names.undefined;
    if (!c.Arg(0).IsUndefined() && !VqArgString(c, 0, s)) return false;
    if (c.vm.Host()) c.vm.Host()->Trace(s->chars, s->length);
    return true;
}

// Object.registerClass(symbol, class): the class the host gives the clips
// it makes of an exported symbol; kept in a table hanging off the function.
bool RegisterClass(VqCall& c) {
    // Set first so that each early return of true reports a refused registration to the script,
    // while returning false is kept for failures.
    c.result = VqValue::Bool(false);
    VqObject* table = c.callee->primitive.AsObject();
    if (!table || c.argc < 2) return true;
    VqScriptString* name;
    if (!VqArgString(c, 0, name)) return false;
    const VqValue cls = c.Arg(1);
    // Null is accepted as well as a function and is stored as the entry's value; the entry is not
    // removed.
    if (name->length == 0 || !(VqAsFunction(cls) || cls.IsNull())) return true;
    // The interned symbol is itself the key, without going through vm.Key. VqRegisteredClass looks
    // it up the same way, and the two must stay alike.
    VqScriptString* atom = c.vm.heap.Intern(name);
    if (!atom || !table->PutOwn(c.vm.heap, atom, atom, cls)) return false;
    c.result = VqValue::Bool(true);
    return true;
}

// Shared by getVersion, $version and System.capabilities.version, so that all three agree.
const char kVersion[] = "LNX 9,0,115,0";

bool GetVersion(VqCall& c) {
    c.result = c.vm.StringValue(kVersion);
    // An undefined value here means the string could not be made, which is reported as a failure.
    return !c.result.IsUndefined();
}

bool InitCapabilities(VqScriptVM& vm) {
    VqObject* system = vm.NewObject(nullptr);
    VqObject* caps = system ? vm.NewObject(nullptr) : nullptr;
    // A null caps also covers a failed system object, since caps is only allocated when system
    // exists.
    if (!caps || !vm.DefineValue(vm.Global(), "System", VqValue::Object(system)) ||
        !vm.DefineValue(system, "capabilities", VqValue::Object(caps), kPropBuiltin))
        return false;
    struct {
        const char* name;
        const char* text;
    } const texts[] = {
        {"version", kVersion},        {"os", "Linux"},       {"manufacturer", "Adobe Linux"},
        {"playerType", "StandAlone"}, {"language", "zh-CN"}, {"screenColor", "color"},
    };
    for (const auto& t : texts) {
        const VqValue v = vm.StringValue(t.text);
        if (v.IsUndefined() || !vm.DefineValue(caps, t.name, v, 0)) return false;
    }
    struct {
        const char* name;
        bool value;
    } const flags[] = {
        {"hasAudio", true},
        {"hasMP3", true},
        {"hasVideoEncoder", false},
        {"hasAudioEncoder", false},
        {"isDebugger", false},
        {"hasAccessibility", false},
        {"localFileReadDisable", false},
        {"hasPrinting", false},
        {"hasStreamingAudio", true},
        {"hasStreamingVideo", false},
        {"hasEmbeddedVideo", true},
        {"avHardwareDisable", true},
    };
    for (const auto& f : flags)
        if (!vm.DefineValue(caps, f.name, VqValue::Bool(f.value), 0)) return false;
    return vm.DefineValue(caps, "screenResolutionX", VqValue::Number(1024), 0) &&
           vm.DefineValue(caps, "screenResolutionY", VqValue::Number(768), 0) &&
           vm.DefineValue(caps, "screenDPI", VqValue::Number(72), 0) &&
           vm.DefineValue(caps, "pixelAspectRatio", VqValue::Number(1), 0);
}

}  // namespace

// Finds the class by walking from the global Object to its own registerClass and on to the table
// in that function's primitive. The walk uses the globals as they are at the call, so a script
// that replaces registerClass also hides the table. A broken step or an unknown symbol gives
// undefined.
VqValue VqRegisteredClass(VqScriptVM& vm, VqScriptString* symbol) {
    VqValue objectValue, fn;
    VqObject* g = vm.Global();
    if (!symbol || !vm.GetProperty(g, vm.Atom("Object"), objectValue, VqValue::Object(g))) return VqValue();
    VqObject* object = objectValue.AsObject();
    VqProperty* p = object ? object->FindOwn(vm.Key(vm.Atom("registerClass"))) : nullptr;
    VqObject* registerClass = p ? p->value.AsObject() : nullptr;
    VqObject* table = registerClass ? registerClass->primitive.AsObject() : nullptr;
    VqScriptString* atom = vm.heap.Intern(symbol);
    VqProperty* entry = table && atom ? table->FindOwn(atom) : nullptr;
    return entry ? entry->value : VqValue();
}

bool VqInitGlobalBuiltins(VqScriptVM& vm) {
    VqObject* g = vm.Global();
    struct {
        const char* name;
        VqNativeFunction fn;
    } const functions[] = {
        {"parseInt", ParseIntFn},
        {"parseFloat", ParseFloatFn},
        {"isNaN", IsNaNFn},
        {"isFinite", IsFiniteFn},
        {"escape", Escape},
        {"unescape", Unescape},
        {"getTimer", GetTimer},
        {"updateAfterEvent", Nothing},
        {"int", IntFn},
        {"random", RandomFn},
        {"chr", Chr},
        {"ord", Ord},
        {"mbchr", Chr},
        {"mbord", Ord},
        {"mblength", LengthFn},
        {"mbsubstring", SubstringFn},
        {"length", LengthFn},
        {"substring", SubstringFn},
        {"targetPath", TargetPathFn},
        {"trace", TraceFn},
        {"getVersion", GetVersion},
    };
    // Several names above share one function: the mb forms and the plain ones behave alike because
    // both work on units.
    for (const auto& f : functions)
        if (!vm.DefineNative(g, f.name, f.fn)) return false;
    VqValue objectValue;
    // Made by hand instead of with DefineNative because the function object itself is needed, to
    // carry the table of classes.
    VqFunction* registerClass = vm.NewNative(RegisterClass);
    VqObject* classes = registerClass ? vm.NewObject(nullptr) : nullptr;
    // Object must already be defined on the global object, so this initializer has to run after
    // the one that creates it; otherwise it fails here.
    if (!classes || !vm.GetProperty(g, vm.Atom("Object"), objectValue, VqValue::Object(g)) || !objectValue.IsObject())
        return false;
    // RegisterClass reaches this table through its callee, and VqRegisteredClass reads it from the
    // same slot.
    registerClass->primitive = VqValue::Object(classes);
    if (!vm.DefineValue(objectValue.object, "registerClass", VqValue::Object(registerClass), kPropBuiltin))
        return false;
    const VqValue version = vm.StringValue(kVersion);
    return !version.IsUndefined() && vm.DefineValue(g, "$version", version) &&
           vm.DefineValue(g, "NaN", VqValue::Number(NAN)) && vm.DefineValue(g, "Infinity", VqValue::Number(INFINITY)) &&
           InitCapabilities(vm);
}
