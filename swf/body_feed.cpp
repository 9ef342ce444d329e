#include "swf/body_feed.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/memory.h"
#include "swf/stream.h"

struct VqBodyFeed::Piece {
    Piece* next;
    uint32_t size;
    uint8_t bytes[kPieceBytes];
};

// What the loader and the worker share; the loader frees it once the worker
// has been joined.
struct VqBodyFeed::Shared {
    std::mutex lock;
    std::condition_variable changed;
    Piece* head = nullptr;  // pieces ready, oldest first
    Piece* tail = nullptr;
    uint64_t queued = 0;    // bytes in the ready pieces
    std::atomic<bool> ready{false};
    bool done = false;      // the worker no longer touches the source
    bool stop = false;
    VqInStream* source = nullptr;
    uint64_t limit = 0;
    std::thread worker;
};

namespace {

// Fills one piece; false at the end of the data, on a failing source or
// when the piece cannot be had (what was delivered stays delivered).
bool InflatePiece(VqInZStream& inflater, VqBodyFeed::Shared& s, uint64_t& left);

void RunFeed(VqBodyFeed::Shared* s) {
    {
        VqInZStream inflater(s->source);
        uint64_t left = s->limit;
        while (left > 0 && InflatePiece(inflater, *s, left)) {
            std::unique_lock<std::mutex> guard(s->lock);
            s->changed.wait(guard,
                            [s] { return s->stop || s->queued < VqBodyFeed::kMaxAheadBytes; });
            if (s->stop) break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->done = true;
        s->changed.notify_all();
    }
}

bool InflatePiece(VqInZStream& inflater, VqBodyFeed::Shared& s, uint64_t& left) {
    auto* piece = static_cast<VqBodyFeed::Piece*>(VqMalloc(sizeof(VqBodyFeed::Piece)));
    if (!piece) return false;
    uint32_t want = left < VqBodyFeed::kPieceBytes ? uint32_t(left) : VqBodyFeed::kPieceBytes;
    uint32_t have = 0;
    bool more = true;
    while (have < want) {
        int32_t got = inflater.Read(piece->bytes + have, int32_t(want - have));
        if (got <= 0) {
            more = false;
            break;
        }
        have += uint32_t(got);
    }
    left -= have;
    if (have == 0) {
        VqFree(piece);
        return false;
    }
    piece->next = nullptr;
    piece->size = have;
    std::lock_guard<std::mutex> guard(s.lock);
    (s.tail ? s.tail->next : s.head) = piece;
    s.tail = piece;
    s.queued += have;
    s.ready.store(true, std::memory_order_release);
    s.changed.notify_all();
    return more;
}

}  // namespace

VqBodyFeed* VqBodyFeed::Start(VqInStream* source, uint64_t limit) {
    void* memory = VqMalloc(sizeof(Shared));
    if (!memory) return nullptr;
    Shared* shared = new (memory) Shared;
    shared->source = source;
    shared->limit = limit;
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

bool VqBodyFeed::Ready() const {
    return current_ != nullptr || shared_->ready.load(std::memory_order_acquire);
}

VqBodyFeed::Piece* VqBodyFeed::Pop(bool wait) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> guard(s.lock);
    if (wait) s.changed.wait(guard, [&s] { return s.head != nullptr || s.done; });
    Piece* piece = s.head;
    if (!piece) return nullptr;
    s.head = piece->next;
    if (!s.head) {
        s.tail = nullptr;
        s.ready.store(false, std::memory_order_relaxed);
    }
    s.queued -= piece->size;
    s.changed.notify_all();  // the worker may be waiting for room
    return piece;
}

uint32_t VqBodyFeed::Take(uint8_t* destination, uint32_t room, bool wait) {
    uint32_t copied = 0;
    while (copied < room) {
        if (!current_) {
            current_ = Pop(wait && copied == 0);
            offset_ = 0;
            if (!current_) break;
        }
        uint32_t n = current_->size - offset_;
        if (n > room - copied) n = room - copied;
        std::memcpy(destination + copied, current_->bytes + offset_, n);
        copied += n;
        offset_ += n;
        if (offset_ == current_->size) {
            VqFree(current_);
            current_ = nullptr;
        }
    }
    return copied;
}

void VqBodyFeed::Stop() {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stop = true;
        s.changed.notify_all();
    }
    s.worker.join();
    VqFree(current_);
    while (s.head) {
        Piece* next = s.head->next;
        VqFree(s.head);
        s.head = next;
    }
    s.~Shared();
    VqFree(shared_);
    delete this;
}
