/*
 * Sets up a script machine, runs action blocks and functions on it, makes its basic objects, and
 * keeps what the collector must not free. RunBlock and Call are the ways in from outside: each
 * brackets its work with BeginRun and EndRun, and script code ends up in a Frame handed to
 * Execute. Nested runs share one value stack, one call depth and one start time, so limits hold
 * across the whole nest. Failures travel up as Threw or Aborted, with throwing and aborting_ as
 * the matching state. Init has to succeed before anything runs, since it allocates the stack and
 * the names.
 */
#include "script/vm.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory.h"
#include "script/builtins.h"
#include "script/frame.h"
#include "swf/actions.h"

// From SWF 7 on names differ by case; below that, Key turns each atom into its folded form. A
// clock passed in is borrowed and must outlive the machine.
VqScriptVM::VqScriptVM(VqScriptHost* host, uint8_t swfVersion, const VqScriptSettings& settings, VqClock* clock)
    : heap(settings.heapLimitBytes),
      host_(host),
      version_(swfVersion),
      caseSensitive_(swfVersion >= 7),
      settings_(settings),
      clock_(clock ? clock : &VqSystemClock()) {
    // Brings the depth into 1 to 256: 0 becomes 1 and 1000 becomes 256. SetScriptLimits can only
    // lower it further.
    if (settings_.maxCallDepth > 256) settings_.maxCallDepth = 256;
    if (settings_.maxCallDepth < 1) settings_.maxCallDepth = 1;
}

VqScriptVM::~VqScriptVM() {
    for (uint32_t i = 0; i < preparedCapacity_; ++i) {
        Prepared* p = prepared_ ? prepared_[i] : nullptr;
        if (!p) continue;
        // Gives back the reference Prepare took. The atoms array is plain memory and freed here,
        // while the strings it points at belong to the heap.
        VqReleaseRef(p->block);
        VqFree(p->atoms);
        delete p;
    }
    VqFree(prepared_);
    VqFree(stack_);
}

bool VqScriptVM::Init() {
    // The slots start out unset. TraceRoots marks those below sp_, so a slot must hold a value
    // before a collection can run with sp_ above it.
    stack_ = static_cast<VqValue*>(VqMalloc(sizeof(VqValue) * kStackCapacity));
    if (!stack_) return false;
    // Pairs each field of names with its text. The struct starts zeroed, so a field added to
    // VqNames without an entry here would stay null.
    struct {
        VqScriptString** slot;
        const char* text;
    } const table[] = {
        {&names.empty, ""},
        {&names.proto, "__proto__"},
        {&names.prototype, "prototype"},
        {&names.constructor, "constructor"},
        {&names.constructor2, "__constructor__"},
        {&names.length, "length"},
        {&names.thisName, "this"},
        {&names.arguments, "arguments"},
        {&names.super, "super"},
        {&names.global, "_global"},
        {&names.parent, "_parent"},
        {&names.toString, "toString"},
        {&names.valueOf, "valueOf"},
        {&names.resolve, "__resolve"},
        {&names.undefined, "undefined"},
        {&names.null, "null"},
        {&names.trueName, "true"},
        {&names.falseName, "false"},
        {&names.object, "object"},
        {&names.function, "function"},
        {&names.number, "number"},
        {&names.string, "string"},
        {&names.boolean, "boolean"},
        {&names.movieclip, "movieclip"},
        {&names.objectObject, "[object Object]"},
        {&names.typeFunction, "[type Function]"},
        {&names.message, "message"},
        {&names.name, "name"},
        {&names.error, "Error"},
        {&names.interfaces, "__interfaces__"},
    };
    for (const auto& entry : table) {
        *entry.slot = heap.Intern(entry.text);
        if (!*entry.slot) return false;
    }
    // These three come straight from the heap because NewObject falls back on objectProto_, which
    // does not exist yet. The names must be interned by now, as NewObject also stores a __proto__
    // property.
    objectProto_ = heap.New<VqObject>();
    functionProto_ = heap.New<VqObject>();
    global_ = heap.New<VqObject>();
    if (!objectProto_ || !functionProto_ || !global_) return false;
    functionProto_->proto = objectProto_;
    global_->proto = objectProto_;
    arrayProto_ = NewObject(nullptr);
    return arrayProto_ && InitBuiltins();
}

