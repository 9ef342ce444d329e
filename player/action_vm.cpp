#include "player/action_vm.h"

#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/actions.h"
#include "swf/movie.h"

using VqActionHandler = bool (*)(VqActionVM& vm, VqAction& record, VqMovieClip* target);

// The handlers of the actions the interpreter knows. Each reports success;
// all but ToggleQuality and SetTarget do nothing without a target.
struct VqActionHandlers {
    static bool NextFrame(VqActionVM&, VqAction&, VqMovieClip* target) {
        if (target) target->NextFrame();
        return true;
    }
    static bool PreviousFrame(VqActionVM&, VqAction&, VqMovieClip* target) {
        if (target) target->PrevFrame();
        return true;
    }
    static bool Play(VqActionVM&, VqAction&, VqMovieClip* target) {
        if (target) target->SetPlaying(true);
        return true;
    }
    static bool Stop(VqActionVM&, VqAction&, VqMovieClip* target) {
        if (target) target->SetPlaying(false);
        return true;
    }
    static bool ToggleQuality(VqActionVM& vm, VqAction&, VqMovieClip*) {
        if (vm.player) vm.player->highQuality = !vm.player->highQuality;
        return true;
    }
    // StopSounds, GetURL and FSCommand open and stop nothing.
    static bool Nothing(VqActionVM&, VqAction&, VqMovieClip*) { return true; }

    static bool GotoFrame(VqActionVM& vm, VqAction& record, VqMovieClip* target) {
        if (target) Goto(vm, *target, static_cast<VqAction_GotoFrame&>(record).frame);
        return true;
    }

    static bool GotoLabel(VqActionVM& vm, VqAction& record, VqMovieClip* target) {
        if (!target || !target->movie) return true;
        const VqString& label = static_cast<VqAction_GotoLabel&>(record).label;
        int32_t frame = target->movie->FindLabel(label.CStr(), label.length);
        if (frame < 0) frame = LeadingNumber(label);
        if (frame >= 0) Goto(vm, *target, uint32_t(frame));
        return true;
    }

    // The whole movie is loaded before it plays, so the frame is not
    // consulted: the first execution of a record reports its frame as not
    // loaded, every later one as loaded.
    static bool WaitForFrame(VqActionVM& vm, VqAction& record, VqMovieClip* target) {
        if (!target) return true;
        auto& wait = static_cast<VqAction_WaitForFrame&>(record);
        if (wait.firstRunTime != 0) return true;
        const uint32_t now = vm.player ? vm.player->TickCount() : 0;
        // Zero means "never run": a clock reading 0 still marks the record.
        wait.firstRunTime = now ? now * 0.001 : 0.001;
        vm.SkipFollowing(wait.skipCount);
        return true;
    }

    static bool SetTarget(VqActionVM& vm, VqAction& record, VqMovieClip*) {
        auto& set = static_cast<VqAction_SetTarget&>(record);
        VqMovieClip* clip = static_cast<VqMovieClip*>(set.targetClip);
        if (!clip && vm.player)
            clip = vm.player->ResolveTarget(vm.target, set.targetName.text, set.targetName.length);
        vm.SetTarget(clip);
        return true;
    }

    static void Goto(VqActionVM& vm, VqMovieClip& target, uint32_t frame) {
        vm.AddWork(target.GotoFrame(frame, !vm.RunningGotoActions()));
    }

    // The decimal number a label starts with, or -1 when it starts with no
    // digit or the number exceeds the 16-bit frame range.
    static int32_t LeadingNumber(const VqString& label) {
        if (label.Empty() || label.text[0] < '0' || label.text[0] > '9') return -1;
        int32_t n = 0;
        for (int32_t i = 0; i < label.length && label.text[i] >= '0' && label.text[i] <= '9'; ++i) {
            n = n * 10 + (label.text[i] - '0');
            if (n > 65535) return -1;
        }
        return n;
    }

    struct Table {
        VqActionHandler entries[256] = {};
        constexpr Table() {
            entries[kActionNextFrame] = NextFrame;
            entries[kActionPreviousFrame] = PreviousFrame;
            entries[kActionPlay] = Play;
            entries[kActionStop] = Stop;
            entries[kActionToggleQuality] = ToggleQuality;
            entries[kActionStopSounds] = Nothing;
            entries[kActionGotoFrame] = GotoFrame;
            entries[kActionGetURL] = Nothing;
            entries[kActionWaitForFrame] = WaitForFrame;
            entries[kActionSetTarget] = SetTarget;
            entries[kActionGotoLabel] = GotoLabel;
        }
    };
};

namespace {
constexpr VqActionHandlers::Table kHandlers;
}  // namespace

VqActionVM::~VqActionVM() { Clear(); }

bool VqActionVM::Enqueue(VqAction* record) {
    if (!record || queue.Count() >= kMaxQueued || !queue.Add(record)) return false;
    record->AddRef();
    return true;
}

void VqActionVM::Clear() {
    for (VqAction*& record : queue) VqReleaseRef(record);
    queue.Shrink(0);
    SetTarget(nullptr);
    index = 0;
    chainStart = INT32_MAX;
}

void VqActionVM::SetTarget(VqMovieClip* clip) {
    if (clip == target) return;
    if (clip) clip->AddRef();
    VqMovieClip* old = target;
    target = clip;
    if (old) old->Release();
}

void VqActionVM::SkipFollowing(int32_t count) {
    for (int32_t i = 1; i <= count && index + i < queue.Count(); ++i)
        VqReleaseRef(queue[index + i]);
    index += count;
}

bool VqActionVM::Run() {
    SetTarget(nullptr);
    index = 0;
    chainStart = queue.Count();
    work = 0;
    for (; index < queue.Count() && work < kMaxRunWork; ++index) {
        VqAction* record = queue[index];
        queue[index] = nullptr;
        if (!record) continue;
        ++work;
        VqActionHandler handler = kHandlers.entries[record->code];
        bool ok = !handler || handler(*this, *record, target);
        record->Release();
        if (!ok) {
            Clear();
            return false;
        }
    }
    lastRunRecords_ = queue.Count();
    lastRunDone_ = index;
    Clear();  // also drops what a run over its work limit left behind
    return true;
}
