// The action interpreter: runs the timeline-control actions of SWF 3 that
// frames and buttons queue on it. No stack, no variables, no branches;
// every other action code is dropped.
#pragma once
#include <cstdint>

#include "core/array.h"

class VqAction;
class VqMovieClip;
class VqPlayer;

class VqActionVM {
public:
    // One run may do at most this much work (records run plus the frames and
    // records that gotos apply); what is left after it is dropped. Actions
    // that jump back and forth between frames end there instead of looping.
    static constexpr uint32_t kMaxRunWork = 1u << 18;
    // Records queued between two runs and during one, all counted: every
    // goto that applies a frame queues that frame's actions again, so a list
    // of gotos back to its own frame would queue the square of its length.
    // Past this the queue takes no more until it has run.
    static constexpr int32_t kMaxQueued = 1 << 18;

    explicit VqActionVM(VqPlayer* player = nullptr) : player(player) {}
    VqActionVM(const VqActionVM&) = delete;
    VqActionVM& operator=(const VqActionVM&) = delete;
    virtual ~VqActionVM();

    // Appends the record and takes a reference; false when the queue is full
    // or holds kMaxQueued records already.
    bool Enqueue(VqAction* record);
    // Runs the queue to its end, including what is queued while running.
    bool Run();
    // Releases every queued record and the target.
    void Clear();

    int32_t QueuedCount() const { return queue.Count(); }
    // How many records the last run held, those queued while it ran included.
    int32_t LastRunRecords() const { return lastRunRecords_; }
    // How many of them it ran before its work ended it (or the queue did).
    int32_t LastRunDone() const { return lastRunDone_; }
    // True while running records that a goto of this run queued: their own
    // gotos move the timeline but queue no further actions, so gotos that
    // lead to each other cannot feed the queue without end.
    bool RunningGotoActions() const { return index >= chainStart; }
    void AddWork(uint32_t amount) { work += amount; }

    VqTArray<VqAction*> queue;
    VqPlayer* player;
    VqMovieClip* target = nullptr;  // counted reference
    int32_t index = 0;

private:
    void SetTarget(VqMovieClip* clip);
    void SkipFollowing(int32_t count);
    friend struct VqActionHandlers;

    int32_t chainStart = INT32_MAX;  // first slot queued during the current run
    uint32_t work = 0;
    int32_t lastRunRecords_ = 0;
    int32_t lastRunDone_ = 0;
};
