// Per-thread semaphores and the waitable event with which one thread waits,
// for a bounded time, until another has carried out a request.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>

// One per thread that ever waits. Count 0 at rest, at most 1: a waiter that
// returns from a wait always leaves it at 0 and off every waiter list.
struct VqThreadSemaphore {
    std::binary_semaphore semaphore{0};
    VqThreadSemaphore* next = nullptr;  // link while on a waiter list
};

// The calling thread's semaphore, created on first use; null when it cannot
// be allocated. It lives until the thread ends or DestroyThreadSemaphore.
VqThreadSemaphore* CurrentThreadSemaphore();
// Frees the calling thread's semaphore (the next use makes a new one). The
// thread must not be waiting on anything.
void DestroyThreadSemaphore();

// A stack of waiting threads' semaphores under its own lock.
class VqWaiterList {
public:
    void Push(VqThreadSemaphore* waiter);
    // Pops the most recent waiter and releases its semaphore; false when
    // nobody waits.
    bool WakeFirst();
    // Takes a waiter off the list; false when it is not on it (a wake-up
    // popped it already).
    bool Remove(VqThreadSemaphore* waiter);

private:
    std::mutex listLock_;
    VqThreadSemaphore* head_ = nullptr;
};

// Waits, for at most ms milliseconds, for a wake-up through `waiters`.
// Entered and left with `lock` held; the lock is let go while waiting, and
// a waker takes it before the list. A wait that times out takes its
// semaphore off the list, or, when a wake-up popped it in the meantime,
// consumes that wake-up and counts as signalled: either way nothing is left
// behind that could end a later wait early.
bool VqWaitOn(std::mutex& lock, VqWaiterList& waiters, uint32_t ms);

// A waitable event, shared by the waiting thread and the thread that will
// signal it: each holds a reference (count starts at 0; the release that
// brings it to 0 deletes the event), so a signal that comes after the
// waiter gave up and dropped its reference still lands on a live event.
//
// The waiter enters the lock, hands the event over, then calls Wait; it
// holds the lock until Wait has registered it, so no signal can come before
// it waits.
class VqEvent {
public:
    // A new event with no references, or null when out of memory.
    static VqEvent* Create();
    VqEvent(const VqEvent&) = delete;
    VqEvent& operator=(const VqEvent&) = delete;
    virtual ~VqEvent() = default;

    void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    // Called with the lock held; returns with it held. True when signalled
    // within ms milliseconds.
    bool Wait(uint32_t ms) { return VqWaitOn(lock_, waiters_, ms); }
    // Wakes the most recent waiter, if any.
    void Signal();

protected:
    VqEvent() = default;

private:
    std::atomic<int32_t> refCount_{0};
    std::mutex lock_;
    VqWaiterList waiters_;
};
