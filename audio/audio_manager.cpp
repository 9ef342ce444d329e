#include "audio/audio_manager.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "audio/decoder.h"
#include "audio/mixer.h"
#include "audio/wave_out.h"
#include "core/intrusive_list.h"
#include "core/memory.h"
#include "core/thread.h"
#include "platform/wave_device.h"

// ---- the command queue ----

VqAudioCommandQueue::~VqAudioCommandQueue() {
    clock_.Forget(waiters_);
    while (VqAudioCommand* c = first_) {
        first_ = c->next;
        if (c->completion) c->completion->Release();
        VqFree(c);
    }
}

void VqAudioCommandQueue::Wake() {
    clock_.Woken();
    waiters_.WakeFirst();
}

void VqAudioCommandQueue::PushBack(VqAudioCommand* c) {
    std::lock_guard<std::mutex> guard(lock_);
    VqLinkLast(first_, last_, c);
    Wake();
}

void VqAudioCommandQueue::PushFront(VqAudioCommand* c) {
    std::lock_guard<std::mutex> guard(lock_);
    VqLinkFirst(first_, last_, c);
    Wake();
}

VqAudioCommand* VqAudioCommandQueue::Take(uint32_t ms) {
    std::lock_guard<std::mutex> guard(lock_);
    for (;;) {
        if (VqAudioCommand* c = VqUnlinkFirst(first_, last_)) return c;
        if (ms == 0) return nullptr;
        const bool woken = clock_.Wait(lock_, waiters_, ms);
        if (!woken && ms != VqAudioClock::kForever) return nullptr;
        if (!first_ && ms != VqAudioClock::kForever) return nullptr;
    }
}

bool VqAudioCommandQueue::Empty() {
    std::lock_guard<std::mutex> guard(lock_);
    return first_ == nullptr;
}

// ---- the manager ----

VqAudioManager::VqAudioManager(VqAudioWindow* window, VqWaveDevice* device, VqAudioClock* clock)
    : window_(window), newDevice_(device), clock_(clock ? *clock : VqSystemAudioClock()) {}

VqAudioManager::~VqAudioManager() {
    Shutdown();
    delete output_;  // closes the device, which hands its blocks back
    delete queue_;   // frees commands never carried out
    delete mixer_;
    delete newDevice_;
    VqFree(quitCommand_);
    if (quitEvent_) quitEvent_->Release();
    std::lock_guard<std::mutex> guard(pendingLock_);
    while (VqAudioBlock* b = pendingFirst_) {
        pendingFirst_ = b->next;
        VqAudioBlock::Free(b);
    }
    pendingLast_ = nullptr;
}

bool VqAudioManager::Init() {
    if (queue_) return true;
    quitCommand_ = static_cast<VqAudioCommand*>(VqMalloc(sizeof(VqAudioCommand)));
    quitEvent_ = VqEvent::Create();
    if (!quitCommand_ || !quitEvent_) return false;
    quitEvent_->AddRef();
    queue_ = new (std::nothrow) VqAudioCommandQueue(clock_);
    mixer_ = new (std::nothrow) VqAudioMixer(clock_);
    if (!queue_ || !mixer_) return false;
    VqWaveDevice* device = newDevice_ ? newDevice_ : VqNewDefaultWaveDevice(clock_);
    newDevice_ = nullptr;
    output_ = new (std::nothrow) VqAudioWaveOut(*this, device);
    if (!output_) {
        delete device;
        return false;
    }
    return true;
}

VqWaveDevice* VqAudioManager::Device() const { return output_ ? output_->Device() : nullptr; }

bool VqAudioManager::StartThread() {
    if (!queue_ || Running()) return Running();
    return VqCreateThread(&VqAudioManager::ThreadEntry, this, &thread_) && Running();
}