// ---- roots and the collector ----

bool VqScriptVM::AddRoot(VqObject* object) {
    // Null gives false, and an object already rooted gives true without a second entry. Roots are
    // not counted: one RemoveRoot undoes any number of AddRoot calls.
    if (!object || object->rootIndex >= 0) return object != nullptr;
    if (!roots_.Add(object)) return false;
    object->rootIndex = roots_.Count() - 1;
    return true;
}

void VqScriptVM::RemoveRoot(VqObject* object) {
    const int32_t i = object ? object->rootIndex : -1;
    // An object that is not rooted, or whose index does not lead back to it, is left alone.
    if (i < 0 || i >= roots_.Count() || roots_[i] != object) return;
    // The last root fills the gap, so removal needs no shifting but changes the order: removing A
    // from A, B, C leaves C, B, with C now at index 0.
    VqObject* last = roots_[roots_.Count() - 1];
    roots_[i] = last;
    last->rootIndex = i;
    roots_.SetCount(roots_.Count() - 1);
    // Has to follow the update of last: when the object is itself the last root, that update
    // writes its old index back.
    object->rootIndex = -1;
}

void VqScriptVM::ReleaseHostObjects(void (*forget)(void* thing)) {
    for (VqObject* o : roots_) {
        if (o->kind != VqObjectKind::Host || !o->host) continue;
        forget(o->host);
        // Clearing the pointer keeps a second call from reporting the same thing again. The
        // objects themselves stay rooted.
        o->host = nullptr;
    }
}

VqObject* VqScriptVM::NewHostObject(void* thing, VqObject* proto) {
    VqObject* o = heap.New<VqObject>(VqObjectKind::Host);
    if (!o) return nullptr;
    // The new object is not rooted, so the caller must root it or make it reachable before the
    // next collection. Its prototype goes in the field alone, without the __proto__ property
    // NewObject adds.
    o->host = thing;
    o->proto = proto ? proto : objectProto_;
    return o;
}

// What is marked here, and what can be reached from it, survives a collection. A new member that
// points into the heap needs marking here unless something already marked leads to it.
void VqScriptVM::TraceRoots(VqHeap& h) {
    h.Mark(global_);
    h.Mark(objectProto_);
    h.Mark(functionProto_);
    h.Mark(arrayProto_);
    h.Mark(stringProto);
    h.Mark(numberProto);
    h.Mark(booleanProto);
    h.Mark(timers);
    for (VqObject* o : roots_) h.Mark(o);
    for (int32_t i = 0; i < sp_; ++i) h.Mark(stack_[i]);
    for (Frame* f : frames_) f->Trace(h);
    for (const VqValue& v : tempRoots_) h.Mark(v);
    h.Mark(thrown);
    // Walks the names as one array of pointers, so VqNames may hold nothing but VqScriptString
    // pointers.
    VqScriptString** fixed = &names.empty;
    for (size_t i = 0; i < sizeof(VqNames) / sizeof(VqScriptString*); ++i) h.Mark(fixed[i]);
    // The atoms sit in plain memory outside the heap, so the strings of each prepared block stay
    // alive only if they are marked here or elsewhere.
    for (uint32_t i = 0; i < preparedCapacity_; ++i) {
        const Prepared* p = prepared_[i];
        if (!p) continue;
        for (int32_t j = 0; j < p->count; ++j) h.Mark(p->atoms[j]);
    }
}

void VqScriptVM::MaybeCollect() {
    // The exhausted flag forces a collection whatever WantsCollection says. It is cleared
    // afterwards, so that one shortage does not make every later call collect.
    if (heap.WantsCollection() || heap.exhausted) {
        heap.Collect(*this);
        heap.exhausted = false;
    }
}

