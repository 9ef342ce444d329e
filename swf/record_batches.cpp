#include "swf/record_batches.h"

#include <cstring>
#include <new>

#include "swf/tag_handlers.h"

VqRecordBatches* VqRecordBatches::Make(const VqSwfReader& walk, VqMovie& movie, const VqRecordWork& work) {
    int32_t threads = work.threads;
    if (threads < 0) {
        // The walk keeps a core, and so does the inflating of a compressed
        // body; with none to spare, batches would only cost the walk.
        threads = int32_t(std::thread::hardware_concurrency()) - 2;
        if (threads <= 0) return nullptr;
    }
    if (threads > kMaxThreads) threads = kMaxThreads;
    if (work.batchTags == 0 || work.batchTags > (1u << 20)) return nullptr;
    auto* batches = new (std::nothrow) VqRecordBatches(walk, movie, threads, work.batchTags);
    if (batches && !batches->Allocate()) {
        delete batches;
        return nullptr;
    }
    return batches;
}

VqRecordBatches::VqRecordBatches(const VqSwfReader& walk, VqMovie& movie, int32_t threads, uint32_t batchTags)
    : walk_(walk), movie_(movie), wantedThreads_(threads), batchTags_(batchTags) {
    // A worker's arena holds its share of a long timeline's records.
    for (WorkerArena& a : arenas_) a.arena.UseLargeChunksFrom(size_t(1) << 20);
}

bool VqRecordBatches::Allocate() {
    const int32_t count = (wantedThreads_ > 0 ? wantedThreads_ : 1) * kSlotsPerThread + 1;
    slots_ = new (std::nothrow) Batch[size_t(count)];
    if (!slots_) return false;
    slotCount_ = count;
    return true;
}

VqRecordBatches::~VqRecordBatches() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    handed_.notify_all();
    for (int32_t i = 0; i < started_; ++i) threads_[i].join();
    delete[] slots_;  // with the records of batches not joined
    for (WorkerArena& a : arenas_) movie_.AdoptArena(a.arena);
}

void VqRecordBatches::HandOver(const Run& run) {
    if (!tried_) StartWorkers();
    Batch& batch = Slot(handedOver_);
    batch.run = run;
    if (started_ == 0) {
        Read(batch, arenas_[kMaxThreads].arena);
        batch.done = true;
        ++handedOver_;
    } else {
        bool wake;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++handedOver_;
            wake = idleWorkers_ > 0;
        }
        if (wake) handed_.notify_one();
    }
    // Join what is read, and make room for the next batch.
    for (;;) {
        bool ready;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ready = joined_ < handedOver_ && Slot(joined_).done;
        }
        if (!ready && handedOver_ - joined_ < uint64_t(slotCount_)) break;
        JoinOldest();
    }
}

bool VqRecordBatches::JoinAll() {
    while (joined_ < handedOver_) JoinOldest();
    if (!failed_) return true;
    failed_ = false;
    return false;
}

void VqRecordBatches::StartWorkers() {
    tried_ = true;
    for (; started_ < wantedThreads_; ++started_) {
        try {
            threads_[started_] = std::thread(&VqRecordBatches::Work, this, started_);
        } catch (...) {  // the library reports a failed creation by throwing
            break;
        }
    }
}

void VqRecordBatches::Work(int32_t worker) {
    for (;;) {
        Batch* batch;
        {
            std::unique_lock<std::mutex> guard(lock_);
            ++idleWorkers_;
            handed_.wait(guard, [this] { return stop_ || taken_ < handedOver_; });
            --idleWorkers_;
            if (stop_) return;
            batch = &Slot(taken_++);
        }
        Read(*batch, arenas_[worker].arena);
        bool wake;
        {
            std::lock_guard<std::mutex> guard(lock_);
            batch->done = true;
            wake = walkWaiting_;
        }
        if (wake) finished_.notify_one();
    }
}

// Reads the run's tags into frames of its own, as the walk would read them
// into the timeline, through a reader that sees the body as it was when the
// batch was handed over.
void VqRecordBatches::Read(Batch& batch, VqArena& arena) const {
    const Run run = batch.run;
    batch.ok = false;
    const int32_t frames = int32_t(run.lastFrame - run.firstFrame) + 1;
    if (!ResetFrames(batch, frames) || !batch.labelled.SetCount(frames)) return;
    std::memset(batch.labelled.Data(), 0, size_t(frames));
    batch.frames.UseArena(arena);
    VqSwfReader reader;
    reader.ViewBody(walk_, run.delivered);
    reader.SetPosition(run.firstHeader);
    uint32_t frame = 0;
    while (reader.Position() < run.end) {
        VqSwfReader::Tag tag{};
        if (reader.ReadTagHeader(tag) != VqSwfReader::HeaderRead::Ok) return;
        if (tag.code == 1) {
            ++frame;
        } else if (VqTagOnlyAddsRecords(tag.code)) {
            VqTagContext context{reader, tag, batch.frames, frame};
            if (!VqLookupTag(tag.code).handler(context) || reader.Overrun()) return;
            if (tag.code == 43) batch.labelled[int32_t(frame)] = 1;
        }
        reader.SetPosition(tag.End());
    }
    batch.ok = true;
}

void VqRecordBatches::JoinOldest() {
    Batch& batch = Slot(joined_);
    {
        std::unique_lock<std::mutex> guard(lock_);
        walkWaiting_ = true;
        finished_.wait(guard, [&batch] { return batch.done; });
        walkWaiting_ = false;
    }
    if (!failed_ &&
        !(batch.ok && movie_.AdoptFrames(batch.frames, batch.run.firstFrame, batch.labelled.Data()))) {
        failed_ = true;
        failedAt_ = Resume{batch.run.firstHeader, batch.run.firstFrame, batch.run.lastHeader};
    }
    if (failed_) ResetFrames(batch, 0);
    batch.done = false;
    ++joined_;
}

// Empties the batch's frames and gives it room for `count`, keeping the
// room it had. What a joined batch leaves are frames without records; a
// dropped one's records end here.
bool VqRecordBatches::ResetFrames(Batch& batch, int32_t count) {
    VqTArray<VqMovieFrame*>& frames = batch.frames.frames;
    for (VqMovieFrame*& f : frames) {
        delete f;
        f = nullptr;
    }
    if (!frames.SetCount(count)) return false;
    for (VqMovieFrame*& f : frames) f = nullptr;
    batch.frames.frameCount = uint16_t(count > 0xFFFF ? 0xFFFF : count);
    return true;
}
