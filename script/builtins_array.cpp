// Array's methods: generic over any object with a length, as the reference
// has them, with sort's option flags and comparison function and sortOn.
#include <cmath>
#include <cstring>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

// Single bits, so that options add up: 18 is NUMERIC with DESCENDING.
enum SortFlags : uint32_t {
    kCaseInsensitive = 1,
    kDescending = 2,
    kUniqueSort = 4,
    kReturnIndexedArray = 8,
    kNumeric = 16,
};

// Index arguments: negative counts from the end, then clamped to 0..length.
int32_t RelativeIndex(double d, int32_t length) {
    // With length 5, -2 gives 3, -9 gives 0 and 7.9 gives 5. The upper bound is tested before the
    // cast, so a huge or infinite argument never reaches it.
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    if (d < 0) d += length;
    if (d < 0) return 0;
    return d > length ? length : int32_t(d);
}

// False means that reading the length failed. A call without an object returns true with o null,
// so callers test both the result and o.
bool Length(VqCall& c, VqObject*& o, int32_t& length) {
    o = c.This();
    length = 0;
    return !o || VqObjectLength(c.vm, o, length);
}

// Arrays have their length set directly; another object gets an ordinary length property, which
// keeps the methods usable on it.
bool SetLength(VqScriptVM& vm, VqObject* o, int32_t length) {
    if (o->kind == VqObjectKind::Array) {
        vm.SetArrayLength(o, length);
        return true;
    }
    return vm.SetProperty(o, vm.names.length, VqValue::Number(length));
}

bool Push(VqCall& c) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    if (!o) return true;
    // Elements are written before the length: pushing two values at length 3 fills slots 3 and 4,
    // then sets 5. An object whose length reads as 0 is filled from slot 0.
    for (int32_t i = 0; i < c.argc; ++i)
        if (!VqSetIndex(c.vm, o, length + i, c.args[i])) return false;
    if (!SetLength(c.vm, o, length + c.argc)) return false;
    c.result = VqValue::Number(length + c.argc);
    return true;
}

bool Pop(VqCall& c) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    // Popping an empty object still writes a length of 0 and leaves the result as it was.
    if (!o || length == 0) return o ? SetLength(c.vm, o, 0) : true;
    if (!VqGetIndex(c.vm, o, length - 1, c.result)) return false;
    return SetLength(c.vm, o, length - 1);
}

// Moves elements [from, from+count) to start at `to`, holes staying holes.
bool Move(VqScriptVM& vm, VqObject* o, int32_t from, int32_t to, int32_t count) {
    // Copies one element, or deletes the destination when the source has no such property. Without
    // the delete, a hole would leave the old value of the destination behind.
    auto step = [&](int32_t i) -> bool {
        VqScriptString* src = VqIndexAtom(vm, from + i);
        VqScriptString* dst = VqIndexAtom(vm, to + i);
        if (!src || !dst) return false;
        if (vm.FindProperty(o, src)) {
            VqValue v;
            return vm.GetProperty(o, src, v, VqValue::Object(o)) && vm.SetProperty(o, dst, v);
        }
        vm.DeleteProperty(o, dst);
        return true;
    };
    // The ranges may overlap, so the direction keeps a source from being overwritten before it is
    // read. Moving three elements from 0 to 2 must go 2 to 4, 1 to 3, 0 to 2; upwards, slot 2
    // would be lost first.
    if (to < from) {
        for (int32_t i = 0; i < count; ++i)
            if (!step(i) || !VqInTime(vm, i)) return false;
    } else {
        for (int32_t i = count - 1; i >= 0; --i)
            if (!step(i) || !VqInTime(vm, i)) return false;
    }
    return true;
}

bool Shift(VqCall& c) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    if (!o || length == 0) return true;
    if (!VqGetIndex(c.vm, o, 0, c.result)) return false;
    // Move overwrites slot 0, after which the object may no longer hold the removed element, so it
    // is rooted until the call ends.
    VqScriptVM::TempRoot keep(c.vm, c.result);
    return Move(c.vm, o, 1, 0, length - 1) && SetLength(c.vm, o, length - 1);
}

