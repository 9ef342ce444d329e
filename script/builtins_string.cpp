// String: the wrapper class and its methods. From SWF 6 on strings are
// indexed by character (UTF-8 code point), before it by byte, as their
// length is.
#include <cmath>
#include <cstring>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

// A string as its units: code points (SWF 6 on) or bytes. A byte that
// starts no valid UTF-8 sequence is its own unit, kept as it was.
constexpr uint32_t kRawByte = 0x80000000u;

// Turns a text into units whose positions are the indexes scripts use. It returns false when
// memory is short, and then out must not be used.
bool Decode(VqScriptVM& vm, const VqScriptString* s, VqTArray<uint32_t>& out) {
    // Four bytes a character for as long as the native runs: the heap
    // must have room for them.
    const size_t bytes = size_t(s->length) * sizeof(uint32_t);
    if (vm.heap.LiveBytes() + bytes > vm.heap.Limit()) {
        vm.heap.exhausted = true;
        return false;
    }
    // A text has at most as many units as bytes, so the byte count is enough room; the count is
    // cut to the real one at the end.
    if (!out.SetCount(s->length)) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s->chars);
    const int32_t n = s->length;
    int32_t k = 0;
    if (vm.Version() < 6) {
        for (int32_t i = 0; i < n; ++i) out[k++] = p[i];
        out.SetCount(k);
        return true;
    }
    for (int32_t i = 0; i < n;) {
        const uint8_t b = p[i];
        // The lead byte tells how many bytes follow. A byte that can't start a sequence, such as a
        // stray continuation byte, gives -1.
        int32_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The last byte of the sequence must lie inside the text, so a character cut off at the
        // end is invalid.
        bool valid = extra >= 0 && i + extra < n;
        for (int32_t j = 1; valid && j <= extra; ++j) {
            valid = (p[i + j] & 0xC0) == 0x80;
            // Each following byte adds six bits: C3 A9 starts as 3, and (3 << 6) | 0x29 is 0xE9.
            cp = (cp << 6) | (p[i + j] & 0x3F);
        }
        if (!valid) {
            // The top bit can't clash with a code point, which takes 21 bits at most. Only one
            // byte is consumed, so the next byte gets its own chance to start a character.
            out[k++] = kRawByte | b;
            ++i;
            continue;
        }
        out[k++] = cp;
        i += extra + 1;
    }
    out.SetCount(k);
    return true;
}

// Writes one unit and returns its length in bytes. A raw byte goes back as the single byte it came
// from even in UTF-8 mode, which keeps damaged text unchanged through decoding and encoding. out
// needs room for four bytes.
int32_t EncodeUnit(uint32_t u, bool utf8, char* out) {
    if (u & kRawByte || !utf8) {
        out[0] = char(u & 0xFF);
        return 1;
    }
    return VqEncodeUtf8(u, out);
}

VqScriptString* EncodeAs(VqScriptVM& vm, const uint32_t* units, int32_t n, bool utf8) {
    // The first pass only measures, so that the string can be allocated once at its exact size.
    // The 64-bit sum can't overflow before it is checked against the limit.
    int64_t bytes = 0;
    char scratch[4];
    for (int32_t i = 0; i < n; ++i) bytes += EncodeUnit(units[i], utf8, scratch);
    if (bytes > VqHeap::kMaxStringLength) {
        vm.heap.exhausted = true;
        return nullptr;
    }
    VqScriptString* s = vm.NewString(nullptr, int32_t(bytes));
    if (!s) return nullptr;
    int32_t at = 0;
    // This pass must use the same utf8 setting as the measuring one, or the bytes would not match
    // the allocated length.
    for (int32_t i = 0; i < n; ++i) at += EncodeUnit(units[i], utf8, s->chars + at);
    s->chars[at] = 0;
    return s;
}

VqScriptString* Encode(VqScriptVM& vm, const uint32_t* units, int32_t n) {
    // This is the same version test as in Decode, so units are written back the way they were
    // read.
    return EncodeAs(vm, units, n, vm.Version() >= 6);
}

// The string a method works on: the wrapper's, the primitive's, or this
// converted.
bool ThisString(VqCall& c, VqScriptString*& out) {
    const VqValue& t = c.thisValue;
    if (t.IsString()) {
        out = t.string;
        return true;
    }
    VqObject* o = t.AsObject();
    // A wrapper's string is taken directly, without the general conversion; other values, such as
    // the number 12, go through ToString, which can fail.
    if (o && o->kind == VqObjectKind::String && o->primitive.IsString()) {
        out = o->primitive.string;
        return true;
    }
    return c.vm.ToString(t, out);
}

