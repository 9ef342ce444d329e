/*
 * Serves steady-clock time as millisecond ticks through one shared instance.
 */
#include "core/clock.h"

#include <chrono>

namespace {

class SteadyClock : public VqClock {
public:
    uint32_t TickCount() const override {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        // Keeps the low 32 bits, so 4294967296 ms (about 49.7 days) reads as 0.
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
};

}  // namespace

VqClock& VqSystemClock() {
    static SteadyClock clock;
    return clock;
}
