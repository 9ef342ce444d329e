// The ActionScript virtual machine of SWF 4 to 8: runs decoded action
// blocks over a garbage-collected heap of values and objects. One machine
// per movie; it runs on the thread that steps the movie.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/array.h"
#include "core/clock.h"
#include "script/heap.h"
#include "script/host.h"
#include "script/object.h"
#include "script/value.h"

class VqActionBlock;
struct VqActionFunction;

struct VqScriptSettings {
    // A script running longer than this is abandoned, and with it every
    // later script of the movie (the movie plays on).
    uint32_t timeLimitMs = 15000;
    size_t heapLimitBytes = size_t(256) << 20;
    // Nested calls, as the reference allows; ScriptLimits may lower it.
    int32_t maxCallDepth = 256;
};

enum class VqRunResult : uint8_t { Done, Threw, Aborted };

// A call to a native function.
struct VqCall {
    VqScriptVM& vm;
    VqValue thisValue;
    const VqValue* args;
    int32_t argc;
    VqFunction* callee;
    bool constructing;
    VqValue result;

    VqValue Arg(int32_t i) const { return i < argc ? args[i] : VqValue(); }
    VqObject* This() const { return thisValue.AsObject(); }
};

// The names the machine looks up itself, interned once.
struct VqNames {
    VqScriptString *empty, *proto, *prototype, *constructor, *constructor2, *length, *thisName,
        *arguments, *super, *global, *parent, *toString, *valueOf, *resolve, *undefined, *null,
        *trueName, *falseName, *object, *function, *number, *string, *boolean, *movieclip,
        *objectObject, *typeFunction, *message, *name, *error, *interfaces;
};

class VqScriptVM : public VqRootTracer {
public:
    VqScriptVM(VqScriptHost* host, uint8_t swfVersion, const VqScriptSettings& settings = {},
               VqClock* clock = nullptr);
    ~VqScriptVM() override;
    VqScriptVM(const VqScriptVM&) = delete;
    VqScriptVM& operator=(const VqScriptVM&) = delete;

    // Makes the global object and the built-in classes. False when memory runs out.
    bool Init();

    // Runs a block with this and the target both the given object (a
    // timeline). Done also when scripts are off for the movie.
    VqRunResult RunBlock(VqActionBlock* block, VqObject* target);
    // Calls fn (when it is a function) with the arguments; result set on Done.
    VqRunResult Call(const VqValue& fn, const VqValue& thisValue, const VqValue* args, int32_t argc,
                     VqValue& result);
    // Collects when enough was allocated since the last collection; only
    // between scripts or at the interpreter's safe points.
    void MaybeCollect();

    // A host object for the host's own thing; kept while rooted.
    VqObject* NewHostObject(void* thing, VqObject* proto);
    bool AddRoot(VqObject* object);
    void RemoveRoot(VqObject* object);
    // Before the machine goes: tells the host of every rooted host object.
    void ReleaseHostObjects(void (*forget)(void* thing));

    // ---- for the built-ins and the host ----
    VqObject* NewObject(VqObject* proto);  // proto null: Object.prototype
    VqObject* NewArray(int32_t length = 0);
    VqFunction* NewNative(VqNativeFunction fn, int32_t tag = 0, VqNativeFunction construct = nullptr);
    // A function object with the links every function has: its prototype
    // link and its constructor (Function), both hidden and permanent.
    VqFunction* NewFunctionObject();
    // The Function and Array constructors, once the built-ins made them.
    VqObject* functionConstructor = nullptr;
    VqObject* arrayConstructor = nullptr;
    // Defines a native method on an object (hidden and permanent, as the
    // built-ins are).
    bool DefineNative(VqObject* on, const char* name, VqNativeFunction fn, int32_t tag = 0,
                      uint16_t flags = kPropDontEnum | kPropDontDelete);
    bool DefineValue(VqObject* on, const char* name, const VqValue& v, uint16_t flags = kPropDontEnum);
    VqScriptString* Atom(const char* text) { return heap.Intern(text); }
    VqScriptString* Atom(const char* text, int32_t n) { return heap.Intern(text, n); }
    VqScriptString* NewString(const char* text, int32_t n) { return heap.NewString(text, n); }
    VqValue StringValue(const char* text);

