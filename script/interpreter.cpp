// The interpreter's loop: one record after another, with the clock, the
// collector's safe points and exceptions looked after between them.
#include "script/interpreter.h"

namespace {

constexpr uint32_t kClockEvery = 1024;  // instructions between looks at the clock

}  // namespace

void VqScriptVM::Frame::Trace(VqHeap& heap) const {
    heap.Mark(thisValue);
    heap.Mark(target);
    heap.Mark(timeline);
    heap.Mark(scope);
    heap.Mark(activation);
    heap.Mark(pool);
    heap.Mark(callee);
    heap.Mark(superLevel);
    heap.Mark(superObject);
    heap.Mark(returnValue);
    for (int32_t i = 0; i < withCount; ++i) heap.Mark(withs[i].saved);
    for (int32_t i = 0; i < tryCount; ++i) heap.Mark(tries[i].pending);
}


VqRunResult VqScriptVM::Execute(Frame& f) {
    VqInterpreter in{*this, f};
    if (!frames_.Add(&f)) {
        Abort("no memory for the script");
        return VqRunResult::Aborted;
    }
    VqRunResult result = VqRunResult::Done;
    const VqActionRecord* records = f.block->records.Data();
    while (f.pc >= 0 && f.pc < f.end) {
        if (f.withCount | f.tryCount) {
            bool stop = false;
            if (!in.Regions(result, stop) && stop) break;
            if (f.pc < 0 || f.pc >= f.end) break;
        }
        if (++instructionsSinceClock_ >= kClockEvery) {
            instructionsSinceClock_ = 0;
            if (OverTime()) {
                result = VqRunResult::Aborted;
                break;
            }
        }
        const VqActionRecord& r = records[f.pc];
        int32_t next = f.pc + 1;
        if (!in.Step(r, next)) {
            if (aborting_) {
                result = VqRunResult::Aborted;
                break;
            }
            if (throwing) {
                if (in.CatchHere()) continue;
                result = VqRunResult::Threw;
                break;
            }
            if (f.returned) break;
            // A step that failed without an exception: memory ran out.
            Abort("the script ran out of memory");
            result = VqRunResult::Aborted;
            break;
        }
        if (f.returned) break;
        if (next == kActionLeave) break;
        // Backward branches and calls are where the collector may run.
        if (next <= f.pc && heap.WantsCollection()) {
            f.pc = next;
            MaybeCollect();
        }
        f.pc = next;
    }
    frames_.SetCount(frames_.Count() - 1);
    return result;
}
