// Sleeping the calling thread for a number of milliseconds, behind an
// interface so that code which paces itself can be run by tests against a
// manual clock without waiting.
#pragma once
#include <cstdint>

#include "core/clock.h"

class VqSleeper {
public:
    virtual ~VqSleeper() = default;
    virtual void Sleep(uint32_t ms) = 0;
};

// Really sleeps.
VqSleeper& VqSystemSleeper();

// Moves a manual clock forward by the time asked for and remembers each
// request, so a test can see how long the code wanted to wait.
class VqManualSleeper : public VqSleeper {
public:
    explicit VqManualSleeper(VqManualClock& clock) : clock_(clock) {}
    void Sleep(uint32_t ms) override {
        clock_.Advance(ms);
        last = ms;
        total += ms;
        ++count;
    }

    uint32_t last = 0;
    uint64_t total = 0;
    int32_t count = 0;

private:
    VqManualClock& clock_;
};