bool Unshift(VqCall& c) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    if (!o) return true;
    // Summed in 64 bits, as the 32-bit sum could overflow. Past the limit the object is left
    // unchanged and no result is set.
    if (int64_t(length) + c.argc > INT32_MAX) return true;
    // The old elements go up first, since the arguments are then written over slots 0 to argc - 1.
    if (!Move(c.vm, o, 0, c.argc, length)) return false;
    for (int32_t i = 0; i < c.argc; ++i)
        if (!VqSetIndex(c.vm, o, i, c.args[i])) return false;
    if (!SetLength(c.vm, o, length + c.argc)) return false;
    c.result = VqValue::Number(length + c.argc);
    return true;
}

// Builds the text in a buffer outside the heap and makes one string of it at the end. Reading and
// converting elements can allocate, so the separator has to stay reachable throughout.
bool Join(VqScriptVM& vm, VqObject* o, VqScriptString* separator, VqScriptString*& out) {
    int32_t length;
    if (!VqObjectLength(vm, o, length)) return false;
    VqTArray<char> text;
    VqScratchCharge charge(vm.heap);
    for (int32_t i = 0; i < length; ++i) {
        // The charge follows the buffer's capacity, which can exceed the text's length, and picks
        // up the growth of earlier rounds.
        if (!VqInTime(vm, i) || !charge.To(size_t(text.Capacity()))) return false;
        if (i > 0 && separator->length) {
            const int32_t at = text.Count();
            // The length is checked in 64 bits before the buffer grows; text that is too long is
            // reported in the same way as a full heap.
            if (int64_t(at) + separator->length > VqHeap::kMaxStringLength || !text.SetCount(at + separator->length)) {
                vm.heap.exhausted = true;
                return false;
            }
            std::memcpy(text.Data() + at, separator->chars, size_t(separator->length));
        }
        VqValue v;
        if (!VqGetIndex(vm, o, i, v)) return false;
        VqScriptString* s;
        if (!vm.ToString(v, s)) return false;
        const int32_t at = text.Count();
        if (int64_t(at) + s->length > VqHeap::kMaxStringLength || !text.SetCount(at + s->length)) {
            vm.heap.exhausted = true;
            return false;
        }
        // memcpy needs valid pointers even for zero bytes, which an empty buffer need not have.
        if (s->length) std::memcpy(text.Data() + at, s->chars, size_t(s->length));
    }
    out = vm.NewString(text.Data(), text.Count());
    return out != nullptr;
}

bool JoinMethod(VqCall& c) {
    VqObject* o = c.This();
    if (!o) return true;
    VqScriptString* separator = nullptr;
    if (c.argc == 0) {
        separator = c.vm.Atom(",");
    } else if (!VqArgString(c, 0, separator)) {
        return false;
    }
    if (!separator) return false;
    // The separator may be a new string converted from the argument, with nothing else holding it
    // while Join allocates.
    VqScriptVM::TempRoot keep(c.vm, VqValue::String(separator));
    VqScriptString* s;
    if (!Join(c.vm, o, separator, s)) return false;
    c.result = VqValue::String(s);
    return true;
}

bool ToStringMethod(VqCall& c) {
    VqObject* o = c.This();
    if (!o) return true;
    VqScriptString* s;
    VqScriptString* comma = c.vm.Atom(",");
    if (!comma || !Join(c.vm, o, comma, s)) return false;
    c.result = VqValue::String(s);
    return true;
}

bool Reverse(VqCall& c) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    if (!o) return true;
    // All values are copied out before any slot is written, otherwise the second half would read
    // what the first half had just stored. Every index below length is written back, so holes do
    // not survive as they do in Move.
    VqValueList* list = VqNewValueList(c.vm);
    if (!list) return false;
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(list));
    for (int32_t i = 0; i < length; ++i) {
        VqValue v;
        if (!VqGetIndex(c.vm, o, i, v) || !list->Add(c.vm.heap, v)) return false;
    }
    for (int32_t i = 0; i < length; ++i)
        if (!VqSetIndex(c.vm, o, i, (*list)[length - 1 - i])) return false;
    c.result = VqValue::Object(o);
    return true;
}

