#include "swf/body_feed.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "core/memory.h"
#include "swf/stream.h"

// What the loader and the worker share; the loader frees it once the worker
// has been joined.
struct VqBodyFeed::Shared {
    std::mutex lock;
    std::condition_variable changed;
    // Written by the worker under the lock once the bytes before it are in
    // the body; read without it by a loader that finds it past what it has.
    std::atomic<uint64_t> filled{0};
    bool done = false;  // the worker no longer touches the source or the body
    bool stop = false;
    VqInStream* source = nullptr;
    VqBodyCoding coding = VqBodyCoding::Zlib;
    uint8_t* body = nullptr;
    uint64_t end = 0;
    std::thread worker;
};

namespace {

// Reports each piece as it is inflated; ends at the end of the data, on a
// failing source, at `end` or when the loader stops it.
void InflateInto(VqInStream& inflater, VqBodyFeed::Shared& s) {
    uint64_t at = s.filled.load(std::memory_order_relaxed);
    while (at < s.end) {
        uint64_t want = s.end - at < VqBodyFeed::kPieceBytes ? s.end - at : VqBodyFeed::kPieceBytes;
        int32_t got = inflater.Read(s.body + at, int32_t(want));
        if (got <= 0) return;
        at += uint64_t(got);
        std::lock_guard<std::mutex> guard(s.lock);
        s.filled.store(at, std::memory_order_release);
        s.changed.notify_all();
        if (s.stop) return;
    }
}

void RunFeed(VqBodyFeed::Shared* s) {
    if (VqInStream* inflater = VqNewBodyDecoder(s->coding, s->source, s->end - s->filled.load())) {
        InflateInto(*inflater, *s);
        delete inflater;
    }
    std::lock_guard<std::mutex> guard(s->lock);
    s->done = true;
    s->changed.notify_all();
}

}  // namespace

VqBodyFeed* VqBodyFeed::Start(VqInStream* source, VqBodyCoding coding, uint8_t* body, uint64_t from,
                              uint64_t end) {
    void* memory = VqMalloc(sizeof(Shared));
    if (!memory) return nullptr;
    Shared* shared = new (memory) Shared;
    shared->source = source;
    shared->coding = coding;
    shared->body = body;
    shared->filled.store(from, std::memory_order_relaxed);
    shared->end = end;
    auto* feed = new (std::nothrow) VqBodyFeed(shared);
    bool started = feed != nullptr;
    if (started) {
        try {
            shared->worker = std::thread(RunFeed, shared);
        } catch (...) {  // the library reports a failed creation by throwing
            started = false;
        }
    }
    if (!started) {
        delete feed;
        shared->~Shared();
        VqFree(memory);
        return nullptr;
    }
    return feed;
}

uint64_t VqBodyFeed::Await(uint64_t seen) {
    Shared& s = *shared_;
    uint64_t filled = s.filled.load(std::memory_order_acquire);
    if (filled > seen) return filled;
    std::unique_lock<std::mutex> guard(s.lock);
    s.changed.wait(guard, [&s, seen] { return s.done || s.filled.load(std::memory_order_relaxed) > seen; });
    return s.filled.load(std::memory_order_relaxed);
}

void VqBodyFeed::Stop() {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stop = true;
    }
    s.worker.join();
    s.~Shared();
    VqFree(shared_);
    delete this;
}
