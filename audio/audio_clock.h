// Time as the audio thread sees it: the tick count, and the bounded wait
// for its next command. The system's clock waits in real time; a stepped
// clock lets tests and tools move time by hand while the audio thread
// really runs, and waits until that thread has caught up with each step.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/clock.h"
#include "core/event.h"

class VqAudioClock : public VqClock {
public:
    static constexpr uint32_t kForever = 0xFFFFFFFFu;
    // Waits through `waiters` (VqWaitOn's contract: entered and left with
    // `lock` held) until woken or until `ms` have passed on this clock.
    virtual bool Wait(std::mutex& lock, VqWaiterList& waiters, uint32_t ms) = 0;
    // Told, under the same lock, that a command was queued for the waiter.
    virtual void Woken() {}
    // The waiters are going away with their queue.
    virtual void Forget(VqWaiterList& /*waiters*/) {}
};

// Steady time, real waits.
VqAudioClock& VqSystemAudioClock();

class VqSteppedAudioClock : public VqAudioClock {
public:
    explicit VqSteppedAudioClock(uint32_t start = 1000) : now_(start) {}
    uint32_t TickCount() const override { return now_.load(std::memory_order_acquire); }
    bool Wait(std::mutex& lock, VqWaiterList& waiters, uint32_t ms) override;
    void Woken() override;
    void Forget(VqWaiterList& waiters) override;

    // Moves time on, stopping at each moment the audio thread waits for,
    // and settles: the audio thread has done what the new time asks of it.
    void Advance(uint32_t ms);
    // Waits until the audio thread waits again, with nothing queued for it
    // and no wait that is due. Returns false after two seconds of real
    // time.
    bool Settle();

private:
    struct Sleeper {
        bool waiting = false;
        bool untimed = true;
        uint32_t deadline = 0;
        VqWaiterList* waiters = nullptr;
    };
    std::atomic<uint32_t> now_;
    std::mutex lock_;
    Sleeper sleeper_;  // the one audio thread a manager runs
};
