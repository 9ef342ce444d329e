// The interpreter's working parts, shared by the files that hold its
// actions: the operand stack, names, calls, with and try regions.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/frame.h"
#include "script/legacy_text.h"
#include "script/vm.h"
#include "swf/actions.h"

// Whether a name may be a path: atoms know it from when they were made.
inline bool HasPathChars(const VqScriptString* s) {
    if (s->isAtom) return s->hasPathChars;
    for (int32_t i = 0; i < s->length; ++i) {
        const char c = s->chars[i];
        if (c == '/' || c == ':' || c == '.') return true;
    }
    return false;
}

// Everything the loop does beside the switch: the stack, names, calls.
struct VqInterpreter {
    using Frame = VqScriptVM::Frame;

    VqScriptVM& vm;
    Frame& f;

    // ---- the operand stack ----
    // Popping an empty stack (below the frame's part) gives undefined.
    VqValue Pop() { return vm.sp_ > f.stackBase ? vm.stack_[--vm.sp_] : VqValue(); }
    const VqValue& Peek(int32_t depth = 0) {
        static const VqValue undefined;
        return vm.sp_ - 1 - depth >= f.stackBase ? vm.stack_[vm.sp_ - 1 - depth] : undefined;
    }
    void Drop(int32_t n) { vm.sp_ = vm.sp_ - n >= f.stackBase ? vm.sp_ - n : f.stackBase; }
    bool Push(const VqValue& v) {
        if (vm.sp_ >= VqScriptVM::kStackCapacity) {
            vm.Abort("the script's stack overflowed");
            return false;
        }
        vm.stack_[vm.sp_++] = v;
        return true;
    }
    // Replaces the top n values with one (they stay rooted until then).
    bool Replace(int32_t n, const VqValue& v) {
        Drop(n);
        return Push(v);
    }

    VqValue Bool(bool b) const { return f.version < 5 ? VqValue::Number(b ? 1 : 0) : VqValue::Bool(b); }

    VqScriptString* BlockAtom(uint32_t index) {
        if (index >= uint32_t(f.block->strings.Count())) return vm.names.empty;
        VqScriptString*& a = f.atoms[index];
        if (!a) {
            const char* text = f.block->Text(index);
            const int32_t n = int32_t(f.block->TextLength(index));
            a = VqInternScriptText(vm, text, n, f.block->swfVersion);
        }
        return a;
    }

    bool ToAtom(const VqValue& v, VqScriptString*& out) {
        if (v.IsString()) {
            out = vm.heap.Intern(v.string);
            return out != nullptr || !vm.heap.exhausted;
        }
        VqScriptString* s;
        if (!vm.ToString(v, s)) return false;
        out = vm.heap.Intern(s);
        return out != nullptr;
    }

    bool Number(const VqValue& v, double& out) { return vm.ToNumber(v, out); }

    // ---- names ----
    // The object a path's left side names: a clip path through the host, or
    // variables and members along dots.
    bool PathBase(const char* text, int32_t n, VqValue& out) {
        out = VqValue();
        if (n == 0) {
            out = VqValue::Object(f.target);
            return true;
        }
        bool slash = false;
        for (int32_t i = 0; i < n; ++i) slash |= text[i] == '/';
        if (slash || !vm.host_) {
            out = VqValue::Object(vm.host_ ? vm.host_->ResolveTarget(f.target, text, n) : nullptr);
            return true;
        }
        int32_t start = 0;
        VqValue current;
        bool first = true;
        while (start <= n) {
            int32_t stop = start;
            while (stop < n && text[stop] != '.') ++stop;
            VqScriptString* part = vm.Atom(text + start, stop - start);
            if (!part) return false;
            if (first) {
                if (!Variable(part, current, false)) return false;
                first = false;
            } else if (!vm.GetMember(current, part, current)) {
                return false;
            }
            if (!current.IsObject()) {
                out = VqValue();
                return true;
            }
            start = stop + 1;
        }
        out = current;
        return true;
    }

    // Splits "path:var" or "a.b.var" at its last separator.
    static int32_t PathSplit(const VqScriptString* name) {
        for (int32_t i = name->length - 1; i >= 0; --i)
            if (name->chars[i] == ':') return i;
        for (int32_t i = name->length - 1; i >= 0; --i)
            if (name->chars[i] == '.') return i;
        return -1;
    }