namespace {

uint32_t BlockHash(const VqActionBlock* block) {
    // Aligned allocations tend to share their low four address bits, so these are dropped: 0x1000
    // and 0x1010 enter the multiplication as 0x100 and 0x101.
    return uint32_t((reinterpret_cast<uintptr_t>(block) >> 4) * 2654435761u);
}

}  // namespace

// Finds the record of a block or makes one on its first run; null means memory ran out. Records
// are allocated one by one and the table holds pointers, so a record stays valid when the table
// grows during nested runs.
VqScriptVM::Prepared* VqScriptVM::Prepare(VqActionBlock* block) {
    const uint32_t hash = BlockHash(block);
    if (preparedCapacity_) {
        // Linear probing, with the mask wrapping at the end of the table; this needs a power of
        // two as capacity. At least half the slots are empty, so the search reaches a null slot.
        for (uint32_t j = hash & (preparedCapacity_ - 1);; j = (j + 1) & (preparedCapacity_ - 1)) {
            Prepared* p = prepared_[j];
            if (!p) break;
            if (p->block == block) return p;
        }
    }
    // Keeps the table at most half full: 64 slots take 32 blocks, and the 33rd gives 66 > 64 and
    // doubles the table to 128.
    if ((preparedCount_ + 1) * 2 > preparedCapacity_) {
        const uint32_t capacity = preparedCapacity_ ? preparedCapacity_ * 2 : 64;
        auto** table = static_cast<Prepared**>(VqMalloc(sizeof(Prepared*) * capacity));
        if (!table) return nullptr;
        std::memset(table, 0, sizeof(Prepared*) * capacity);
        // The mask changes with the capacity, so each record is placed anew. The old table is
        // freed only after this, and a failed allocation leaves it as it was.
        for (uint32_t i = 0; i < preparedCapacity_; ++i) {
            Prepared* p = prepared_[i];
            if (!p) continue;
            uint32_t j = BlockHash(p->block) & (capacity - 1);
            while (table[j]) j = (j + 1) & (capacity - 1);
            table[j] = p;
        }
        VqFree(prepared_);
        prepared_ = table;
        preparedCapacity_ = capacity;
    }
    auto* p = new (std::nothrow) Prepared{block, nullptr, block->strings.Count()};
    if (!p) return nullptr;
    // A block without strings still asks for one slot, so that a null result can only mean
    // failure.
    p->atoms = static_cast<VqScriptString**>(VqMalloc(sizeof(VqScriptString*) * size_t(p->count ? p->count : 1)));
    if (!p->atoms) {
        delete p;
        return nullptr;
    }
    std::memset(p->atoms, 0, sizeof(VqScriptString*) * size_t(p->count));
    // The table is keyed by address, so the block must stay alive: a new block at a reused address
    // would otherwise find the old atoms. The reference is taken after the allocations, so their
    // failure paths have none to release.
    block->AddRef();
    uint32_t j = hash & (preparedCapacity_ - 1);
    while (prepared_[j]) j = (j + 1) & (preparedCapacity_ - 1);
    prepared_[j] = p;
    ++preparedCount_;
    return p;
}

// ---- running ----

bool VqScriptVM::OverTime() {
    // Time counts from the start of the outermost run, so nested calls share one allowance. With a
    // limit of 15000 ms, 15000 still passes and 15001 stops the script.
    if (clock_->TickCount() - runStart_ <= settings_.timeLimitMs) return false;
    char why[96];
    std::snprintf(why, sizeof why, "a script ran longer than %g s", settings_.timeLimitMs / 1000.0);
    // Outlasts the run, unlike aborting_, which the next outermost BeginRun clears. With it set,
    // RunBlock and Call do nothing and return Done.
    scriptsOff_ = true;
    Abort(why);
    std::fprintf(stderr, "%s and was stopped; the movie plays on without its scripts\n", why);
    return true;
}

void VqScriptVM::SetScriptLimits(int32_t maxDepth, int32_t timeoutSeconds) {
    // Limits only ever go down, and zero or negative values are ignored. From 256 calls and 15000
    // ms, a request for 1000 calls and 5 seconds leaves 256 calls and 5000 ms.
    if (maxDepth > 0 && maxDepth < settings_.maxCallDepth) settings_.maxCallDepth = maxDepth;
    if (timeoutSeconds > 0 && uint32_t(timeoutSeconds) * 1000u < settings_.timeLimitMs)
        settings_.timeLimitMs = uint32_t(timeoutSeconds) * 1000u;
}