// Appends the elements of o [from, to) to list.
bool Collect(VqScriptVM& vm, VqObject* o, int32_t from, int32_t to, VqValueList* list) {
    for (int32_t i = from; i < to; ++i) {
        VqValue v;
        if (!VqGetIndex(vm, o, i, v) || !list->Add(vm.heap, v) || !VqInTime(vm, i)) return false;
    }
    return true;
}

// The list must still be rooted here, as it may be all that keeps the values alive while the array
// is built.
bool ResultArray(VqCall& c, VqValueList* list) {
    VqObject* a = VqNewArrayOf(c.vm, list->Data(), list->Count());
    if (!a) return false;
    c.result = VqValue::Object(a);
    return true;
}

bool Concat(VqCall& c) {
    VqObject* o = c.This();
    VqValueList* list = VqNewValueList(c.vm);
    if (!list) return false;
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(list));
    int32_t length = 0;
    if (o && (!VqObjectLength(c.vm, o, length) || !Collect(c.vm, o, 0, length, list))) return false;
    for (int32_t i = 0; i < c.argc; ++i) {
        // Only real arrays are spread, and by one level: [1,2].concat([3,[4]],5) gives 1, 2, 3,
        // [4], 5. Another object is added as a single value even if it has a length, whereas the
        // object the method is called on is spread by its length whatever its kind.
        VqObject* a = c.args[i].AsObject();
        if (a && a->kind == VqObjectKind::Array) {
            if (!Collect(c.vm, a, 0, a->arrayLength, list)) return false;
        } else if (!list->Add(c.vm.heap, c.args[i])) {
            return false;
        }
    }
    return ResultArray(c, list);
}

bool Slice(VqCall& c) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    if (!o) return true;
    // A missing end means the whole length. With length 5, slice(-3, -1) resolves to 2 and 4 and
    // takes elements 2 and 3; a start at or past the end gives an empty array.
    double s = 0, e = length;
    if (!VqArgNumber(c, 0, s)) return false;
    if (c.argc > 1 && !VqArgNumber(c, 1, e)) return false;
    const int32_t start = RelativeIndex(s, length), end = RelativeIndex(e, length);
    VqValueList* list = VqNewValueList(c.vm);
    if (!list) return false;
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(list));
    if (start < end && !Collect(c.vm, o, start, end, list)) return false;
    return ResultArray(c, list);
}

// Removes a run of elements, closes or widens the gap and writes the new ones into it. With length
// 6, splice(1, 2, x) saves elements 1 and 2, moves the three from slot 3 to slot 2, puts x in slot
// 1 and sets the length to 5.
bool Splice(VqCall& c) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    if (!o || c.argc == 0) return true;
    double s = 0;
    if (!VqArgNumber(c, 0, s)) return false;
    const int32_t start = RelativeIndex(s, length);
    // Without a count, everything from start on is removed.
    int32_t count = length - start;
    if (c.argc > 1) {
        double d;
        if (!VqArgNumber(c, 1, d)) return false;
        if (std::isnan(d) || d < 0) d = 0;
        // The cast happens only when d is below the elements left, so it is in range; larger
        // counts keep the limit already set.
        if (d < count) count = int32_t(d);
    }
    const int32_t added = c.argc > 2 ? c.argc - 2 : 0;
    if (int64_t(length) - count + added > INT32_MAX) return true;
    VqValueList* removed = VqNewValueList(c.vm);
    if (!removed) return false;
    VqScriptVM::TempRoot keep(c.vm, VqValue::Object(removed));
    // The removed elements are saved first, since Move and the writes after it may overwrite their
    // slots.
    if (!Collect(c.vm, o, start, start + count, removed)) return false;
    if (added != count && !Move(c.vm, o, start + count, start + added, length - start - count)) return false;
    for (int32_t i = 0; i < added; ++i)
        if (!VqSetIndex(c.vm, o, start + i, c.args[2 + i])) return false;
    // After a net removal the last slots still hold copies of moved elements; the shorter length
    // leaves them outside the array.
    if (!SetLength(c.vm, o, length - count + added)) return false;
    return ResultArray(c, removed);
}