    // Property access with prototype chain, accessors, watchers and the
    // host's names. False only when the script must end.
    bool GetMember(const VqValue& object, VqScriptString* name, VqValue& out);
    bool SetMember(const VqValue& object, VqScriptString* name, const VqValue& value);
    bool GetProperty(VqObject* object, VqScriptString* name, VqValue& out, const VqValue& thisValue);
    bool SetProperty(VqObject* object, VqScriptString* name, const VqValue& value);
    // Deletes an own property that may be deleted.
    bool DeleteProperty(VqObject* object, VqScriptString* name);
    // The property as looked up (own, then prototypes); null when none.
    VqProperty* FindProperty(VqObject* object, VqScriptString* name, VqObject** holder = nullptr);
    bool PropertyVisible(const VqProperty& p) const;
    VqScriptString* Key(VqScriptString* atom) const { return caseSensitive_ ? atom : atom->folded; }
    // Names enumerable on the object and its prototypes, in the order for..in gives them.
    bool EnumerableNames(VqObject* object, VqTArray<VqScriptString*>& names);
    void SetArrayLength(VqObject* array, int32_t length);

    // Conversions by the movie's version. False only when the script must end.
    bool ToPrimitive(const VqValue& v, VqValue& out, bool preferString = false);
    // hint 0: none (as + asks), 1: a string, 2: a number, 3: a number
    // first but both tried (as comparisons ask: dates give their time).
    bool ToPrimitiveHinted(const VqValue& v, VqValue& out, int32_t hint);
    bool ToNumber(const VqValue& v, double& out);
    bool ToString(const VqValue& v, VqScriptString*& out);
    bool ToBoolean(const VqValue& v) const;
    VqObject* ToObject(const VqValue& v);
    bool Equals(const VqValue& a, const VqValue& b, bool& out);
    static bool StrictEquals(const VqValue& a, const VqValue& b);
    bool InstanceOf(VqObject* object, VqObject* constructor);
    VqScriptString* TypeOf(const VqValue& v);

    // Throws a value into the running script (natives then return false).
    void Throw(const VqValue& v);
    // Ends every running script; scripts stay off for the movie.
    void Abort(const char* why);
    // Records a script error (it goes on) or a name the engine lacks.
    void ReportError(const char* message, uint8_t actionCode);
    void NoteUnsupported(const char* name);

    struct Unsupported {
        char name[48];
        int32_t count;
    };
    struct ScriptError {
        char message[96];
        uint8_t action;
    };
    // What the engine lacked and the errors met since the last call; taken.
    void TakeReport(VqTArray<Unsupported>& unsupported, VqTArray<ScriptError>& errors);
    // Each unsupported name once per movie, as it is first met (the
    // application writes them to stderr).
    using FirstUnsupportedSink = void (*)(void* context, const char* name);
    void SetFirstUnsupportedSink(FirstUnsupportedSink sink, void* context) {
        firstUnsupportedSink_ = sink;
        firstUnsupportedContext_ = context;
    }

    uint8_t Version() const { return version_; }
    bool ScriptsOff() const { return scriptsOff_; }
    // ScriptLimits: a recursion depth and a time limit in seconds, within our own caps.
    void SetScriptLimits(int32_t maxDepth, int32_t timeoutSeconds);
    VqScriptHost* Host() const { return host_; }
    VqObject* Global() const { return global_; }
    VqObject* ObjectPrototype() const { return objectProto_; }
    VqObject* FunctionPrototype() const { return functionProto_; }
    VqObject* ArrayPrototype() const { return arrayProto_; }
    // The prototypes the built-in classes of a later part fill; null until then.
    VqObject* stringProto = nullptr;
    VqObject* numberProto = nullptr;
    VqObject* booleanProto = nullptr;
    // What the built-in families keep per machine: the timers of
    // setInterval and setTimeout (a cell of their own), Math.random's state.
    VqObject* timers = nullptr;
    uint64_t mathRandom = 0;
    // Runs the interval and timeout functions that are due at nowMs (the
    // movie's time, as MovieTime gives it); the player calls it every tick.
    void RunTimers(uint32_t nowMs);