VqRunResult VqScriptVM::RunBlock(VqActionBlock* block, VqObject* target) {
    if (!block || scriptsOff_) return VqRunResult::Done;
    // Blocks run from inside scripts (a frame's actions called) count as
    // calls: a frame that calls itself ends at the call limit.
    if (callDepth_ >= settings_.maxCallDepth) {
        ReportError("256 levels of recursion were exceeded", kActionCall);
        // The flag makes CallFunction refuse further calls too, until the outermost run has ended.
        aborting_ = true;
        return VqRunResult::Aborted;
    }
    Prepared* prepared = Prepare(block);
    if (!prepared) return VqRunResult::Aborted;
    const bool outermost = BeginRun();
    const int32_t savedSp = sp_;
    Frame f;
    f.block = block;
    f.atoms = prepared->atoms;
    f.end = block->Count();
    // A block may carry its own version, with 0 meaning the machine's. Case sensitivity does not
    // follow it: Key goes by the machine's version.
    f.version = block->swfVersion ? block->swfVersion : version_;
    f.thisValue = VqValue::Object(target);
    f.target = target;
    f.timeline = target;
    f.scope = heap.New<VqScope>(target, nullptr);
    if (sp_ + 4 > kStackCapacity || !f.scope) return VqRunResult::Aborted;
    // Registers are stack slots, which lets the collector see them, and the frame's operands start
    // above them. With sp_ at 100 the registers are 100 to 103 and stackBase is 104.
    f.registers = stack_ + sp_;
    f.registerCount = 4;
    for (int32_t i = 0; i < 4; ++i) stack_[sp_++] = VqValue();
    f.stackBase = sp_;
    ++callDepth_;
    VqRunResult r = Execute(f);
    --callDepth_;
    // Drops whatever Execute left on the stack, even after an abort in mid-expression. It comes
    // before EndRun so that the collection there does not keep those values alive.
    sp_ = savedSp;
    EndRun(outermost, r, VqValue());
    return r;
}

bool VqScriptVM::BeginRun() {
    // Both tests are needed: a native called from outside raises callDepth_ without listing a
    // frame, and a script it calls back must not count as outermost.
    const bool outermost = frames_.Count() == 0 && callDepth_ == 0;
    if (outermost) {
        // Only the outermost run starts the clock and clears the abort. If nested runs did, a
        // script could extend its own time limit, and an abort would not reach the outer frames.
        runStart_ = clock_->TickCount();
        instructionsSinceClock_ = 0;
        aborting_ = false;
    }
    return outermost;
}

void VqScriptVM::EndRun(bool outermost, VqRunResult r, const VqValue& result) {
    // This holds for nested runs too, so a native that calls back into a script learns of the
    // exception only from the Threw it gets.
    if (r == VqRunResult::Threw) {
        // An exception no one caught ends the script; the movie goes on.
        throwing = false;
        thrown = VqValue();
    }
    // A nested run leaves aborting_ set, so the runs around it end as well, and leaves the
    // collection to the outermost one.
    if (!outermost) return;
    aborting_ = false;
    // A call's result stays alive through the collection; the caller holds
    // it only until the next script runs.
    TempRoot keep(*this, result);
    MaybeCollect();
}

VqRunResult VqScriptVM::Call(const VqValue& fn, const VqValue& thisValue, const VqValue* args, int32_t argc,
                             VqValue& result) {
    // The result is cleared before the other arguments are read, so it must not be the same
    // variable as fn, thisValue or an argument.
    result = VqValue();
    // Calling something that is not a function is no error: it gives Done and undefined.
    if (scriptsOff_ || !fn.IsObject() || fn.object->kind != VqObjectKind::Function) return VqRunResult::Done;
    const bool outermost = BeginRun();
    // The arguments go on the stack, where the collector sees them.
    const int32_t savedSp = sp_;
    if (sp_ + argc > kStackCapacity) return VqRunResult::Aborted;
    for (int32_t i = 0; i < argc; ++i) stack_[sp_++] = args[i];
    VqRunResult r = CallFunction(static_cast<VqFunction*>(fn.object), thisValue, stack_ + savedSp, argc, result,
                                 nullptr, false);
    sp_ = savedSp;
    EndRun(outermost, r, result);
    return r;
}