// ---- sorting ----

constexpr int32_t kReferenceSortLimit = 4096;

// One sort criterion. A plain sort has a single nameless one; sortOn has one per property, the
// earlier deciding first.
struct SortField {
    VqScriptString* name;  // null: the element itself
    uint32_t flags;
};

// Orders indices into values and leaves the values where they are. The caller sets the options and
// fields; RunSort supplies values and keys, and roots both. Keys lie field after field: with n
// elements, the key of element i for field f is at f * n + i.
struct Sorter {
    VqScriptVM& vm;
    VqFunction* compare = nullptr;
    uint32_t flags = 0;
    const SortField* fields = nullptr;
    int32_t fieldCount = 0;
    VqValueList* values = nullptr;  // the elements
    VqValueList* keys = nullptr;    // per field, the precomputed keys (strings or numbers)
    // DESCENDING for the whole sort: sorted ascending, then turned round,
    // as the reference's comparisons show; per-field options order each field.
    bool reverseAfter = false;

    // Keys for a field: numbers with NUMERIC, else strings (lower-cased
    // with CASEINSENSITIVE), so that each element converts once.
    bool MakeKeys() {
        const int32_t n = values->Count();
        // The field loop must stay the outer one, as Compare and HasDuplicates rely on that
        // layout.
        for (int32_t f = 0; f < fieldCount; ++f) {
            for (int32_t i = 0; i < n; ++i) {
                VqValue v = (*values)[i];
                if (fields[f].name) {
                    VqObject* o = v.AsObject();
                    // An element that is not an object has no properties, so its field stays
                    // undefined and gets the string key for undefined.
                    VqValue field;
                    if (o && !vm.GetProperty(o, fields[f].name, field, v)) return false;
                    v = field;
                }
                // An object's key is made at each comparison, as the
                // reference calls its toString each time (undefined marks it).
                VqValue key;
                // Only an object sorted as itself is left without a key. A named field is
                // converted here even when its value is an object, so an undefined key cannot mean
                // anything else.
                if ((fields[f].name || !v.IsObject()) && !KeyOf(v, fields[f].flags, key)) return false;
                if (!keys->Add(vm.heap, key)) return false;
            }
        }
        return true;
    }

    // Numbers compare as numbers with NUMERIC; anything else as a string
    // (after the numbers).
    bool KeyOf(const VqValue& v, uint32_t f, VqValue& out) {
        // Numeric strings are not converted: under NUMERIC the string "10" still sorts as text.
        if ((f & kNumeric) && v.IsNumber()) {
            out = v;
            return true;
        }
        VqScriptString* s;
        if (!StringKey(v, f, s)) return false;
        out = VqValue::String(s);
        return true;
    }

    bool StringKey(const VqValue& v, uint32_t f, VqScriptString*& out) {
        // undefined sorts as its name in every version.
        if (v.IsUndefined()) {
            out = vm.names.undefined;
        } else if (!vm.ToString(v, out)) {
            return false;
        }
        if (!(f & kCaseInsensitive)) return true;
        // A text without capitals is its own key, which saves a copy.
        bool upper = false;
        for (int32_t i = 0; i < out->length && !upper; ++i) upper = out->chars[i] >= 'A' && out->chars[i] <= 'Z';
        if (!upper) return true;
        // The letters are changed in a new string because the original may be shared, as the name
        // of undefined is. Only ASCII capitals change.
        VqScriptString* lower = vm.NewString(out->chars, out->length);
        if (!lower) return false;
        for (int32_t i = 0; i < lower->length; ++i)
            if (lower->chars[i] >= 'A' && lower->chars[i] <= 'Z') lower->chars[i] = char(lower->chars[i] + 32);
        out = lower;
        return true;
    }

