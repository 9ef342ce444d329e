#include "player/action_vm.h"

#include "player/movie_clip.h"
#include "player/player.h"
#include "player/script_host.h"
#include "swf/actions.h"

VqActionVM::~VqActionVM() { Clear(); }

bool VqActionVM::Enqueue(VqActionBlock* block, VqMovieClip* clip) {
    if (!block || !clip || queue_.Count() >= kMaxQueued || !queue_.Add(Entry{block, clip})) return false;
    block->AddRef();
    clip->AddRef();
    return true;
}

void VqActionVM::Release(Entry& e) {
    VqReleaseRef(e.block);
    VqReleaseRef(e.clip);
}

void VqActionVM::Clear() {
    for (int32_t i = index_; i < queue_.Count(); ++i) Release(queue_[i]);
    queue_.Shrink(0);
    index_ = 0;
    chainStart_ = INT32_MAX;
}

bool VqActionVM::Run() {
    // A block that runs the queue again (through a host call) leaves the
    // queue to the outer run.
    if (running_) return true;
    running_ = true;
    index_ = 0;
    chainStart_ = queue_.Count();
    work_ = 0;
    for (; index_ < queue_.Count() && work_ < kMaxRunWork; ++index_) {
        Entry e = queue_[index_];
        queue_[index_] = Entry{nullptr, nullptr};
        ++work_;
        // A clip taken off the stage since its frame queued the block has
        // nothing left to act on.
        if (player && player->OnStage(e.clip)) player->scripts.Run(e.block, e.clip);
        Release(e);
    }
    lastRunRecords_ = queue_.Count();
    lastRunDone_ = index_;
    running_ = false;
    Clear();  // also drops what a run over its work limit left behind
    return true;
}