// A text next to its units. The original string is kept so that Result can return it when a method
// selects all of it.
struct Units {
    VqScriptString* text = nullptr;
    VqTArray<uint32_t> u;
    int32_t Count() const { return u.Count(); }
};

bool ThisUnits(VqCall& c, Units& units) {
    if (!ThisString(c, units.text)) return false;
    return Decode(c.vm, units.text, units.u);
}

// Sets the result to the units from from up to, but not including, to. An empty or reversed range
// gives the shared empty string; otherwise both ends must lie within the text, which callers
// ensure by clamping or testing first.
bool Result(VqCall& c, const Units& units, int32_t from, int32_t to) {
    if (to <= from) {
        c.result = VqValue::String(c.vm.names.empty);
        return true;
    }
    // The whole range returns the original string without encoding. This holds only while the
    // units are unmodified, so ChangeCase, which edits them, encodes for itself.
    if (from == 0 && to == units.Count()) {
        c.result = VqValue::String(units.text);
        return true;
    }
    VqScriptString* s = Encode(c.vm, units.u.Data() + from, to - from);
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool StringConstruct(VqCall& c) {
    VqScriptString* s = c.vm.names.empty;
    if (c.argc > 0 && !VqArgString(c, 0, s)) return false;
    VqObject* o = c.This();
    // With new the object at hand becomes the wrapper that ThisString unpacks; a plain call
    // returns the primitive string.
    if (c.constructing && o) {
        o->kind = VqObjectKind::String;
        o->primitive = VqValue::String(s);
        c.result = VqValue::Object(o);
        return true;
    }
    c.result = VqValue::String(s);
    return true;
}

// Serves both toString and valueOf. A this that is neither a string nor a String wrapper leaves
// c.result untouched.
bool ToStringMethod(VqCall& c) {
    VqObject* o = c.This();
    if (c.thisValue.IsString()) {
        c.result = c.thisValue;
    } else if (o && o->kind == VqObjectKind::String) {
        c.result = o->primitive;
    }
    return true;
}

bool CharAt(VqCall& c) {
    Units units;
    int32_t i;
    if (!ThisUnits(c, units) || !VqArgInteger(c, 0, i)) return false;
    // An index outside the text gives an empty string, where charCodeAt gives NaN.
    if (i < 0 || i >= units.Count()) return Result(c, units, 0, 0);
    return Result(c, units, i, i + 1);
}

bool CharCodeAt(VqCall& c) {
    Units units;
    int32_t i;
    if (!ThisUnits(c, units) || !VqArgInteger(c, 0, i)) return false;
    if (i < 0 || i >= units.Count()) {
        c.result = VqValue::Number(NAN);
        return true;
    }
    // Removing the mark gives the plain byte value for a byte that was no valid UTF-8.
    c.result = VqValue::Number(double(units.u[i] & ~kRawByte));
    return true;
}

bool Concat(VqCall& c) {
    VqScriptString* s;
    if (!ThisString(c, s)) return false;
    // Converting the arguments can allocate or run script code, so the first string and the
    // converted parts are rooted until they have been copied.
    VqScriptVM::TempRoot keep(c.vm, VqValue::String(s));
    VqValueList* parts = VqNewValueList(c.vm);
    if (!parts) return false;
    VqScriptVM::TempRoot keepParts(c.vm, VqValue::Object(parts));
    // Joining needs no character positions, so lengths here are bytes and nothing is decoded.
    int64_t total = s->length;
    for (int32_t i = 0; i < c.argc; ++i) {
        VqScriptString* part;
        if (!VqArgString(c, i, part) || !parts->Add(c.vm.heap, VqValue::String(part))) return false;
        total += part->length;
    }
    // The limit is checked in 64 bits, before the total is narrowed for the allocation.
    if (total > VqHeap::kMaxStringLength) {
        c.vm.heap.exhausted = true;
        return false;
    }
    VqScriptString* out = c.vm.NewString(nullptr, int32_t(total));
    if (!out) return false;
    std::memcpy(out->chars, s->chars, size_t(s->length));
    int32_t at = s->length;
    for (int32_t i = 0; i < parts->Count(); ++i) {
        const VqScriptString* part = (*parts)[i].string;
        std::memcpy(out->chars + at, part->chars, size_t(part->length));
        at += part->length;
    }
    out->chars[at] = 0;
    c.result = VqValue::String(out);
    return true;
}

// The first (or last) position at or after (before) from where needle starts.
int32_t Find(const VqTArray<uint32_t>& hay, const VqTArray<uint32_t>& needle, int32_t from, bool last) {
    const int32_t n = hay.Count(), m = needle.Count();
    auto matches = [&](int32_t at) {
        for (int32_t j = 0; j < m; ++j)
            if (hay[at + j] != needle[j]) return false;
        return true;
    };
    if (last) {
        // The search starts no later than n - m, the last place where the needle fits. "an" in
        // "banana" from 6 starts at 4 and is found at 3. A needle longer than the text makes the
        // start negative and gives -1.
        for (int32_t at = from < n - m ? from : n - m; at >= 0; --at)
            if (matches(at)) return at;
        return -1;
    }
    // An empty needle matches at the start position itself, so callers that advance by its length
    // must handle it separately.
    for (int32_t at = from < 0 ? 0 : from; at + m <= n; ++at)
        if (matches(at)) return at;
    return -1;
}

bool IndexOf(VqCall& c) {
    Units units;
    VqScriptString* needleText;
    VqTArray<uint32_t> needle;
    int32_t from = 0;
    if (!ThisUnits(c, units) || !VqArgString(c, 0, needleText) || !Decode(c.vm, needleText, needle)) return false;
    if (c.argc > 1 && !VqArgInteger(c, 1, from)) return false;
    // A negative start counts as 0 and one past the end as the length, where an empty needle still
    // matches.
    from = Clamp(from, 0, units.Count());
    c.result = VqValue::Number(Find(units.u, needle, from, false));
    return true;
}

bool LastIndexOf(VqCall& c) {
    Units units;
    VqScriptString* needleText;
    VqTArray<uint32_t> needle;
    if (!ThisUnits(c, units) || !VqArgString(c, 0, needleText) || !Decode(c.vm, needleText, needle)) return false;
    // Without a second argument the search begins at the end of the text.
    int32_t from = units.Count();
    if (c.argc > 1 && !VqArgInteger(c, 1, from)) return false;
    // A negative start finds nothing, even for an empty needle, whereas indexOf would search from
    // 0.
    if (from < 0) {
        c.result = VqValue::Number(-1);
        return true;
    }
    c.result = VqValue::Number(Find(units.u, needle, from, true));
    return true;
}

bool Slice(VqCall& c) {
    Units units;
    if (!ThisUnits(c, units)) return false;
    const int32_t n = units.Count();
    int32_t start = 0, end = n;
    if (!VqArgInteger(c, 0, start)) return false;
    if (c.argc > 1 && !c.Arg(1).IsUndefined() && !VqArgInteger(c, 1, end)) return false;
    // Negative positions count from the end: "hello".slice(-3, -1) becomes 2 to 4, "ll". The clamp
    // comes afterwards, so -9 on five characters ends at 0.
    if (start < 0) start += n;
    if (end < 0) end += n;
    return Result(c, units, Clamp(start, 0, n), Clamp(end, 0, n));
}

bool Substr(VqCall& c) {
    Units units;
    if (!ThisUnits(c, units)) return false;
    const int32_t n = units.Count();
    int32_t start = 0, count = n;
    if (!VqArgInteger(c, 0, start)) return false;
    if (c.argc > 1 && !c.Arg(1).IsUndefined() && !VqArgInteger(c, 1, count)) return false;
    if (start < 0) start += n;
    // start is settled first because the handling of a negative count depends on it:
    // "hello".substr(1, -1) gets the count -1 + 5 - 1 = 3 and gives "ell".
    start = Clamp(start, 0, n);
    // A negative count counts back from the end, like a negative start.
    if (count < 0) count = count + n - start > 0 ? count + n - start : 0;
    // The sum is taken in 64 bits, as a huge count added to start could overflow an int32_t.
    const int64_t end = int64_t(start) + count;
    return Result(c, units, start, end > n ? n : int32_t(end));
}

bool Substring(VqCall& c) {
    Units units;
    if (!ThisUnits(c, units)) return false;
    const int32_t n = units.Count();
    int32_t start = 0, end = n;
    if (!VqArgInteger(c, 0, start)) return false;
    if (c.argc > 1 && !c.Arg(1).IsUndefined() && !VqArgInteger(c, 1, end)) return false;
    start = Clamp(start, 0, n);
    end = Clamp(end, 0, n);
    // A start at or past the end gives nothing, whatever the end.
    if (start >= n) return Result(c, units, 0, 0);
    // Reversed ends are swapped, so "hello".substring(3, 1) gives "el". The test above comes
    // first: substring(9, 2) is empty instead of turning into 2 to 5.
    if (end < start) {
        const int32_t t = start;
        start = end;
        end = t;
    }
    return Result(c, units, start, end);
}

bool Split(VqCall& c) {
    Units units;
    if (!ThisUnits(c, units)) return false;
    VqScriptVM::TempRoot keepText(c.vm, VqValue::String(units.text));
    VqObject* a = c.vm.NewArray(0);
    if (!a) return false;
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(a));
    // The result is set at the start, so each successful return below hands back the array with
    // the pieces added so far.
    c.result = VqValue::Object(a);
    // A limit as a 32-bit integer: none at 0 and below (Infinity too).
    int32_t limit = INT32_MAX;
    if (c.argc > 1 && !c.Arg(1).IsUndefined()) {
        double d;
        if (!VqArgNumber(c, 1, d)) return false;
        limit = VqToInt32(d);
        if (limit < 0) limit = 0;
    }
    int32_t count = 0;
    // Once the limit is reached, add reports success without storing, so reaching it is not an
    // error.
    auto add = [&](int32_t from, int32_t to) -> bool {
        if (count >= limit) return true;
        // Result writes into a call, so each piece gets a temporary one; using c would overwrite
        // the array in c.result.
        VqCall piece{c.vm, VqValue(), nullptr, 0, nullptr, false, VqValue()};
        if (!Result(piece, units, from, to < from ? from : to)) return false;
        return VqSetIndex(c.vm, a, count++, piece.result);
    };
    // Without a separator the whole text is the single piece, if the limit allows one.
    if (c.Arg(0).IsUndefined()) return add(0, units.Count());
    VqScriptString* separatorText;
    VqTArray<uint32_t> separator;
    if (!VqArgString(c, 0, separatorText) || !Decode(c.vm, separatorText, separator)) return false;
    const int32_t n = units.Count(), m = separator.Count();
    // SWF 5 splits at single characters only.
    if (m > 1 && c.vm.Version() < 6) return add(0, n);
    // This case has to be handled before the loop below: an empty separator is found at from
    // itself, and from would not advance.
    if (m == 0) {
        // Each character its own piece; an empty string gives none.
        for (int32_t i = 0; i < n && count < limit; ++i)
            if (!add(i, i + 1)) return false;
        return true;
    }
    int32_t from = 0;
    for (;;) {
        if (count >= limit) return true;
        // For "a,b,,c" the separators at 1, 3 and 4 give "a", "b" and an empty piece, and the rest
        // from 5 gives "c". A separator at the very end leaves a final empty piece.
        const int32_t at = Find(units.u, separator, from, false);
        if (at < 0) return add(from, n);
        if (!add(from, at)) return false;
        from = at + m;
    }
}