    // Total order over keys: numbers, then NaN, then strings. Strings compare byte by byte, so
    // "10" comes before "9", and a text comes before any longer one that begins with it.
    static int CompareKeys(const VqValue& a, const VqValue& b) {
        if (a.IsNumber() && b.IsNumber()) {
            const double x = a.number, y = b.number;
            if (x < y) return -1;
            if (x > y) return 1;
            if (x == y) return 0;
            // Reached only when at least one side is NaN; two NaNs count as equal, which keeps the
            // order consistent.
            return std::isnan(x) ? (std::isnan(y) ? 0 : 1) : -1;
        }
        if (a.IsNumber()) return -1;
        if (b.IsNumber()) return 1;
        const int32_t n = a.string->length < b.string->length ? a.string->length : b.string->length;
        const int r = std::memcmp(a.string->chars, b.string->chars, size_t(n));
        if (r) return r < 0 ? -1 : 1;
        return a.string->length < b.string->length ? -1 : a.string->length > b.string->length ? 1 : 0;
    }

    // Sets out to -1, 0 or 1 for element i against element j, both being places in values rather
    // than in the sorted order. False means the script must end, not that the elements differ.
    bool Compare(int32_t i, int32_t j, int& out) {
        out = 0;
        if (compare) {
            VqValue args[2] = {(*values)[i], (*values)[j]};
            VqValue r;
            if (vm.CallFunction(compare, VqValue(), args, 2, r, nullptr, false) != VqRunResult::Done) return false;
            double d;
            if (!vm.ToNumber(r, d)) return false;
            // Only the sign of the function's answer counts, and NaN counts as equal.
            out = d > 0 ? 1 : d < 0 ? -1 : 0;
            if ((flags & kDescending) && !reverseAfter) out = -out;
        } else {
            const int32_t n = values->Count();
            // A later field is looked at only while the earlier ones tie.
            for (int32_t f = 0; f < fieldCount && out == 0; ++f) {
                VqValue a = (*keys)[f * n + i], b = (*keys)[f * n + j];
                if (a.IsUndefined() && !KeyOf((*values)[i], fields[f].flags, a)) return false;
                // Making the second key can allocate or run a script's toString, and a freshly
                // made first key is held by nothing else.
                VqScriptVM::TempRoot keepA(vm, a);
                if (b.IsUndefined() && !KeyOf((*values)[j], fields[f].flags, b)) return false;
                out = CompareKeys(a, b);
                // When RunSort will turn the whole order round, flipping here as well would undo
                // it.
                if ((fields[f].flags & kDescending) && !reverseAfter) out = -out;
            }
        }
        return true;
    }