namespace {

bool SetIndexed(VqScriptVM& vm, VqObject* array, int32_t i, const VqValue& v) {
    // Stores the element alone; the caller sets arrayLength itself.
    VqScriptString* key = VqIndexAtom(vm, i);
    return key && array->PutOwn(vm.heap, vm.Key(key), key, v);
}

}  // namespace

// Natives are called directly, while script functions get a Frame, an activation object for their
// locals and a stretch of the stack. Each return after callDepth_ is raised must lower it again,
// or later runs would no longer count as outermost.
VqRunResult VqScriptVM::CallFunction(VqFunction* fn, const VqValue& thisValue, const VqValue* args, int32_t argc,
                                     VqValue& result, VqObject* superLevel, bool constructing) {
    result = VqValue();
    // Refusing calls while aborting lets a native that calls back in a loop come to an end.
    if (aborting_) return VqRunResult::Aborted;
    if (callDepth_ >= settings_.maxCallDepth) {
        // Too deep: the reference ends the whole action list there.
        ReportError("256 levels of recursion were exceeded", kActionCallFunction);
        aborting_ = true;
        return VqRunResult::Aborted;
    }
    ++callDepth_;
    if (fn->IsNative()) {
        VqCall call{*this, thisValue, args, argc, fn, constructing, VqValue()};
        const bool ok = fn->native(call);
        --callDepth_;
        // A native reports both ends by returning false; throwing tells them apart, so a false
        // without Throw counts as an abort.
        if (!ok) return throwing ? VqRunResult::Threw : VqRunResult::Aborted;
        result = call.result;
        return VqRunResult::Done;
    }
    // A function without a usable body does nothing and gives undefined.
    if (!fn->block || fn->functionIndex < 0 || fn->functionIndex >= fn->block->functions.Count()) {
        --callDepth_;
        return VqRunResult::Done;
    }
    Prepared* prepared = Prepare(fn->block);
    const VqActionFunction& def = fn->block->functions[fn->functionIndex];
    const int32_t savedSp = sp_;
    Frame f;
    f.block = fn->block;
    f.atoms = prepared ? prepared->atoms : nullptr;
    f.pc = def.bodyStart;
    f.end = def.bodyEnd;
    f.version = fn->block->swfVersion ? fn->block->swfVersion : version_;
    f.thisValue = thisValue;
    f.target = fn->target;
    f.timeline = fn->target;
    f.pool = fn->pool;
    f.callee = fn;
    f.superLevel = superLevel;
    f.isFunction = true;
    f.activation = heap.New<VqObject>(VqObjectKind::Activation);
    // Locals are looked up in the activation first, then in the scope the function was made in,
    // which is how closures see outer variables.
    f.scope = f.activation ? heap.New<VqScope>(f.activation, fn->scope) : nullptr;
    // DefineFunction2 asking for no registers gets the four every other code has.
    const int32_t registerCount = def.isFunction2 && def.registerCount ? def.registerCount : 4;
    // The earlier allocations are checked together here, before any register is written. The frame
    // is not listed yet, so only the call depth has to be undone.
    if (!prepared || !f.scope || sp_ + registerCount > kStackCapacity) {
        --callDepth_;
        Abort("the script ran out of memory");
        return VqRunResult::Aborted;
    }
    f.registers = stack_ + sp_;
    f.registerCount = registerCount;
    for (int32_t i = 0; i < registerCount; ++i) stack_[sp_++] = VqValue();
    f.stackBase = sp_;
    // Registered before anything is allocated, so that the collector sees
    // the frame: Execute lists it again while it runs.
    bool ok = frames_.Add(&f);
    VqObject* arguments = nullptr;
    // Code from plain DefineFunction always gets the array. In DefineFunction2 the preload flag
    // outweighs the suppress flag: with both set the array is made but goes to a register only,
    // and with neither it goes to the activation by name.
    const bool wantArguments = !def.isFunction2 || !(def.flags & kSuppressArguments) || (def.flags & kPreloadArguments);
    if (ok && wantArguments) {
        arguments = NewArray(0);
        ok = arguments != nullptr;
        for (int32_t i = 0; ok && i < argc; ++i) ok = SetIndexed(*this, arguments, i, args[i]);
        if (ok) {
            // SetIndexed does not move the length, so it is set once all elements are in.
            arguments->arrayLength = argc;
            VqValue caller;
            // This frame is the last in the list, so the one before it is the caller. A timeline
            // block has no callee, and caller is then null.
            if (frames_.Count() >= 2 && frames_[frames_.Count() - 2]->callee)
                caller = VqValue::Object(frames_[frames_.Count() - 2]->callee);
            else
                caller = VqValue::Null();
            ok = DefineValue(arguments, "callee", VqValue::Object(fn)) && DefineValue(arguments, "caller", caller);
        }
    }
    if (ok && def.isFunction2) {
        // Preloaded values fill the registers from 1 upwards without gaps, in the order of the
        // calls below, which must therefore not change. With only this and super flagged, this
        // lands in register 1 and super in 2.
        int32_t r = 1;
        auto preload = [&](uint16_t flag, const VqValue& v) {
            if ((def.flags & flag) && r < registerCount) f.registers[r++] = v;
        };
        preload(kPreloadThis, thisValue);
        preload(kPreloadArguments, VqValue::Object(arguments));
        if (def.flags & kPreloadSuper) {
            VqObject* s = heap.New<VqObject>(VqObjectKind::Super);
            if (s) {
                s->constructorLink = superLevel;
                s->superThis = thisValue.AsObject();
                // Without a superLevel there is no super object, but a flagged super still takes
                // its register, holding undefined, so the values after it keep their places.
                f.superObject = superLevel ? s : nullptr;
            }
            preload(kPreloadSuper, VqValue::Object(f.superObject));
        }
        if (def.flags & (kPreloadRoot | kPreloadParent)) {
            VqObject* root = host_ ? host_->ResolveTarget(f.target, "_root", 5) : nullptr;
            preload(kPreloadRoot, VqValue::Object(root));
            VqValue parent;
            if (f.target) GetProperty(f.target, names.parent, parent, VqValue::Object(f.target));
            preload(kPreloadParent, parent);
        }
        preload(kPreloadGlobal, VqValue::Object(global_));
        if (!(def.flags & kSuppressArguments) && !(def.flags & kPreloadArguments) && arguments)
            ok = f.activation->PutOwn(heap, Key(names.arguments), names.arguments, VqValue::Object(arguments));
    } else if (ok && arguments) {
        ok = f.activation->PutOwn(heap, Key(names.arguments), names.arguments, VqValue::Object(arguments));
    }
    for (int32_t i = 0; ok && i < def.paramCount; ++i) {
        const VqActionParam& p = fn->block->params[int32_t(def.firstParam) + i];
        // Missing arguments become undefined; surplus ones appear only in the arguments array.
        const VqValue v = i < argc ? args[i] : VqValue();
        // Register 0 stands for a parameter kept by name in the activation. Parameters are written
        // after the preloads, so one assigned to the same register replaces the preloaded value.
        if (def.isFunction2 && p.register_ != 0) {
            if (p.register_ < registerCount) f.registers[p.register_] = v;
            continue;
        }
        const char* text = fn->block->Text(p.name);
        VqScriptString* name = Atom(text, int32_t(fn->block->TextLength(p.name)));
        ok = name && f.activation->PutOwn(heap, Key(name), name, v);
    }
    // Execute lists the frame itself. Left in, it would appear twice, and a function called from
    // it would still find the right callee but the list would never empty.
    frames_.SetCount(frames_.Count() - 1);
    (void)constructing;
    VqRunResult r = ok ? Execute(f) : VqRunResult::Aborted;
    if (!ok) Abort("the script ran out of memory");
    sp_ = savedSp;
    --callDepth_;
    // A body that ends without a return leaves the undefined set at the start.
    if (r == VqRunResult::Done && f.returned) result = f.returnValue;
    return r;
}