    bool Lookup(VqObject* o, VqScriptString* name, VqValue& out, bool& found) {
        found = false;
        if (o->kind == VqObjectKind::Host && o->host && vm.host_ && vm.host_->GetHostMember(*o, name, false, out)) {
            found = true;
            return true;
        }
        VqObject* holder = nullptr;
        VqProperty* p = vm.FindProperty(o, name, &holder);
        if (p) {
            found = true;
            if (p->flags & kPropAccessor) return vm.CallGetter(*p, VqValue::Object(o), out);
            out = p->value;
            return true;
        }
        if (o->kind == VqObjectKind::Host && o->host && vm.host_ && vm.host_->GetHostMember(*o, name, true, out))
            found = true;
        return true;
    }

    // A variable as GetVariable finds it: paths, this and the other fixed
    // names, then the scope chain, then the global object.
    bool Variable(VqScriptString* name, VqValue& out, bool allowPaths = true) {
        out = VqValue();
        VqScriptString* key = vm.Key(name);
        if (allowPaths && HasPathChars(name)) {
            const int32_t split = PathSplit(name);
            if (split < 0) {  // a clip path alone
                out = VqValue::Object(vm.host_ ? vm.host_->ResolveTarget(f.target, name->chars, name->length) : nullptr);
                return true;
            }
            VqValue base;
            if (!PathBase(name->chars, split, base)) return false;
            VqScriptString* member = vm.Atom(name->chars + split + 1, name->length - split - 1);
            if (!member) return false;
            return vm.GetMember(base, member, out);
        }
        if (key == vm.Key(vm.names.thisName)) {
            out = f.thisValue;
            return true;
        }
        if (f.version >= 6 && key == vm.Key(vm.names.global)) {
            out = VqValue::Object(vm.global_);
            return true;
        }
        if (key == vm.Key(vm.names.super) && f.isFunction) {
            out = VqValue::Object(SuperObject());
            return true;
        }
        bool found = false;
        for (VqScope* s = f.scope; s; s = s->next) {
            if (!s->object) continue;
            if (!Lookup(s->object, name, out, found)) return false;
            if (found) return true;
        }
        return Lookup(vm.global_, name, out, found);
    }

    bool SetVariable(VqScriptString* name, const VqValue& value) {
        if (name->length == 0) return true;  // no variable has the empty name
        if (HasPathChars(name)) {
            const int32_t split = PathSplit(name);
            if (split >= 0) {
                VqValue base;
                if (!PathBase(name->chars, split, base)) return false;
                VqScriptString* member = vm.Atom(name->chars + split + 1, name->length - split - 1);
                if (!member) return false;
                return vm.SetMember(base, member, value);
            }
        }
        // The first object of the chain that has the name as its own takes
        // it (one that only inherits it does not); else the target.
        for (VqScope* s = f.scope; s; s = s->next) {
            VqObject* o = s->object;
            if (!o) continue;
            const VqProperty* own = o->FindOwn(vm.Key(name));
            if (own && vm.PropertyVisible(*own)) return vm.SetProperty(o, name, value);
            VqValue ignored;
            if (o->kind == VqObjectKind::Host && o->host && vm.host_ &&
                vm.host_->GetHostMember(*o, name, false, ignored))
                return vm.SetProperty(o, name, value);
        }
        return vm.SetProperty(f.target ? f.target : vm.global_, name, value);
    }

    bool DefineLocal(VqScriptString* name, const VqValue& value, bool onlyDeclare) {
        VqObject* where = f.activation ? f.activation : f.target;
        if (!where) return true;
        if (onlyDeclare && where->FindOwn(vm.Key(name))) return true;
        return vm.SetProperty(where, name, value);
    }

    VqObject* SuperObject() {
        if (f.superObject || !f.superLevel) return f.superObject;
        VqObject* s = vm.heap.New<VqObject>(VqObjectKind::Super);
        if (!s) return nullptr;
        s->constructorLink = f.superLevel;
        s->superThis = f.thisValue.AsObject();
        f.superObject = s;
        return s;
    }