    // The reference's quicksort, so that a comparison function sees the
    // calls it would there, in the same order: the first element of a range
    // is its pivot, compared with the elements from the left while it is
    // greater than they are and from the right while it is not; the left
    // range is sorted before the right. A comparison function that lies
    // cannot stall it: a swap that moved neither side moves both.
    bool QuickSort(VqTArray<int32_t>& order) {
        // Pending ranges are kept on an explicit stack, so a badly split array cannot exhaust the
        // native one. Each entry packs lo into the upper 32 bits and hi into the lower; the first
        // is just the last index, since lo is 0.
        VqTArray<int64_t> ranges;
        if (order.Count() > 1 && !ranges.Add(int64_t(order.Count() - 1))) return false;
        int32_t steps = 0;
        while (ranges.Count() > 0) {
            const int64_t range = ranges[ranges.Count() - 1];
            ranges.SetCount(ranges.Count() - 1);
            const int32_t lo = int32_t(range >> 32), hi = int32_t(range & 0xFFFFFFFF);
            if (lo >= hi) continue;
            const int32_t pivot = order[lo];
            // For the values 2, 3, 1 the pivot is 2: i stops at 3 and j at 1, and they swap to 2,
            // 1, 3. The next round ends with j on the 1, which changes places with the pivot to
            // give 1, 2, 3.
            int32_t i = lo + 1, j = hi, lastI = -1, lastJ = -1;
            for (;;) {
                int r;
                while (i < j) {
                    if (!Compare(pivot, order[i], r) || !VqInTime(vm, ++steps)) return false;
                    if (r <= 0) break;
                    ++i;
                }
                // j may run down to lo when nothing is smaller than the pivot; the pivot then
                // swaps with itself.
                while (j > lo) {
                    if (!Compare(pivot, order[j], r) || !VqInTime(vm, ++steps)) return false;
                    if (r > 0) break;
                    --j;
                }
                if (i >= j) break;
                const int32_t t = order[i];
                order[i] = order[j];
                order[j] = t;
                // With consistent answers the swapped elements let both scans move on. Meeting the
                // same pair twice means the answers conflict, and without this step the loop would
                // swap them endlessly.
                if (i == lastI && j == lastJ) {
                    ++i;
                    --j;
                }
                lastI = i;
                lastJ = j;
            }
            const int32_t t = order[lo];
            order[lo] = order[j];
            order[j] = t;
            // The right range is pushed first because the last one pushed is taken first. When j
            // is lo the left range is empty, and the clamp turns it into the single slot lo, which
            // is skipped as already sorted.
            if (!ranges.Add((int64_t(j + 1) << 32) | uint32_t(hi)) ||
                !ranges.Add((int64_t(lo) << 32) | uint32_t(j - 1 < lo ? lo : j - 1)))
                return false;
        }
        return true;
    }

    // Whether two elements next to each other in the order are the same:
    // by value with a comparison function or where a key is made at each
    // comparison, else by their keys.
    bool HasDuplicates(const VqTArray<int32_t>& order) {
        // Looking at neighbours is enough for keys, as sorting has brought equal ones together.
        // Elements are the same only if every field matches.
        const int32_t n = values->Count();
        for (int32_t k = 1; k < order.Count(); ++k) {
            const int32_t a = order[k - 1], b = order[k];
            bool same = true;
            for (int32_t f = 0; f < fieldCount && same; ++f) {
                const VqValue& ka = compare ? VqValue() : (*keys)[f * n + a];
                const VqValue& kb = compare ? VqValue() : (*keys)[f * n + b];
                same = ka.IsUndefined() || kb.IsUndefined() ? VqScriptVM::StrictEquals((*values)[a], (*values)[b])
                                                            : CompareKeys(ka, kb) == 0;
            }
            if (same) return true;
        }
        return false;
    }

    // A bottom-up merge sort for long arrays: stable, no recursion, and a comparison
    // function that lies or changes the array cannot take it out of bounds.
    bool Sort(VqTArray<int32_t>& order) {
        const int32_t n = order.Count();
        VqTArray<int32_t> scratch;
        if (!scratch.SetCount(n)) return false;
        int32_t* from = order.Data();
        int32_t* to = scratch.Data();
        for (int32_t width = 1; width < n; width *= 2) {
            for (int32_t lo = 0; lo < n; lo += 2 * width) {
                // Both bounds are cut at n, so the last run may be short or have no partner, in
                // which case it is just copied.
                const int32_t mid = lo + width < n ? lo + width : n;
                const int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
                int32_t a = lo, b = mid, k = lo;
                while (a < mid && b < hi) {
                    int r;
                    if (!Compare(from[a], from[b], r)) return false;
                    // A tie takes the left element, which is what makes the sort stable.
                    to[k++] = r <= 0 ? from[a++] : from[b++];
                }
                while (a < mid) to[k++] = from[a++];
                while (b < hi) to[k++] = from[b++];
            }
            int32_t* t = from;
            from = to;
            to = t;
            // Once width passes half of n, the pass just done has merged everything. Leaving here
            // also stops width from doubling beyond int32_t. For n = 5 the passes use widths 1, 2
            // and 4.
            if (width > n / 2) break;
        }
        // After an odd number of passes the result is in scratch, as with the three passes for n =
        // 5, and has to be copied back.
        if (from != order.Data()) std::memcpy(order.Data(), from, sizeof(int32_t) * size_t(n));
        return true;
    }
};