// Lower and upper case of ASCII and Latin-1; other characters stay.
uint32_t CaseOf(uint32_t u, bool upper) {
    // A raw byte is not a character, so it has no case.
    if (u & kRawByte) return u;
    if (upper) {
        // 0xF7 is the division sign in the middle of the lower-case letters and stays as it is.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return u - 32;
        // The capital of 0xFF lies outside Latin-1, so the offset of 32 doesn't apply.
        if (u == 0xFF) return 0x178;
        if (u >= 0x100 && u < 0x180 && (u & 1) && u != 0x131 && u != 0x138 && u != 0x149 && u != 0x17F) return u - 1;
        // 0x3C2 is the final sigma; 32 below it is 0x3A2, which is no letter.
        if (u >= 0x3B1 && u <= 0x3C9 && u != 0x3C2) return u - 32;
        if (u >= 0x430 && u <= 0x44F) return u - 32;
        // This Cyrillic row lies 80 from its capitals, not 32: 0x451 becomes 0x401.
        if (u >= 0x450 && u <= 0x45F) return u - 80;
        return u;
    }
    // 0xD7, the multiplication sign, is left out as its counterpart 0xF7 is above.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return u + 32;
    if (u == 0x178) return 0xFF;
    if (u >= 0x100 && u < 0x180 && !(u & 1) && u != 0x130 && u != 0x138) return u + 1;
    if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return u + 32;
    if (u >= 0x410 && u <= 0x42F) return u + 32;
    if (u >= 0x400 && u <= 0x40F) return u + 80;
    return u;
}

