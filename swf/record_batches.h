// The frame records of a long main timeline read on worker threads. The
// walk gathers runs of tags that do nothing but add records to frames
// (placements, removals, actions, labels) into batches and hands them over;
// each worker reads a batch into frames of its own, and the walk joins the
// batches into the timeline in file order. A batch a worker could not read
// as the walk would (a tag that failed, a field past the bytes delivered
// when it was handed over) is not joined: the walk goes back to its first
// tag and reads it inline, which does what reading it there always did.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/arena.h"
#include "core/array.h"
#include "swf/movie.h"
#include "swf/reader.h"

class VqRecordBatches {
public:
    // Null when memory runs out: the walk then reads everything inline.
    static VqRecordBatches* Make(const VqSwfReader& walk, VqMovie& movie, const VqRecordWork& work);
    // Stops the workers, drops the batches not joined, and gives the
    // workers' arenas to the timeline.
    ~VqRecordBatches();
    VqRecordBatches(const VqRecordBatches&) = delete;
    VqRecordBatches& operator=(const VqRecordBatches&) = delete;

    // A run of tags for a batch: from the header of its first (a record
    // tag in frame `firstFrame`) to `end`, the last in frame `lastFrame`
    // with its header at `lastHeader`. The walk has found every tag in it to
    // be a record tag, a frame's end or one that is skipped, and within the
    // first `delivered` bytes of the body.
    struct Run {
        uint32_t firstHeader = 0;
        uint32_t firstFrame = 0;
        uint32_t lastFrame = 0;
        uint32_t lastHeader = 0;
        uint32_t end = 0;
        uint32_t delivered = 0;
    };
    // Record tags a run must hold to be handed over.
    uint32_t BatchTags() const { return batchTags_; }
    // Hands the run to the workers, joins the batches already read, and
    // waits for the oldest when every slot is taken.
    void HandOver(const Run& run);

    // Joins every batch handed over, waiting for the workers. False when one
    // could not be joined: it and all after it are dropped, and Failed says
    // where the walk goes back to.
    bool JoinAll();
    struct Resume {
        uint32_t headerOffset = 0;      // the batch's first tag
        uint32_t frame = 0;             // the frame it is in
        uint32_t lastHeaderOffset = 0;  // the run's last tag: read inline up to here
    };
    Resume Failed() const { return failedAt_; }

    // Measured: past four workers the load grew slower again (on a
    // 15-core machine, a worker reading a batch every 30 microseconds).
    static constexpr int32_t kMaxThreads = 4;

private:
    // A cache line of its own: workers fill neighbouring batches.
    struct alignas(64) Batch {
        Run run;
        // Filled by the worker: the batch's frames (frame 0 is the run's
        // first) and which of them were labelled; ok when every tag read.
        // Kept from one use to the next, so that the walk frees nothing a
        // worker allocated while the workers allocate.
        VqMovie frames;
        VqTArray<uint8_t> labelled;
        bool ok = false;
        bool done = false;  // under the lock
    };
    static constexpr int32_t kSlotsPerThread = 3;

    VqRecordBatches(const VqSwfReader& walk, VqMovie& movie, int32_t threads, uint32_t batchTags);
    bool Allocate();
    void StartWorkers();
    void Work(int32_t worker);
    void Read(Batch& batch, VqArena& arena) const;
    void JoinOldest();
    Batch& Slot(uint64_t sequence) { return slots_[sequence % uint64_t(slotCount_)]; }
    static bool ResetFrames(Batch& batch, int32_t count);

    const VqSwfReader& walk_;
    VqMovie& movie_;
    const int32_t wantedThreads_;
    const uint32_t batchTags_;
    int32_t slotCount_ = 0;
    Batch* slots_ = nullptr;
    // Arena a worker's records come from, and one more for batches read on
    // the walk's thread when no worker could be started; each on a cache
    // line of its own, as every record moves its end.
    struct alignas(64) WorkerArena {
        VqArena arena;
    };
    WorkerArena arenas_[kMaxThreads + 1];
    std::thread threads_[kMaxThreads];
    int32_t started_ = 0;
    bool tried_ = false;  // workers are started with the first batch

    std::mutex lock_;
    std::condition_variable handed_;    // a batch for the workers, or stop
    std::condition_variable finished_;  // a batch read, for the walk
    uint64_t handedOver_ = 0;  // batches handed over
    uint64_t taken_ = 0;       // of those, taken by a worker; under the lock
    uint64_t joined_ = 0;      // of those, joined or dropped
    bool stop_ = false;
    bool walkWaiting_ = false;
    int32_t idleWorkers_ = 0;
    bool failed_ = false;
    Resume failedAt_;
};
