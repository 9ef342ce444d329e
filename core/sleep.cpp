/*
 * Sleeps for real through the standard library, using one stateless object made on first request.
 */
#include "core/sleep.h"

#include <chrono>
#include <thread>

namespace {

class ThreadSleeper : public VqSleeper {
public:
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

VqSleeper& VqSystemSleeper() {
    static ThreadSleeper sleeper;
    return sleeper;
}