// Sorts the object's elements as the sorter says; the result is the
// array (sorted in place), an array of indices, or 0 when UNIQUESORT met
// equal elements.
bool RunSort(VqCall& c, Sorter& sorter) {
    VqObject* o;
    int32_t length;
    if (!Length(c, o, length)) return false;
    if (!o) return true;
    VqValueList* values = VqNewValueList(c.vm);
    if (!values) return false;
    VqScriptVM::TempRoot keepValues(c.vm, VqValue::Object(values));
    VqValueList* keys = VqNewValueList(c.vm);
    if (!keys) return false;
    VqScriptVM::TempRoot keepKeys(c.vm, VqValue::Object(keys));
    // Sorting works on this copy, so a comparison function that changes the object affects neither
    // the values nor the count being sorted.
    if (!Collect(c.vm, o, 0, length, values)) return false;
    sorter.values = values;
    sorter.keys = keys;
    if (!sorter.compare && !sorter.MakeKeys()) return false;
    VqTArray<int32_t> order;
    if (!order.SetCount(length)) return false;
    for (int32_t i = 0; i < length; ++i) order[i] = i;
    // Arrays of the sizes movies sort are sorted as the reference does;
    // longer ones by a merge sort, whose time cannot grow with the square
    // of the length.
    if (!(length <= kReferenceSortLimit ? sorter.QuickSort(order) : sorter.Sort(order))) return false;
    // Turning the order round also reverses elements that compare equal: 2, 0, 1 becomes 1, 0, 2.
    if (sorter.reverseAfter && (sorter.flags & kDescending)) {
        for (int32_t a = 0, b = length - 1; a < b; ++a, --b) {
            const int32_t t = order[a];
            order[a] = order[b];
            order[b] = t;
        }
    }
    // Tested before anything is written, so an object with duplicates keeps its order.
    if ((sorter.flags & kUniqueSort) && sorter.HasDuplicates(order)) {
        c.result = VqValue::Number(0);
        return true;
    }
    // Entry k is the original index of the element that belongs at k: 30, 10, 20 gives 1, 2, 0.
    // The object itself is not rearranged.
    if (sorter.flags & kReturnIndexedArray) {
        VqObject* a = c.vm.NewArray(0);
        if (!a) return false;
        VqScriptVM::TempRoot keep(c.vm, VqValue::Object(a));
        for (int32_t i = 0; i < length; ++i)
            if (!VqSetIndex(c.vm, a, i, VqValue::Number(order[i]))) return false;
        c.result = VqValue::Object(a);
        return true;
    }
    for (int32_t i = 0; i < length; ++i)
        if (!VqSetIndex(c.vm, o, i, (*values)[order[i]])) return false;
    c.result = VqValue::Object(o);
    return true;
}

bool SortMethod(VqCall& c) {
    Sorter sorter{c.vm};
    // The options are the second argument after a comparison function, and the first without one.
    int32_t flagsArg = 0;
    if (VqFunction* f = VqAsFunction(c.Arg(0))) {
        sorter.compare = f;
        flagsArg = 1;
    }
    if (c.argc > flagsArg) {
        double d;
        if (!VqArgNumber(c, flagsArg, d)) return false;
        sorter.flags = uint32_t(VqToInt32(d));
    }
    // The sorter only points at this local field, which is enough because RunSort finishes before
    // it goes out of scope.
    SortField field{nullptr, sorter.flags};
    sorter.reverseAfter = true;
    sorter.fields = &field;
    sorter.fieldCount = 1;
    return RunSort(c, sorter);
}