bool ChangeCase(VqCall& c, bool upper) {
    Units units;
    if (!ThisUnits(c, units)) return false;
    // Before SWF 6 the units are bytes: only ASCII letters can change.
    const bool wide = c.vm.Version() >= 6;
    // The units are changed in place, one for one, so their count stays the same.
    for (uint32_t& u : units.u) {
        if (u < 0x80 || wide) u = CaseOf(u, upper);
    }
    VqScriptString* s = Encode(c.vm, units.u.Data(), units.Count());
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

bool ToUpperCase(VqCall& c) { return ChangeCase(c, true); }
bool ToLowerCase(VqCall& c) { return ChangeCase(c, false); }

// The SWF 5 player's case functions, which ASnative still gives: ASCII only.
bool AsciiCase(VqCall& c) {
    VqScriptString* s;
    if (!ThisString(c, s)) return false;
    // The change is made on a copy, since the source string may be in use elsewhere.
    VqScriptString* out = c.vm.NewString(s->chars, s->length);
    if (!out) return false;
    const bool upper = c.callee->nativeTag != 0;
    // Working by byte is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or above
    // and fall outside both letter ranges.
    for (int32_t i = 0; i < out->length; ++i) {
        const char ch = out->chars[i];
        if (upper && ch >= 'a' && ch <= 'z') out->chars[i] = char(ch - 32);
        if (!upper && ch >= 'A' && ch <= 'Z') out->chars[i] = char(ch + 32);
    }
    c.result = VqValue::String(out);
    return true;
}

bool FromCharCode(VqCall& c) {
    VqTArray<uint32_t> units;
    for (int32_t i = 0; i < c.argc; ++i) {
        double d;
        if (!VqArgNumber(c, i, d)) return false;
        // Only the low 16 bits count, so 65601 gives 65, the letter A.
        const uint32_t u = uint32_t(VqToInt32(d)) & 0xFFFF;
        if (u == 0) break;  // a zero ends the string
        if (u > 0xFF && c.vm.Version() < 6) {
            // SWF 5 makes a code above 255 the two bytes of a double-byte
            // character, each read as a character of its own; a zero byte
            // is left out.
            if (!units.Add(u >> 8) || ((u & 0xFF) && !units.Add(u & 0xFF))) return false;
            // Both bytes are already added: 0x8140 gives the units 0x81 and 0x40, and 0x4100 gives
            // 0x41 alone.
            continue;
        }
        if (!units.Add(u)) return false;
    }
    // Character codes are characters in every version (texts are UTF-8 inside).
    VqScriptString* s = EncodeAs(c.vm, units.Data(), units.Count(), true);
    if (!s) return false;
    c.result = VqValue::String(s);
    return true;
}

}  // namespace