bool VqScriptVM::Construct(VqFunction* fn, const VqValue* args, int32_t argc, VqValue& result) {
    result = VqValue();
    // A native with its own construct function makes the object itself, so neither the prototype
    // nor the constructor property is set up here.
    if (fn->IsNative() && fn->construct) {
        ++callDepth_;
        VqCall call{*this, VqValue(), args, argc, fn, true, VqValue()};
        const bool ok = fn->construct(call);
        --callDepth_;
        result = call.result;
        return ok;
    }
    VqValue protoValue;
    if (!GetProperty(fn, names.prototype, protoValue, VqValue::Object(fn))) return false;
    // A prototype that is not an object comes through as null, and NewObject then uses
    // Object.prototype.
    VqObject* o = NewObject(protoValue.AsObject());
    if (!o) return false;
    // Until the constructor returns, the object may be known to this function alone, so it is
    // rooted across the calls below.
    TempRoot keep(*this, VqValue::Object(o));
    // Up to SWF 5 the object names its constructor as constructor; later
    // versions keep it hidden as __constructor__, SWF 6 as both.
    if (!DefineValue(o, version_ >= 6 ? "__constructor__" : "constructor", VqValue::Object(fn))) return false;
    if (version_ == 6 && !DefineValue(o, "constructor", VqValue::Object(fn))) return false;
    VqValue returned;
    // The new object's prototype is passed as the level from which super is worked out.
    VqRunResult r = CallFunction(fn, VqValue::Object(o), args, argc, returned, o->proto, true);
    if (r != VqRunResult::Done) return false;
    // What a script constructor returns is dropped in favour of the new object; a native may put
    // another object in its place.
    result = fn->IsNative() && returned.IsObject() ? returned : VqValue::Object(o);
    return true;
}