    // The clip a value names: a clip object, or a target path from the
    // current target (the target itself when empty).
    VqObject* ClipOf(const VqValue& v) {
        if (v.IsObject()) return v.object->kind == VqObjectKind::Host ? v.object : nullptr;
        VqScriptString* s;
        if (!vm.ToString(v, s) || !vm.host_) return nullptr;
        if (s->length == 0) return f.target;
        return vm.host_->ResolveTarget(f.target, s->chars, s->length);
    }

    // ---- functions ----
    VqFunction* AsFunction(const VqValue& v) const {
        return v.IsObject() && v.object->kind == VqObjectKind::Function ? static_cast<VqFunction*>(v.object)
                                                                        : nullptr;
    }

    bool DefineFunction(const VqActionRecord& r) {
        const VqActionFunction& def = f.block->functions[int32_t(r.a)];
        VqFunction* fn = vm.NewFunctionObject();
        if (!fn) return false;
        f.block->AddRef();
        fn->block = f.block;
        fn->functionIndex = int32_t(r.a);
        // Closures came with SWF 6: a function of an earlier movie sees its
        // own locals and then its timeline, not the scope it was made in.
        if (f.version >= 6) {
            fn->scope = f.scope;
        } else {
            fn->scope = vm.heap.New<VqScope>(f.target ? f.target : f.timeline, nullptr);
            if (!fn->scope) return false;
        }
        fn->pool = f.pool;
        fn->target = f.target;
        // Every function brings a prototype object whose constructor it is.
        VqObject* proto = vm.NewObject(nullptr);
        const uint16_t hidden = kPropDontEnum | kPropDontDelete;
        if (!proto || !vm.DefineValue(proto, "constructor", VqValue::Object(fn), hidden) ||
            !vm.DefineValue(fn, "prototype", VqValue::Object(proto), hidden))
            return false;
        VqScriptString* name = BlockAtom(def.name);
        if (!name) return false;
        if (name->length == 0) return Push(VqValue::Object(fn));
        // A named function is a variable of the code that defines it.
        VqObject* where = f.activation ? f.activation : f.target;
        return !where || vm.SetProperty(where, name, VqValue::Object(fn));
    }

