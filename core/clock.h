// A millisecond clock: unsigned 32-bit ticks that wrap, compared as
// unsigned differences. Code that paces or times things takes a clock so
// that tests can drive time by hand.
#pragma once
#include <cstdint>

class VqClock {
public:
    virtual ~VqClock() = default;
    virtual uint32_t TickCount() const = 0;
};

// The process's monotonic clock, counting from an arbitrary start.
VqClock& VqSystemClock();

// A clock that moves a millisecond each time it is read: what reads it
// often (a script's time limit) sees time pass at a fixed rate per read.
class VqSteppingClock : public VqClock {
public:
    uint32_t TickCount() const override { return ++now; }
    mutable uint32_t now = 0;
};

// A clock that moves only when told to.
class VqManualClock : public VqClock {
public:
    explicit VqManualClock(uint32_t start = 0) : now(start) {}
    uint32_t TickCount() const override { return now; }
    void Advance(uint32_t ms) { now += ms; }

    uint32_t now;
};
