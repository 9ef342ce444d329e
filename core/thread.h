// The engine's process-wide start-up and shut-down, and worker threads that
// report when they are running.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/event.h"

// Counted: only the first start-up prepares anything and only the matching
// last shut-down undoes it. The first start-up makes the calling thread's
// semaphore and fails when it cannot. Sound decoder drivers are filled on
// the first start-up and released on the last shut-down when asked for and
// when the audio layer has installed its hooks.
bool EngineStartup(bool withSoundDecoders);
void EngineShutdown(bool withSoundDecoders);
int32_t EngineStartupCount();
// The one engine lock: start-up counting and one-time registrations.
std::mutex& EngineLock();
// Installed once by the audio layer, which core cannot reach itself.
void SetSoundDecoderHooks(void (*fill)(), void (*release)());

// Handed to a worker thread's function, which calls SignalStarted on it once
// it is ready. It is an event shared by creator and thread, so a start
// signal that comes after the creator gave up is harmless; it stays valid
// until the thread function returns.
class VqStartBlock;
using VqThreadFunction = int32_t (*)(VqStartBlock* block, void* argument);

// A running worker thread; valid only while the thread runs (it frees
// itself when its function returns).
struct VqThread;

constexpr uint32_t kThreadStartTimeoutMs = 2000;

// Starts `function(block, argument)` on a new thread and waits up to
// kThreadStartTimeoutMs for it to call SignalStarted(block, true). False
// (and a null handle) when the thread cannot be made, cannot make its
// semaphore, reports failure or does not report in time; a thread that is
// late keeps running.
bool VqCreateThread(VqThreadFunction function, void* argument, VqThread** handle);
void SignalStarted(VqStartBlock* block, bool success);
