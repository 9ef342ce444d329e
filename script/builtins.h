// The built-in classes and functions, each family in a file of its own
// that installs itself on the global object.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "script/object.h"
#include "script/value.h"

class VqScriptString;
class VqScriptVM;
struct VqCall;

// What the built-in classes' methods, prototypes and constants are: hidden
// from enumeration and permanent, as the reference has them.
constexpr uint16_t kPropBuiltin = kPropDontEnum | kPropDontDelete;

// Object, Function, Array's constructor, ASSetPropFlags.
bool VqInitObjectBuiltins(VqScriptVM& vm);
// Array's methods and constants.
bool VqInitArrayBuiltins(VqScriptVM& vm);
// String, with its methods by version.
bool VqInitStringBuiltins(VqScriptVM& vm);
// Number and Boolean.
bool VqInitNumberBuiltins(VqScriptVM& vm);
// Math.
bool VqInitMathBuiltins(VqScriptVM& vm);
// parseInt, escape, getTimer, the SWF 4 string functions and the rest of
// the global functions; System.capabilities and the player's version.
bool VqInitGlobalBuiltins(VqScriptVM& vm);
// setInterval, setTimeout and their clear functions.
bool VqInitTimerBuiltins(VqScriptVM& vm);
// Error and AsBroadcaster.
bool VqInitErrorBuiltins(VqScriptVM& vm);
// Date.
bool VqInitDateBuiltins(VqScriptVM& vm);
// ASnative(table, index) for the entries the built-ins have; after the rest.
bool VqInitNativeTable(VqScriptVM& vm);

// The atom of an array index ("0", "1", ...).
VqScriptString* VqIndexAtom(VqScriptVM& vm, int32_t index);

// ---- shared by the families ----

// The argument as a string or a number (ECMA-262's ToInteger, clamped to
// 32 bits: NaN is 0). False only when the script must end.
bool VqArgString(VqCall& c, int32_t i, VqScriptString*& out);
bool VqArgNumber(VqCall& c, int32_t i, double& out);
bool VqArgInteger(VqCall& c, int32_t i, int32_t& out);
int32_t VqClampInteger(double d);
// A function value's function, or null.
VqFunction* VqAsFunction(const VqValue& v);
// The object's length property as a count (0 to INT32_MAX).
bool VqObjectLength(VqScriptVM& vm, VqObject* o, int32_t& out);
// Element i of an array-like object.
bool VqGetIndex(VqScriptVM& vm, VqObject* o, int32_t i, VqValue& out);
bool VqSetIndex(VqScriptVM& vm, VqObject* o, int32_t i, const VqValue& v);
// A text's units by the movie's version (code points from SWF 6, bytes
// before it) and back.
bool VqStringUnits(VqScriptVM& vm, const VqScriptString* s, VqTArray<uint32_t>& out);
VqScriptString* VqStringFromUnits(VqScriptVM& vm, const uint32_t* units, int32_t n);
// A text of the characters with these codes, in every version.
VqScriptString* VqStringFromCodePoints(VqScriptVM& vm, const uint32_t* codes, int32_t n);
// The ASCII-only case function (tag 1 upper, 0 lower) ASnative(102, n) gives.
VqNativeFunction VqAsciiCaseFunction();
// The class Object.registerClass gave an exported symbol (its name exactly
// as written), or undefined; the host makes the symbol's clips of it.
VqValue VqRegisteredClass(VqScriptVM& vm, VqScriptString* symbol);
// Math.random's next number in [0, 1).
double VqScriptRandom(VqScriptVM& vm);
// parseInt and parseFloat of a text (radix 0 when not given).
double VqParseInt(const char* text, int32_t n, int32_t radix, bool radixGiven);
double VqParseFloat(const char* text, int32_t n);
// A date's text in local time, as Date's toString gives it.
int32_t VqFormatDate(double t, char* out, int32_t capacity);
// Returns an array of the values (it becomes the call's result).
VqObject* VqNewArrayOf(VqScriptVM& vm, const VqValue* values, int32_t n);

// For loops whose length a script chooses: false (the script is ended)
// once the script has run past its time limit; the clock is read every
// few thousand steps.
bool VqInTime(VqScriptVM& vm, int32_t step);

// Memory a native holds outside the heap for a while (text it builds,
// characters it decodes), counted against the heap's limit until it goes.
class VqScratchCharge {
public:
    explicit VqScratchCharge(VqHeap& heap) : heap_(heap) {}
    ~VqScratchCharge() { heap_.Refund(bytes_); }
    VqScratchCharge(const VqScratchCharge&) = delete;
    VqScratchCharge& operator=(const VqScratchCharge&) = delete;
    // Grows the charge to the given total; false when the heap is full.
    bool To(size_t total) {
        if (total <= bytes_) return true;
        if (!heap_.Charge(total - bytes_)) return false;
        bytes_ = total;
        return true;
    }

private:
    VqHeap& heap_;
    size_t bytes_ = 0;
};

// Values a native holds while it calls back into scripts: a cell the
// collector traces, kept alive by a TempRoot on it. Its buffer counts
// against the heap's limit.
class VqValueList final : public VqObject {
public:
    VqValueList() : VqObject(VqObjectKind::Plain) {}
    ~VqValueList() override;
    void Trace(VqHeap& heap) override;
    bool Add(VqHeap& heap, const VqValue& v);
    int32_t Count() const { return items_.Count(); }
    VqValue& operator[](int32_t i) { return items_[i]; }
    VqValue* Data() { return items_.Data(); }

private:
    VqTArray<VqValue> items_;
    VqHeap* charged_ = nullptr;
    size_t chargedBytes_ = 0;
};
VqValueList* VqNewValueList(VqScriptVM& vm);
