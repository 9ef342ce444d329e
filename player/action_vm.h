// The action queue: frames and buttons queue action blocks here, each with
// the clip it runs on; the player runs the queue twice a tick, handing
// each block to the movie's script machine.
#pragma once
#include <cstdint>

#include "core/array.h"

class VqActionBlock;
class VqMovieClip;
class VqPlayer;

class VqActionVM {
public:
    // One run may apply at most this much timeline work (blocks run plus
    // the frames and records that gotos apply); what is left after it is
    // dropped, so blocks whose gotos lead to each other end there instead
    // of looping. The scripts themselves are bounded by time and heap.
    static constexpr uint32_t kMaxRunWork = 1u << 18;
    // Blocks queued between two runs and during one, all counted: every
    // goto that applies a frame queues that frame's actions again.
    static constexpr int32_t kMaxQueued = 1 << 18;

    explicit VqActionVM(VqPlayer* player = nullptr) : player(player) {}
    VqActionVM(const VqActionVM&) = delete;
    VqActionVM& operator=(const VqActionVM&) = delete;
    virtual ~VqActionVM();

    // Appends the block to run on clip, taking a reference on both; false
    // when the queue is full.
    bool Enqueue(VqActionBlock* block, VqMovieClip* clip);
    // Runs the queue to its end, including what is queued while running.
    bool Run();
    // Releases every queued entry.
    void Clear();

    int32_t QueuedCount() const { return queue_.Count() - index_; }
    // How many blocks the last run held, those queued while it ran included.
    int32_t LastRunRecords() const { return lastRunRecords_; }
    // How many of them it ran before its work ended it (or the queue did).
    int32_t LastRunDone() const { return lastRunDone_; }
    // True while running blocks that a goto of this run queued: their own
    // gotos move the timeline but queue no further actions.
    bool RunningGotoActions() const { return index_ >= chainStart_; }
    void AddWork(uint32_t amount) { work_ += amount; }
    // Once a run has spent its work, the gotos of the blocks still running
    // move nothing: a block of ten thousand gotos that each rebuild a deep
    // list ends there, as a run of such blocks does.
    bool OverWork() const { return work_ >= kMaxRunWork; }

    VqPlayer* player;

private:
    struct Entry {
        VqActionBlock* block;
        VqMovieClip* clip;
    };
    void Release(Entry& e);

    VqTArray<Entry> queue_;
    int32_t index_ = 0;
    int32_t chainStart_ = INT32_MAX;  // first slot queued during the current run
    uint32_t work_ = 0;
    int32_t lastRunRecords_ = 0;
    int32_t lastRunDone_ = 0;
    bool running_ = false;
};