    VqHeap heap;
    VqNames names{};
    // Set while an exception travels up; its value.
    bool throwing = false;
    VqValue thrown;

    // The interpreter's state, visible to its own files.
    struct Frame;
    void TraceRoots(VqHeap& heap) override;
    VqRunResult Execute(Frame& frame);
    VqRunResult CallFunction(VqFunction* fn, const VqValue& thisValue, const VqValue* args, int32_t argc,
                             VqValue& result, VqObject* superLevel, bool constructing);
    bool Construct(VqFunction* fn, const VqValue* args, int32_t argc, VqValue& result);
    bool OverTime();

private:
    friend struct VqInterpreter;
    bool InitBuiltins();
    // Around a script run from outside: the time limit starts with the
    // outermost one, and after it exceptions are dropped and garbage collected.
    bool BeginRun();
    void EndRun(bool outermost, VqRunResult r, const VqValue& result);
    bool CallGetter(VqProperty& p, const VqValue& thisValue, VqValue& out);
    bool CallSetter(VqProperty& p, const VqValue& thisValue, const VqValue& value);
    bool RunWatcher(VqObject* object, VqScriptString* key, VqScriptString* name, VqValue& value,
                    const VqValue& oldValue);

    VqScriptHost* host_;
    uint8_t version_;
    bool caseSensitive_;
    VqScriptSettings settings_;
    VqClock* clock_;
    VqObject* global_ = nullptr;
    VqObject* objectProto_ = nullptr;
    VqObject* functionProto_ = nullptr;
    VqObject* arrayProto_ = nullptr;
    VqTArray<VqObject*> roots_;
    // Everything a running script holds: the operand stack and registers
    // of every frame, and the frames themselves. The stack never moves, so
    // natives may keep pointers to their arguments on it.
    static constexpr int32_t kStackCapacity = 1 << 16;
    VqValue* stack_ = nullptr;
    int32_t sp_ = 0;
    VqTArray<Frame*> frames_;
    // The blocks run so far, with their strings as atoms.
    struct Prepared {
        VqActionBlock* block;  // counted reference
        VqScriptString** atoms;
        int32_t count;
    };
    Prepared** prepared_ = nullptr;  // open addressing by block address
    uint32_t preparedCapacity_ = 0;
    uint32_t preparedCount_ = 0;
    Prepared* Prepare(VqActionBlock* block);
    // WaitForFrame records already run once (block address and record).
    VqTArray<uint64_t> waitsRun_;
    uint64_t random_ = 0x9E3779B97F4A7C15ull;
    VqTArray<VqValue> tempRoots_;
    int32_t callDepth_ = 0;
    uint32_t runStart_ = 0;
    uint32_t instructionsSinceClock_ = 0;
    bool scriptsOff_ = false;
    bool aborting_ = false;
    VqTArray<Unsupported> unsupported_;
    VqTArray<Unsupported> unsupportedEver_;
    VqTArray<ScriptError> errors_;
    FirstUnsupportedSink firstUnsupportedSink_ = nullptr;
    void* firstUnsupportedContext_ = nullptr;

public:
    // Holds a value as a root for as long as it lives (natives keep their
    // temporaries alive across calls back into scripts with it).
    class TempRoot {
    public:
        TempRoot(VqScriptVM& vm, const VqValue& v) : vm_(vm) { ok_ = vm.tempRoots_.Add(v); }
        ~TempRoot() {
            if (ok_) vm_.tempRoots_.SetCount(vm_.tempRoots_.Count() - 1);
        }
        TempRoot(const TempRoot&) = delete;
        TempRoot& operator=(const TempRoot&) = delete;

    private:
        VqScriptVM& vm_;
        bool ok_;
    };
};

// Flash's number-to-string form: integers as digits, otherwise 15
// significant digits, exponents below 1e-5 and from 1e15 ("1e+21", "1e-7").
int32_t VqFormatNumber(double n, char* out, int32_t capacity);
// A string's number by the movie's version: leading white space, decimal
// and (from SWF 6... as given) hexadecimal forms; NaN otherwise.
double VqParseNumber(const char* text, int32_t n, uint8_t version);
// ECMA-262's ToInt32.
int32_t VqToInt32(double d);