// Writes UTF-8 whatever the movie's version, unlike VqStringFromUnits, which follows it.
VqScriptString* VqStringFromCodePoints(VqScriptVM& vm, const uint32_t* codes, int32_t n) {
    return EncodeAs(vm, codes, n, true);
}

// The units of a text by the movie's version, for the global string functions.
bool VqStringUnits(VqScriptVM& vm, const VqScriptString* s, VqTArray<uint32_t>& out) { return Decode(vm, s, out); }
// The counterpart of VqStringUnits: both test the version, so units taken from a text turn back
// into the same bytes.
VqScriptString* VqStringFromUnits(VqScriptVM& vm, const uint32_t* units, int32_t n) { return Encode(vm, units, n); }

// AsciiCase picks its direction from the callee's nativeTag, so whoever registers it must give a
// nonzero tag for upper case and 0 for lower.
VqNativeFunction VqAsciiCaseFunction() { return AsciiCase; }

bool VqInitStringBuiltins(VqScriptVM& vm) {
    VqObject* proto = vm.NewObject(nullptr);
    VqFunction* ctor = proto ? vm.NewNative(StringConstruct) : nullptr;
    // ctor is also null when the prototype could not be made, so one test covers both.
    if (!ctor) return false;
    vm.stringProto = proto;
    bool ok = vm.DefineValue(ctor, "prototype", VqValue::Object(proto), kPropDontEnum | kPropDontDelete) &&
              vm.DefineValue(proto, "constructor", VqValue::Object(ctor), kPropBuiltin) &&
              vm.DefineNative(ctor, "fromCharCode", FromCharCode, 0, kPropBuiltin) &&
              vm.DefineValue(vm.Global(), "String", VqValue::Object(ctor));
    struct {
        const char* name;
        VqNativeFunction fn;
    } const methods[] = {
        {"valueOf", ToStringMethod},  {"toString", ToStringMethod},
        {"toUpperCase", ToUpperCase}, {"toLowerCase", ToLowerCase},
        {"charAt", CharAt},           {"charCodeAt", CharCodeAt},
        {"concat", Concat},           {"indexOf", IndexOf},
        {"lastIndexOf", LastIndexOf}, {"slice", Slice},
        {"substring", Substring},     {"split", Split},
        {"substr", Substr},
    };
    // After a failure the loop runs on but defines nothing more, and ok carries the failure out.
    for (const auto& m : methods) ok = ok && vm.DefineNative(proto, m.name, m.fn, 0, kPropBuiltin);
    return ok;
}