// ---- making things ----

VqObject* VqScriptVM::NewObject(VqObject* proto) {
    VqObject* o = heap.New<VqObject>();
    if (!o) return nullptr;
    // The prototype is held twice, in this field and as the __proto__ property below, and the two
    // must agree. DefineValue updates the field when it defines that name.
    o->proto = proto ? proto : objectProto_;
    // The prototype link is a property too: scripts read and replace it.
    if (!o->PutOwn(heap, Key(names.proto), names.proto, VqValue::Object(o->proto), kPropDontEnum | kPropDontDelete))
        return nullptr;
    return o;
}

VqObject* VqScriptVM::NewArray(int32_t length) {
    VqObject* a = NewObject(arrayProto_);
    if (!a) return nullptr;
    a->kind = VqObjectKind::Array;
    // Sets the length without making elements; a negative length becomes 0.
    a->arrayLength = length < 0 ? 0 : length;
    // An array holds its constructor and its length as hidden, permanent
    // properties of its own (the length is read from arrayLength).
    const uint16_t hidden = kPropDontEnum | kPropDontDelete;
    // The constructor is null while the built-ins are still being made, so arrays created before
    // then go without this property.
    if ((arrayConstructor && !a->PutOwn(heap, Key(names.constructor), names.constructor,
                                        VqValue::Object(arrayConstructor), hidden)) ||
        !a->PutOwn(heap, Key(names.length), names.length, VqValue::Number(a->arrayLength), hidden))
        return nullptr;
    return a;
}

VqFunction* VqScriptVM::NewFunctionObject() {
    VqFunction* f = heap.New<VqFunction>();
    if (!f) return nullptr;
    f->proto = functionProto_;
    const uint16_t hidden = kPropDontEnum | kPropDontDelete;
    if (!f->PutOwn(heap, Key(names.proto), names.proto, VqValue::Object(functionProto_), hidden)) return nullptr;
    if (functionConstructor &&
        !f->PutOwn(heap, Key(names.constructor), names.constructor, VqValue::Object(functionConstructor), hidden))
        return nullptr;
    return f;
}