    // Reverses the n values on top so that they read in argument order.
    VqValue* ArgsInPlace(int32_t n) {
        if (n > vm.sp_ - f.stackBase) {
            // Missing arguments are undefined: pad the stack below them.
            const int32_t missing = n - (vm.sp_ - f.stackBase);
            if (vm.sp_ + missing > VqScriptVM::kStackCapacity) return nullptr;
            for (int32_t i = vm.sp_ - 1; i >= f.stackBase; --i) vm.stack_[i + missing] = vm.stack_[i];
            for (int32_t i = 0; i < missing; ++i) vm.stack_[f.stackBase + i] = VqValue();
            vm.sp_ += missing;
        }
        VqValue* args = vm.stack_ + vm.sp_ - n;
        for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
            VqValue t = args[i];
            args[i] = args[j];
            args[j] = t;
        }
        return args;
    }

    int32_t ArgCount(const VqValue& v) {
        double d = 0;
        if (v.IsNumber())
            d = v.number;
        else if (!vm.ToNumber(v, d))
            return -1;
        if (!(d > 0)) return 0;
        const int32_t available = vm.sp_ - f.stackBase;
        // More than the stack holds: the rest read as undefined, within reason.
        if (d > available + 256) d = available + 256;
        return int32_t(d);
    }

    // The name a missing function is reported under.
    void NoteMissing(const VqValue& object, VqScriptString* name) {
        char text[48];
        const char* kind = nullptr;
        if (object.IsString())
            kind = "String";
        else if (object.IsNumber())
            kind = "Number";
        else if (object.type == VqType::Boolean)
            kind = "Boolean";
        else if (VqObject* o = object.AsObject()) {
            if (o->kind == VqObjectKind::Host)
                kind = "MovieClip";
            else if (o->kind == VqObjectKind::Array)
                kind = "Array";
            else if (o->kind == VqObjectKind::Function)
                kind = "Function";
            else
                kind = GlobalNameOf(o);
        }
        if (kind)
            std::snprintf(text, sizeof text, "%s.%s", kind, name->chars);
        else
            std::snprintf(text, sizeof text, "%s", name->chars);
        vm.NoteUnsupported(text);
    }

    // The global name of an object (Math, Key, ...) or of its class.
    const char* GlobalNameOf(VqObject* o) {
        VqObject* g = vm.global_;
        for (int32_t i = 0; i < g->PropertySlots(); ++i) {
            const VqProperty& p = g->PropertyAt(i);
            if (!p.key) continue;
            VqObject* v = p.value.AsObject();
            if (!v) continue;
            if (v == o) return p.name->chars;
            VqProperty* proto = v->FindOwn(vm.Key(vm.names.prototype));
            if (proto && o->proto && proto->value.AsObject() == o->proto) return p.name->chars;
        }
        return nullptr;
    }

    // Calls with the argument count and the arguments on the stack (above
    // what is already popped), leaving the result in their place.
    bool CallAndReplace(VqFunction* fn, const VqValue& thisValue, int32_t argc, VqObject* superLevel) {
        VqValue* args = ArgsInPlace(argc);
        if (!args) {
            vm.Abort("the script's stack overflowed");
            return false;
        }
        VqValue result;
        VqRunResult r = vm.CallFunction(fn, thisValue, args, argc, result, superLevel, false);
        if (r != VqRunResult::Done) return false;
        return Replace(argc, result);
    }

    bool ConstructAndReplace(VqFunction* fn, int32_t argc) {
        VqValue* args = ArgsInPlace(argc);
        if (!args) {
            vm.Abort("the script's stack overflowed");
            return false;
        }
        VqValue result;
        if (!vm.Construct(fn, args, argc, result)) return false;
        return Replace(argc, result);
    }

    // ---- numbers and strings ----
    bool PushNumber(double d) { return Push(VqValue::Number(d)); }

    bool PushText(const char* text, int32_t n) {
        VqScriptString* s = vm.NewString(text, n);
        return s && Push(VqValue::String(s));
    }

    // The byte offset of character index (clamped to the string).
    static int32_t ByteOf(const VqScriptString* s, int32_t index, bool utf8) {
        if (!utf8) return index < 0 ? 0 : index > s->length ? s->length : index;
        int32_t i = 0, c = 0;
        while (i < s->length && c < index) {
            ++i;
            while (i < s->length && (uint8_t(s->chars[i]) & 0xC0) == 0x80) ++i;
            ++c;
        }
        return i;
    }

    bool Substring(const VqScriptString* s, double index, double count, bool utf8) {
        // 1-based index; an index below 1 reads from the start, a negative
        // count to the end.
        const int32_t chars = VqCharCount(*s, utf8);
        int32_t start = std::isnan(index) ? 0 : index < 1 ? 0 : index > chars ? chars : int32_t(index) - 1;
        int32_t n = std::isnan(count) || count < 0 ? chars - start : count > chars ? chars : int32_t(count);
        if (start + n > chars) n = chars - start;
        const int32_t from = ByteOf(s, start, utf8);
        const int32_t to = ByteOf(s, start + n, utf8);
        return PushText(s->chars + from, to - from);
    }

    static uint32_t FirstCodePoint(const VqScriptString* s, bool utf8) {
        if (s->length == 0) return 0;
        const uint8_t b = uint8_t(s->chars[0]);
        if (!utf8 || b < 0x80) return b;
        if ((b & 0xE0) == 0xC0 && s->length >= 2) return uint32_t(b & 0x1F) << 6 | (uint8_t(s->chars[1]) & 0x3F);
        if ((b & 0xF0) == 0xE0 && s->length >= 3)
            return uint32_t(b & 0x0F) << 12 | uint32_t(uint8_t(s->chars[1]) & 0x3F) << 6 |
                   (uint8_t(s->chars[2]) & 0x3F);
        if ((b & 0xF8) == 0xF0 && s->length >= 4)
            return uint32_t(b & 0x07) << 18 | uint32_t(uint8_t(s->chars[1]) & 0x3F) << 12 |
                   uint32_t(uint8_t(s->chars[2]) & 0x3F) << 6 | (uint8_t(s->chars[3]) & 0x3F);
        return b;
    }

    // ---- regions: with and try ----
    // Pops with statements the code has left and moves try statements on
    // when their part ends. False when a pending exception or return now
    // leaves the frame (status set in leave).
    bool Regions(VqRunResult& leave, bool& stop) {
        stop = false;
        while (f.withCount > 0) {
            const Frame::With& w = f.withs[f.withCount - 1];
            if (f.pc >= w.start && f.pc < w.end) break;
            f.scope = w.saved;
            --f.withCount;
        }
        while (f.tryCount > 0) {
            Frame::Try& t = f.tries[f.tryCount - 1];
            const VqActionTry& spec = f.block->tries[t.index];
            int32_t lo, hi;
            if (t.phase == Frame::TryPhase::Try) {
                lo = spec.tryStart;
                hi = spec.catchStart;
            } else if (t.phase == Frame::TryPhase::Catch) {
                lo = spec.catchStart;
                hi = spec.finallyStart;
            } else {
                lo = spec.finallyStart;
                hi = spec.end;
            }
            if (f.pc >= lo && f.pc < hi) break;
            if (f.pc != hi) {  // jumped out of the statement: it is over
                --f.tryCount;
                continue;
            }
            if (t.phase != Frame::TryPhase::Finally && (spec.flags & kTryHasFinally) && spec.finallyStart < spec.end) {
                t.phase = Frame::TryPhase::Finally;
                f.pc = spec.finallyStart;
                continue;
            }
            const Frame::Try done = t;
            --f.tryCount;
            f.pc = spec.end;
            if (done.pendingThrow) {
                vm.throwing = true;
                vm.thrown = done.pending;
                if (!CatchHere()) {
                    leave = VqRunResult::Threw;
                    stop = true;
                    return false;
                }
                continue;
            }
            if (done.pendingReturn) {
                if (BeginReturn(done.pending)) {
                    leave = VqRunResult::Done;
                    stop = true;
                    return false;
                }
                continue;
            }
        }
        return true;
    }

    // Finds a catch or finally in this frame for the exception in flight;
    // false when none is left and it goes to the caller.
    bool CatchHere() {
        while (f.tryCount > 0) {
            Frame::Try& t = f.tries[f.tryCount - 1];
            const VqActionTry& spec = f.block->tries[t.index];
            if (t.phase == Frame::TryPhase::Try && (spec.flags & kTryHasCatch)) {
                t.phase = Frame::TryPhase::Catch;
                const VqValue caught = vm.thrown;
                vm.throwing = false;
                vm.thrown = VqValue();
                if (spec.flags & kTryCatchInRegister) {
                    if (spec.catchRegister < f.registerCount) f.registers[spec.catchRegister] = caught;
                } else {
                    VqScriptString* name = BlockAtom(spec.catchName);
                    if (!name || !DefineLocal(name, caught, false)) return false;
                }
                f.pc = spec.catchStart;
                if (f.pc >= spec.finallyStart) continue;  // an empty catch: on to what follows
                return true;
            }
            if (t.phase != Frame::TryPhase::Finally && (spec.flags & kTryHasFinally) && spec.finallyStart < spec.end) {
                t.phase = Frame::TryPhase::Finally;
                t.pendingThrow = true;
                t.pending = vm.thrown;
                vm.throwing = false;
                vm.thrown = VqValue();
                f.pc = spec.finallyStart;
                return true;
            }
            --f.tryCount;
        }
        return false;
    }

    // A return runs the finally blocks it leaves first; true when the
    // frame returns now.
    bool BeginReturn(const VqValue& value) {
        while (f.tryCount > 0) {
            Frame::Try& t = f.tries[f.tryCount - 1];
            const VqActionTry& spec = f.block->tries[t.index];
            if (t.phase != Frame::TryPhase::Finally && (spec.flags & kTryHasFinally) && spec.finallyStart < spec.end) {
                t.phase = Frame::TryPhase::Finally;
                t.pendingReturn = true;
                t.pendingThrow = false;
                t.pending = value;
                f.pc = spec.finallyStart;
                return false;
            }
            --f.tryCount;
        }
        f.returnValue = value;
        f.returned = true;
        return true;
    }

    bool Step(const VqActionRecord& r, int32_t& next);
    bool Arithmetic(uint8_t code);
    bool Timeline(const VqActionRecord& r, int32_t& next);
    bool Objects(const VqActionRecord& r, int32_t& next);
    bool Strings(uint8_t code);
};