bool SortOn(VqCall& c) {
    if (c.argc == 0) return true;
    VqTArray<SortField> fields;
    const VqValue names = c.Arg(0);
    VqObject* nameList = names.AsObject();
    if (nameList && nameList->kind == VqObjectKind::Array) {
        // At most 1024 names are used. The array's length is read again each round, since
        // converting a name can run script that changes it.
        for (int32_t i = 0; i < nameList->arrayLength && i < 1024; ++i) {
            VqValue v;
            VqScriptString* s;
            if (!VqGetIndex(c.vm, nameList, i, v) || !c.vm.ToString(v, s)) return false;
            // Names are interned so that they can serve as property keys when MakeKeys reads the
            // fields.
            VqScriptString* atom = c.vm.heap.Intern(s);
            if (!atom || !fields.Add(SortField{atom, 0})) return false;
        }
    } else {
        VqScriptString* s;
        if (!VqArgString(c, 0, s)) return false;
        VqScriptString* atom = c.vm.heap.Intern(s);
        if (!atom || !fields.Add(SortField{atom, 0})) return false;
    }
    if (fields.Count() == 0) return true;
    Sorter sorter{c.vm};
    const VqValue options = c.Arg(1);
    VqObject* optionList = options.AsObject();
    if (optionList && optionList->kind == VqObjectKind::Array) {
        // One option per field; a list of another length is ignored.
        if (optionList->arrayLength == fields.Count()) {
            // Each field keeps its own flags here and reverseAfter stays false, so Compare flips
            // the descending fields one by one: the first may fall while the second rises.
            for (int32_t i = 0; i < fields.Count(); ++i) {
                VqValue v;
                double d;
                if (!VqGetIndex(c.vm, optionList, i, v) || !c.vm.ToNumber(v, d)) return false;
                fields[i].flags = uint32_t(VqToInt32(d));
            }
        }
    } else if (c.argc > 1 && !options.IsObject()) {
        // Options are a primitive read as a number; other objects are ignored.
        double d;
        if (!VqArgNumber(c, 1, d)) return false;
        sorter.flags = uint32_t(VqToInt32(d));
        // One number applies to every field, and a descending sort is then done by reversing the
        // final order, as in sort.
        for (SortField& f : fields) f.flags = sorter.flags;
        sorter.reverseAfter = true;
    }
    // The whole sort's flags (unique, indexed) come from the first field.
    sorter.flags = fields[0].flags;
    // The pointer is taken only after the last Add, which may have moved the buffer.
    sorter.fields = fields.Data();
    sorter.fieldCount = fields.Count();
    return RunSort(c, sorter);
}

}  // namespace

bool VqInitArrayBuiltins(VqScriptVM& vm) {
    VqObject* proto = vm.ArrayPrototype();
    VqValue arrayValue;
    // The constructor must already be on the global object. Methods go on the prototype, where
    // instances find them, and the option constants on the constructor.
    if (!vm.GetProperty(vm.Global(), vm.Atom("Array"), arrayValue, VqValue::Object(vm.Global()))) return false;
    VqObject* array = arrayValue.AsObject();
    if (!array) return false;
    struct {
        const char* name;
        VqNativeFunction fn;
    } const methods[] = {
        {"push", Push},       {"pop", Pop},         {"shift", Shift},
        {"unshift", Unshift}, {"join", JoinMethod}, {"toString", ToStringMethod},
        {"reverse", Reverse}, {"concat", Concat},   {"slice", Slice},
        {"splice", Splice},   {"sort", SortMethod}, {"sortOn", SortOn},
    };
    for (const auto& m : methods)
        if (!vm.DefineNative(proto, m.name, m.fn, 0, kPropBuiltin)) return false;
    struct {
        const char* name;
        double value;
    } const constants[] = {
        {"CASEINSENSITIVE", kCaseInsensitive},       {"DESCENDING", kDescending}, {"UNIQUESORT", kUniqueSort},
        {"RETURNINDEXEDARRAY", kReturnIndexedArray}, {"NUMERIC", kNumeric},
    };
    for (const auto& k : constants)
        if (!vm.DefineValue(array, k.name, VqValue::Number(k.value), kPropDontEnum | kPropDontDelete)) return false;
    return true;
}