VqFunction* VqScriptVM::NewNative(VqNativeFunction fn, int32_t tag, VqNativeFunction construct) {
    VqFunction* f = NewFunctionObject();
    if (!f) return nullptr;
    f->native = fn;
    f->construct = construct;
    f->nativeTag = tag;
    return f;
}

bool VqScriptVM::DefineNative(VqObject* on, const char* name, VqNativeFunction fn, int32_t tag, uint16_t flags) {
    VqFunction* f = NewNative(fn, tag);
    return f && DefineValue(on, name, VqValue::Object(f), flags);
}

bool VqScriptVM::DefineValue(VqObject* on, const char* name, const VqValue& v, uint16_t flags) {
    VqScriptString* atom = Atom(name);
    // The property is filed under its key, folded below SWF 7, while the atom keeps the spelling
    // given.
    if (!atom || !on->PutOwn(heap, Key(atom), atom, v, flags, true)) return false;
    // Defining __proto__ also redirects the chain; a value that is not an object leaves the object
    // without a prototype.
    if (Key(atom) == Key(names.proto)) on->proto = v.AsObject();
    return true;
}

VqValue VqScriptVM::StringValue(const char* text) {
    VqScriptString* s = heap.NewString(text, int32_t(std::strlen(text)));
    // Running out of memory gives undefined here, not an error.
    return s ? VqValue::String(s) : VqValue();
}

// ---- ends and reports ----

void VqScriptVM::Throw(const VqValue& v) {
    // Only records the exception. Nothing unwinds by itself: a native must return false afterwards
    // for CallFunction to turn this into Threw.
    throwing = true;
    thrown = v;
}

void VqScriptVM::Abort(const char* why) {
    aborting_ = true;
    // A pending exception is dropped, because CallFunction would otherwise report the failure as
    // Threw and a handler could carry on.
    throwing = false;
    thrown = VqValue();
    ReportError(why, 0);
}

void VqScriptVM::ReportError(const char* message, uint8_t actionCode) {
    // Further errors are dropped until TakeReport empties the list, so a script failing in a loop
    // cannot grow it without end.
    if (errors_.Count() >= 64) return;
    ScriptError e{};
    std::snprintf(e.message, sizeof e.message, "%s", message);
    e.action = actionCode;
    errors_.Add(e);
}

namespace {

// Adds one to a name's count or enters it with a count of 1. A full list of 256 turns new names
// away, with isNew false, but goes on counting those it has.
bool Count(VqTArray<VqScriptVM::Unsupported>& list, const char* name, bool& isNew) {
    isNew = false;
    for (VqScriptVM::Unsupported& u : list) {
        if (std::strcmp(u.name, name) == 0) {
            ++u.count;
            return true;
        }
    }
    if (list.Count() >= 256) return false;
    VqScriptVM::Unsupported u{};
    std::snprintf(u.name, sizeof u.name, "%s", name);
    u.count = 1;
    isNew = true;
    return list.Add(u);
}

}  // namespace

void VqScriptVM::NoteUnsupported(const char* name) {
    bool isNew = false;
    Count(unsupported_, name, isNew);
    // The second call overwrites isNew, so the sink goes by the list for the whole movie and not
    // by the one TakeReport empties. The order of the two calls matters.
    Count(unsupportedEver_, name, isNew);
    if (isNew && firstUnsupportedSink_) firstUnsupportedSink_(firstUnsupportedContext_, name);
}

void VqScriptVM::TakeReport(VqTArray<Unsupported>& unsupported, VqTArray<ScriptError>& errors) {
    unsupported.Shrink(0);
    errors.Shrink(0);
    for (const Unsupported& u : unsupported_) unsupported.Add(u);
    for (const ScriptError& e : errors_) errors.Add(e);
    // unsupportedEver_ is left alone: a name met again after a report is counted from 1 in the
    // next one but does not reach the sink a second time.
    unsupported_.Shrink(0);
    errors_.Shrink(0);
}