int32_t VqAudioManager::ThreadEntry(VqStartBlock* block, void* self) {
    // Above the movie's thread where the system lets an unprivileged
    // process raise it; a refusal leaves it as it is.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -2);
    pthread_setname_np(pthread_self(), "pellix-audio");
    auto* manager = static_cast<VqAudioManager*>(self);
    manager->running_.store(true, std::memory_order_release);
    SignalStarted(block, true);
    VqEvent* quit = manager->Loop();
    // The manager may be gone once the sender is woken: only the event is
    // touched from here on.
    if (quit) {
        quit->Signal();
        quit->Release();
    }
    return 0;
}

bool VqAudioManager::Send(int32_t kind, VqAudio* sound, int32_t offsetMs, bool wait, bool front,
                          const VqSoundInfo* info) {
    auto* c = static_cast<VqAudioCommand*>(VqMalloc(sizeof(VqAudioCommand)));
    if (!c) return false;
    *c = VqAudioCommand{kind, sound, offsetMs, nullptr, info, clock_.TickCount(), nullptr, nullptr};
    VqEvent* done = nullptr;
    if (wait) {
        done = VqEvent::Create();
        if (!done) {
            VqFree(c);
            return false;
        }
        done->AddRef();  // the sender's
        done->AddRef();  // the command's
        c->completion = done;
        done->Lock();    // held until the wait begins, so no signal comes first
    }
    if (front)
        queue_->PushFront(c);
    else
        queue_->PushBack(c);
    if (done) {
        done->Wait(kWaitMs);
        done->Unlock();
        done->Release();
    }
    return true;
}

bool VqAudioManager::Play(VqAudio* sound, int32_t offsetMs) {
    if (!Running()) return false;  // no thread would ever carry it out
    return Send(kAudioPlay, sound, offsetMs, true, false);
}

bool VqAudioManager::Stop() { return !Running() || Send(kAudioStop, nullptr, 0, false, false); }
bool VqAudioManager::StopAll() { return !Running() || Send(kAudioStopAll, nullptr, 0, false, false); }
bool VqAudioManager::StartEvent(VqAudio* sound, const VqSoundInfo* info) {
    return Running() && sound && Send(kAudioEvent, sound, 0, false, false, info);
}
int64_t VqAudioManager::LatencyMs() { return VqAudioMixer::kLatencyMs; }
bool VqAudioManager::Pause() { return !Running() || Send(kAudioPause, nullptr, 0, false, false); }
bool VqAudioManager::Resume() { return !Running() || Send(kAudioResume, nullptr, 0, false, false); }

void VqAudioManager::Shutdown() {
    if (!Running()) return;
    // Made by Init, so that quitting needs no memory.
    VqAudioCommand* c = quitCommand_;
    VqEvent* done = quitEvent_;
    quitCommand_ = nullptr;
    quitEvent_ = nullptr;
    *c = VqAudioCommand{kAudioQuit, nullptr, 0, done, nullptr, 0, nullptr, nullptr};
    done->AddRef();  // the command's; Init took the sender's
    done->Lock();
    queue_->PushFront(c);  // overtakes whatever is queued
    // The bound applies to each wait; the manager's memory, and the movie's
    // sound that its player reads, may only go once the thread is done.
    while (!done->Wait(kWaitMs)) {
    }
    done->Unlock();
    done->Release();
    running_.store(false, std::memory_order_release);
    thread_ = nullptr;
}

