/*
 * Counts engine start-ups under one lock and runs worker threads whose creator waits for a start
 * report. Creator and thread share a VqStartBlock, each with its own reference, so either may
 * finish with it first. The thread answers through SignalStarted, and VqCreateThread turns that
 * answer, or its absence, into its result.
 */
#include "core/thread.h"

#include <new>
#include <thread>

#include "core/memory.h"

namespace {

std::mutex engineLock;
int32_t startupCount = 0;  // guarded by engineLock
void (*fillSoundDecoders)() = nullptr;
void (*releaseSoundDecoders)() = nullptr;

}  // namespace

std::mutex& EngineLock() { return engineLock; }

void SetSoundDecoderHooks(void (*fill)(), void (*release)()) {
    std::lock_guard<std::mutex> guard(engineLock);
    fillSoundDecoders = fill;
    releaseSoundDecoders = release;
}

bool EngineStartup(bool withSoundDecoders) {
    std::lock_guard<std::mutex> guard(engineLock);
    if (startupCount > 0) {
        ++startupCount;
        return true;
    }
    // A failure leaves the count at 0, so the next call tries again.
    if (!CurrentThreadSemaphore()) return false;
    // The hook runs with engineLock held, so it must not call anything that takes this lock, which
    // is not recursive.
    if (withSoundDecoders && fillSoundDecoders) fillSoundDecoders();
    startupCount = 1;
    return true;
}

void EngineShutdown(bool withSoundDecoders) {
    std::lock_guard<std::mutex> guard(engineLock);
    if (startupCount <= 0) return;
    if (--startupCount > 0) return;
    if (withSoundDecoders && releaseSoundDecoders) releaseSoundDecoders();
    DestroyThreadSemaphore();
}

int32_t EngineStartupCount() {
    std::lock_guard<std::mutex> guard(engineLock);
    return startupCount;
}

class VqStartBlock : public VqEvent {
public:
    VqStartBlock(VqThreadFunction f, void* a) : function(f), argument(a) {}
    // Cleared by the thread when it reports a successful start.
    std::atomic<VqThreadFunction> function;
    void* const argument;
};

struct VqThread {
    VqThreadFunction function;
    void* argument;
    VqStartBlock* block;  // the thread's reference, dropped when it ends
};

namespace {

void RunThread(VqThread* thread) {
    // Read out first, because thread is freed before the block's reference is dropped.
    VqStartBlock* block = thread->block;
    if (CurrentThreadSemaphore()) {
        thread->function(block, thread->argument);
    } else {
        block->Signal();  // function left set: the creator reports failure
    }
    DestroyThreadSemaphore();
    VqFree(thread);
    block->Release();
}

}  // namespace

bool VqCreateThread(VqThreadFunction function, void* argument, VqThread** handle) {
    *handle = nullptr;
    if (!function) return false;
    VqStartBlock* block = new (std::nothrow) VqStartBlock(function, argument);
    if (!block) return false;
    block->AddRef();
    auto* thread = static_cast<VqThread*>(VqMalloc(sizeof(VqThread)));
    if (!thread) {
        block->Release();
        return false;
    }
    *thread = VqThread{function, argument, block};
    block->AddRef();
    block->Lock();
    bool created = true;
    try {
        std::thread(RunThread, thread).detach();
    } catch (...) {  // the library reports a failed creation by throwing
        created = false;
    }
    if (!created) {
        block->Unlock();
        // The thread never ran, so its reference is dropped here along with the creator's.
        block->Release();
        block->Release();
        VqFree(thread);
        return false;
    }
    // A signal alone is not success: SignalStarted(block, false) also signals but leaves function
    // set.
    bool started = block->Wait(kThreadStartTimeoutMs) && block->function.load() == nullptr;
    block->Unlock();
    block->Release();
    if (started) *handle = thread;
    return started;
}

void SignalStarted(VqStartBlock* block, bool success) {
    // Cleared before the signal, or the creator could wake, find function still set and report
    // failure.
    if (success) block->function.store(nullptr);
    block->Signal();
}
