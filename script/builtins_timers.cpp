// setInterval, setTimeout and their clear functions. The machine keeps its
// timers in a cell of their own, which the player's tick runs through
// RunTimers; a timer of 0 ms runs at most once a tick.
#include <new>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

struct Timer {
    int32_t id;
    bool once;
    bool live;
    uint32_t interval;
    uint32_t due;
    VqValue function;        // the function, or the object whose method it calls
    VqScriptString* method;  // the method's name, or null
    VqObject* args;          // the arguments, an array
};

// More live timers than this make set* fail: each is a script's data.
constexpr int32_t kMaxTimers = 4096;

class VqTimerList final : public VqObject {
public:
    VqTimerList() : VqObject(VqObjectKind::Plain) {}
    ~VqTimerList() override {
        if (heap_) heap_->Refund(sizeof(Timer) * size_t(timers.Capacity()));
    }
    void Trace(VqHeap& heap) override {
        VqObject::Trace(heap);
        for (const Timer& t : timers) {
            if (!t.live) continue;
            heap.Mark(t.function);
            heap.Mark(t.method);
            heap.Mark(t.args);
        }
    }
    bool Add(VqHeap& heap, const Timer& t) {
        const int32_t before = timers.Capacity();
        if (!timers.Add(t)) return false;
        const int32_t grown = timers.Capacity() - before;
        if (grown > 0) {
            if (!heap.Charge(sizeof(Timer) * size_t(grown))) {
                timers.SetCount(timers.Count() - 1);
                return false;
            }
            heap_ = &heap;
        }
        return true;
    }
    VqTArray<Timer> timers;
    int32_t nextId = 1;
    int32_t live = 0;
};

VqTimerList* Timers(VqScriptVM& vm) {
    if (!vm.timers) {
        VqTimerList* list = vm.heap.New<VqTimerList>();
        if (!list) return nullptr;
        list->proto = vm.ObjectPrototype();
        vm.timers = list;
    }
    return static_cast<VqTimerList*>(vm.timers);
}

bool SetTimer(VqCall& c) {
    const bool once = c.callee->nativeTag != 0;
    // (function, ms, args...) or (object, "method", ms, args...).
    int32_t first = 1;
    VqScriptString* method = nullptr;
    VqValue target = c.Arg(0);
    if (!VqAsFunction(target)) {
        if (!target.IsObject() || c.argc < 3) return true;
        VqScriptString* name;
        if (!VqArgString(c, 1, name)) return false;
        method = c.vm.heap.Intern(name);
        if (!method) return false;
        first = 2;
    }
    if (c.argc <= first) return true;
    double ms;
    if (!VqArgNumber(c, first, ms)) return false;
    VqTimerList* list = Timers(c.vm);
    if (!list) return false;
    if (list->live >= kMaxTimers) return true;
    const int32_t argc = c.argc - first - 1;
    VqObject* args = VqNewArrayOf(c.vm, c.args + first + 1, argc > 0 ? argc : 0);
    if (!args) return false;
    const uint32_t interval = ms > 0 ? (ms < 2147483647.0 ? uint32_t(ms) : 2147483647u) : 0;
    const uint32_t now = c.vm.Host() ? c.vm.Host()->MovieTime() : 0;
    Timer t{list->nextId, once, true, interval, now + interval, target, method, args};
    if (!list->Add(c.vm.heap, t)) return false;
    ++list->live;
    c.result = VqValue::Number(list->nextId++);
    return true;
}

bool ClearTimer(VqCall& c) {
    VqTimerList* list = c.vm.timers ? static_cast<VqTimerList*>(c.vm.timers) : nullptr;
    if (!list || c.argc == 0) return true;
    double d;
    if (!VqArgNumber(c, 0, d)) return false;
    for (Timer& t : list->timers) {
        if (t.live && t.id == d) {
            t.live = false;
            --list->live;
        }
    }
    return true;
}

}  // namespace

void VqScriptVM::RunTimers(uint32_t nowMs) {
    VqTimerList* list = timers ? static_cast<VqTimerList*>(timers) : nullptr;
    if (!list || ScriptsOff()) return;
    // Timers made by the functions run from the next tick on. Those due run
    // in the order they came due (then in the order they were made): a
    // timeout that clears another one due later in the same tick stops it.
    const int32_t count = list->timers.Count();
    VqTArray<int32_t> due;
    for (int32_t i = 0; i < count; ++i) {
        const Timer& t = list->timers[i];
        if (!t.live || int32_t(nowMs - t.due) < 0) continue;
        if (!due.Add(i)) return;
        for (int32_t j = due.Count() - 1; j > 0; --j) {
            const Timer& a = list->timers[due[j - 1]];
            if (int32_t(a.due - t.due) <= 0) break;
            const int32_t swap = due[j];
            due[j] = due[j - 1];
            due[j - 1] = swap;
        }
    }
    for (int32_t next = 0; next < due.Count() && !ScriptsOff(); ++next) {
        const int32_t i = due[next];
        Timer t = list->timers[i];
        if (!t.live) continue;  // cleared by a timer that ran before it
        if (t.once) {
            list->timers[i].live = false;
            --list->live;
        } else {
            list->timers[i].due = nowMs + (t.interval ? t.interval : 1);
        }
        // The values are held by the copy's array and the list's slot until
        // the call ends: the list keeps dead timers until the sweep below.
        TempRoot keepArgs(*this, VqValue::Object(t.args));
        TempRoot keepFunction(*this, t.function);
        VqValue fn = t.function, thisValue;
        if (t.method) {
            thisValue = t.function;
            if (!GetMember(t.function, t.method, fn)) continue;
        }
        VqValue result;
        const int32_t argc = t.args ? t.args->arrayLength : 0;
        VqValueList* values = VqNewValueList(*this);
        if (!values) return;
        TempRoot keepValues(*this, VqValue::Object(values));
        for (int32_t k = 0; k < argc; ++k) {
            VqValue v;
            if (!VqGetIndex(*this, t.args, k, v) || !values->Add(heap, v)) return;
        }
        Call(fn, thisValue, values->Data(), values->Count(), result);
    }
    // Dead timers leave the list.
    int32_t kept = 0;
    for (int32_t i = 0; i < list->timers.Count(); ++i)
        if (list->timers[i].live) list->timers[kept++] = list->timers[i];
    list->timers.SetCount(kept);
}

bool VqInitTimerBuiltins(VqScriptVM& vm) {
    VqObject* g = vm.Global();
    return vm.DefineNative(g, "setInterval", SetTimer, 0) && vm.DefineNative(g, "setTimeout", SetTimer, 1) &&
           vm.DefineNative(g, "clearInterval", ClearTimer) && vm.DefineNative(g, "clearTimeout", ClearTimer);
}