VqEvent* VqAudioManager::Loop() {
    bool paused = false;
    uint32_t pauseStart = 0;
    for (;;) {
        VqAudioCommand* c = nullptr;
        if (!mixer_->Playing() || paused) {
            c = queue_->Take(VqAudioClock::kForever);
        } else {
            c = queue_->Take(0);
            if (!c) {
                mixer_->Service(*output_);
                voices_.store(mixer_->VoiceCount(), std::memory_order_release);
                if (!mixer_->Playing()) continue;
                c = queue_->Take(mixer_->MsUntilDue());
                if (!c) continue;
            }
        }
        switch (c->kind) {
            case kAudioPlay:
            case kAudioEvent:
                // A paused device would keep the new sound unheard.
                if (paused) {
                    output_->Restart();
                    mixer_->ShiftClock(clock_.TickCount() - pauseStart);
                }
                paused = false;
                if (c->kind == kAudioPlay)
                    lastPlay_.store(CarryOutPlay(c->sound, c->offsetMs, c->tick), std::memory_order_release);
                else
                    CarryOut(*c);
                // The first blocks go out before the sender goes on, so the
                // sound's clock and the movie's start at the same moment.
                mixer_->Service(*output_);
                voices_.store(mixer_->VoiceCount(), std::memory_order_release);
                if (c->completion) c->completion->Signal();
                break;
            case kAudioPause:
                if (mixer_->Playing() && !paused) {
                    output_->Pause();
                    paused = true;
                    pauseStart = clock_.TickCount();
                }
                break;
            case kAudioResume:
                if (paused) {
                    mixer_->ShiftClock(clock_.TickCount() - pauseStart);
                    output_->Restart();
                }
                paused = false;
                break;
            case kAudioStopAll:
            case kAudioStop:
                if (paused) {
                    output_->Restart();
                    mixer_->ShiftClock(clock_.TickCount() - pauseStart);
                }
                paused = false;
                CarryOut(*c);
                break;
            case kAudioQuit: {
                output_->Close();
                VqEvent* quit = c->completion;  // its reference goes to the caller
                VqFree(c);
                return quit;
            }
            default:
                break;
        }
        if (c->completion) c->completion->Release();
        VqFree(c);
    }
}

void VqAudioManager::CarryOut(const VqAudioCommand& c) {
    switch (c.kind) {
        case kAudioEvent:
            // A device that will not open was said once; the mixer runs on.
            if (!openFailed_) OpenOutput();
            mixer_->StartEvent(c.sound, c.info, c.tick);
            break;
        case kAudioStop: mixer_->StopStream(c.tick); break;
        case kAudioStopAll: mixer_->StopAll(c.tick); break;
        default: break;
    }
}

// The one output format, opened once and kept; 0 or why not.
int32_t VqAudioManager::OpenOutput() {
    if (output_->IsOpen()) return kAudioOk;
    const int32_t opened = output_->Open(VqAudioMixer::Format());
    openFailed_ = opened != kAudioOk;
    return opened;
}

int32_t VqAudioManager::CarryOutPlay(VqAudio* sound, int32_t offsetMs, uint32_t tick) {
    if (!sound) return kAudioUnsupported;
    const int32_t played = mixer_->PlayStream(sound, offsetMs, tick);
    if (played != kAudioOk) {
        mixer_->StopStream(tick);  // the new stream replaces the old even so
        return played;
    }
    // A device that will not open leaves the mixer running silently.
    return OpenOutput();
}

// ---- blocks the device holds ----

void VqAudioManager::AddPending(VqAudioBlock* b) {
    std::lock_guard<std::mutex> guard(pendingLock_);
    VqLinkLast(pendingFirst_, pendingLast_, b);
}


void VqAudioManager::DropPending(VqAudioBlock* b) {
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        VqUnlink(pendingFirst_, pendingLast_, b);
    }
    VqAudioBlock::Free(b);
}

void VqAudioManager::BufferDone(VqAudioBlock* block, uint64_t serial) {
    if (window_)
        window_->PostAudioBufferDone(block, serial);
    else
        ReleaseBuffer(block, serial);
}

void VqAudioManager::ReleaseBuffer(VqAudioBlock* block, uint64_t serial) {
    VqAudioBlock* found = nullptr;
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        for (VqAudioBlock* b = pendingFirst_; b; b = b->next) {
            if (b == block && b->wave.serial == serial) {
                VqUnlink(pendingFirst_, pendingLast_, b);
                found = b;
                break;
            }
        }
    }
    if (found) VqAudioBlock::Free(found);
}

int32_t VqAudioManager::PendingCount() {
    std::lock_guard<std::mutex> guard(pendingLock_);
    int32_t n = 0;
    for (VqAudioBlock* b = pendingFirst_; b; b = b->next) ++n;
    return n;
}
