#include "core/event.h"

#include <chrono>
#include <new>

namespace {

// Holds the thread's semaphore and frees it when the thread ends, so that
// threads the engine did not start do not leak theirs.
struct ThreadSemaphoreSlot {
    VqThreadSemaphore* semaphore = nullptr;
    ~ThreadSemaphoreSlot() { delete semaphore; }
};
thread_local ThreadSemaphoreSlot threadSlot;

}  // namespace

VqThreadSemaphore* CurrentThreadSemaphore() {
    if (!threadSlot.semaphore) threadSlot.semaphore = new (std::nothrow) VqThreadSemaphore;
    return threadSlot.semaphore;
}

void DestroyThreadSemaphore() {
    delete threadSlot.semaphore;
    threadSlot.semaphore = nullptr;
}

void VqWaiterList::Push(VqThreadSemaphore* waiter) {
    std::lock_guard<std::mutex> guard(listLock_);
    waiter->next = head_;
    head_ = waiter;
}

bool VqWaiterList::WakeFirst() {
    std::lock_guard<std::mutex> guard(listLock_);
    VqThreadSemaphore* first = head_;
    if (!first) return false;
    head_ = first->next;
    first->next = nullptr;
    // Released under the list lock: whoever finds the waiter gone from the
    // list afterwards knows the release has happened.
    first->semaphore.release();
    return true;
}

bool VqWaiterList::Remove(VqThreadSemaphore* waiter) {
    std::lock_guard<std::mutex> guard(listLock_);
    for (VqThreadSemaphore** link = &head_; *link; link = &(*link)->next) {
        if (*link == waiter) {
            *link = waiter->next;
            waiter->next = nullptr;
            return true;
        }
    }
    return false;
}

bool VqWaitOn(std::mutex& lock, VqWaiterList& waiters, uint32_t ms) {
    VqThreadSemaphore* self = CurrentThreadSemaphore();
    if (!self) return false;
    waiters.Push(self);
    lock.unlock();
    bool signalled = self->semaphore.try_acquire_for(std::chrono::milliseconds(ms));
    lock.lock();
    if (signalled) return true;
    // Timed out. Holding the lock, no waker is between popping and
    // releasing: either the semaphore is still listed, and taking it off
    // means no late wake-up can reach it, or it was popped and released,
    // and that count is taken now rather than left for the next wait.
    if (waiters.Remove(self)) return false;
    self->semaphore.acquire();
    return true;
}

VqEvent* VqEvent::Create() { return new (std::nothrow) VqEvent; }

void VqEvent::Release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
}

void VqEvent::Signal() {
    std::lock_guard<std::mutex> guard(lock_);
    waiters_.WakeFirst();
}
