#include "audio/audio_clock.h"

#include <chrono>
#include <thread>

namespace {

class SystemAudioClock : public VqAudioClock {
public:
    uint32_t TickCount() const override { return VqSystemClock().TickCount(); }
    bool Wait(std::mutex& lock, VqWaiterList& waiters, uint32_t ms) override {
        return VqWaitOn(lock, waiters, ms);
    }
};

}  // namespace

VqAudioClock& VqSystemAudioClock() {
    static SystemAudioClock clock;
    return clock;
}

bool VqSteppedAudioClock::Wait(std::mutex& lock, VqWaiterList& waiters, uint32_t ms) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        sleeper_.waiting = true;
        sleeper_.untimed = ms == kForever;
        sleeper_.deadline = TickCount() + ms;
        sleeper_.waiters = &waiters;
    }
    // Only a command or a step of the clock ends the wait; time passing in
    // the real world does not.
    const bool woken = VqWaitOn(lock, waiters, kForever);
    std::lock_guard<std::mutex> guard(lock_);
    sleeper_.waiting = false;
    return woken;
}

void VqSteppedAudioClock::Woken() {
    std::lock_guard<std::mutex> guard(lock_);
    sleeper_.waiting = false;
}

void VqSteppedAudioClock::Forget(VqWaiterList& waiters) {
    std::lock_guard<std::mutex> guard(lock_);
    if (sleeper_.waiters == &waiters) sleeper_ = Sleeper{};
}

// Time passes through each moment the audio thread asked to wake at, as it
// would in real time: a step longer than the output's lead must not let
// the output run dry before the thread is woken.
void VqSteppedAudioClock::Advance(uint32_t ms) {
    const uint32_t target = TickCount() + ms;
    for (;;) {
        uint32_t next = target;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const uint32_t now = TickCount();
            if (sleeper_.waiting && !sleeper_.untimed && int32_t(sleeper_.deadline - now) > 0 &&
                int32_t(target - sleeper_.deadline) > 0)
                next = sleeper_.deadline;
        }
        now_.store(next, std::memory_order_release);
        Settle();
        if (next == target) return;
    }
}

bool VqSteppedAudioClock::Settle() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < giveUp) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!sleeper_.waiters) return true;  // no audio thread runs
            // A queued command clears `waiting` (Woken); a wait that fell
            // due stays due until its thread has woken and waits anew.
            const bool due = !sleeper_.untimed && int32_t(TickCount() - sleeper_.deadline) >= 0;
            if (sleeper_.waiting && !due) return true;
            if (sleeper_.waiting) sleeper_.waiters->WakeFirst();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}
