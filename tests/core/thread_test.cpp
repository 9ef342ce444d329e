#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

int fills = 0;
int releases = 0;
void CountFill() { ++fills; }
void CountRelease() { ++releases; }

// Sends a request to another thread and waits for it the way the engine's
// synchronous commands do; the helper signals after `delay`.
bool Request(uint32_t waitMs, std::chrono::microseconds delay) {
    VqEvent* done = VqEvent::Create();
    if (!done) return false;
    done->AddRef();
    done->Lock();
    done->AddRef();  // the helper's
    std::thread([done, delay] {
        std::this_thread::sleep_for(delay);
        done->Signal();
        done->Release();
    }).detach();
    bool signalled = done->Wait(waitMs);
    done->Unlock();
    done->Release();
    return signalled;
}

bool SemaphoreIsZero(VqThreadSemaphore* s) {
    if (!s->semaphore.try_acquire()) return true;
    s->semaphore.release();
    return false;
}

}  // namespace

TEST(EngineStartup, CountsAndUndoesOnlyOnTheLastShutdown) {
    SetSoundDecoderHooks(CountFill, CountRelease);
    fills = releases = 0;
    ASSERT_EQ(EngineStartupCount(), 0);
    EngineShutdown(true);  // without a start-up: nothing
    EXPECT_EQ(EngineStartupCount(), 0);
    EXPECT_EQ(releases, 0);

    ASSERT_TRUE(EngineStartup(true));
    VqThreadSemaphore* first = CurrentThreadSemaphore();
    ASSERT_TRUE(EngineStartup(true));
    EXPECT_EQ(EngineStartupCount(), 2);
    EXPECT_EQ(fills, 1);
    EngineShutdown(true);
    EXPECT_EQ(EngineStartupCount(), 1);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(CurrentThreadSemaphore(), first);
    EngineShutdown(true);
    EXPECT_EQ(EngineStartupCount(), 0);
    EXPECT_EQ(releases, 1);
    EngineShutdown(true);
    EXPECT_EQ(releases, 1);

    // Without sound decoders asked for, the hooks stay untouched.
    ASSERT_TRUE(EngineStartup(false));
    EngineShutdown(false);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(releases, 1);
    SetSoundDecoderHooks(nullptr, nullptr);
}

TEST(VqEvent, RequestsInARowReuseTheThreadSemaphoreAtCountZero) {
    VqThreadSemaphore* semaphore = CurrentThreadSemaphore();
    ASSERT_NE(semaphore, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Request(2000, std::chrono::microseconds(i * 500)));
        EXPECT_EQ(CurrentThreadSemaphore(), semaphore);
        EXPECT_TRUE(SemaphoreIsZero(semaphore));
    }
}

TEST(VqEvent, WaitWithoutSignalTimesOut) {
    VqEvent* event = VqEvent::Create();
    ASSERT_NE(event, nullptr);
    event->AddRef();
    event->Lock();
    auto start = Clock::now();
    EXPECT_FALSE(event->Wait(30));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    event->Unlock();
    event->Signal();  // nobody waits any more: nothing happens
    EXPECT_TRUE(SemaphoreIsZero(CurrentThreadSemaphore()));
    event->Release();
}

// The signal races the end of the wait: sometimes it comes in time,
// sometimes after the waiter left and dropped the event. Neither may touch
// freed memory (the sanitizers watch) nor leave a count that would end the
// next wait at once.
TEST(VqEvent, LateSignalAfterATimedOutWaitIsHarmless) {
    int inTime = 0;
    int late = 0;
    for (int i = 0; i < 400; ++i) {
        if (Request(1, std::chrono::microseconds((i % 7) * 300)))
            ++inTime;
        else
            ++late;
        ASSERT_TRUE(SemaphoreIsZero(CurrentThreadSemaphore())) << "iteration " << i;
    }
    // The waits after all of that still wait for their own signal.
    auto start = Clock::now();
    EXPECT_TRUE(Request(2000, std::chrono::milliseconds(20)));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_GT(inTime + late, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // late helpers finish
    EXPECT_TRUE(SemaphoreIsZero(CurrentThreadSemaphore()));
    RecordProperty("signalledInTime", inTime);
    RecordProperty("signalledLate", late);
}

namespace {

struct Worker {
    std::atomic<bool> reportStart{true};
    bool startSucceeds = true;
    std::atomic<bool> mayFinish{false};
    std::atomic<bool> finished{false};
    std::atomic<void*> seenArgument{nullptr};
};

int32_t WorkerMain(VqStartBlock* block, void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    worker->seenArgument = argument;
    if (worker->reportStart) SignalStarted(block, worker->startSucceeds);
    while (!worker->mayFinish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!worker->reportStart) SignalStarted(block, true);  // long after the creator gave up
    worker->finished = true;
    return 0;
}

void FinishWorker(Worker& worker) {
    worker.mayFinish = true;
    while (!worker.finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the thread frees its record
}

}  // namespace

TEST(VqCreateThread, ReturnsOnceTheThreadReportsItsStart) {
    Worker worker;
    VqThread* handle = nullptr;
    ASSERT_TRUE(VqCreateThread(WorkerMain, &worker, &handle));
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(worker.seenArgument, &worker);
    EXPECT_TRUE(SemaphoreIsZero(CurrentThreadSemaphore()));
    FinishWorker(worker);
}

TEST(VqCreateThread, FailsOnAReportedFailureOrANullFunction) {
    Worker worker;
    worker.startSucceeds = false;
    VqThread* handle = reinterpret_cast<VqThread*>(&worker);
    EXPECT_FALSE(VqCreateThread(WorkerMain, &worker, &handle));
    EXPECT_EQ(handle, nullptr);
    FinishWorker(worker);

    handle = reinterpret_cast<VqThread*>(&worker);
    EXPECT_FALSE(VqCreateThread(nullptr, &worker, &handle));
    EXPECT_EQ(handle, nullptr);
}

TEST(VqCreateThread, GivesUpAfterTwoSecondsWhileTheSilentThreadRuns) {
    Worker worker;
    worker.reportStart = false;
    VqThread* handle = nullptr;
    auto start = Clock::now();
    EXPECT_FALSE(VqCreateThread(WorkerMain, &worker, &handle));
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kThreadStartTimeoutMs));
    EXPECT_LT(waited, std::chrono::milliseconds(kThreadStartTimeoutMs + 1000));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(worker.seenArgument, &worker);
    EXPECT_FALSE(worker.finished);
    // Its start signal now comes late, to a creator that left.
    FinishWorker(worker);
    EXPECT_TRUE(SemaphoreIsZero(CurrentThreadSemaphore()));
    // A later wait of this thread is not cut short by it.
    EXPECT_FALSE(Request(20, std::chrono::milliseconds(200)));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(SemaphoreIsZero(CurrentThreadSemaphore()));
}
