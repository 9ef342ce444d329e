// The fill-side fix-up: for shapes whose paths were drawn without regard to
// which side each fill lies on, swap fill0 and fill1 of edges so that a scan
// line walked from left to right always leaves one edge on the fill the
// next edge expects to be entered from.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>

#include "core/array.h"
#include "graphics/fill_sides_check.h"
#include "graphics/radix_sort.h"
#include "graphics/shape_edges.h"

namespace {

__extension__ typedef __int128 Wide;

// One straight piece of a filled edge, in the frame of the current pass:
// twips, so 32 bits hold them (and differences are taken in 64).
struct FEdge {
    int32_t source;  // which filled edge it comes from, in list order
    int32_t x0, y0, x1, y1;
    int32_t x;  // where the current scan line crosses it
    int32_t index;  // in the order the segments were made
    uint8_t reversed;  // runs against its source edge's direction
};

// A segment as a walk reads it from a run of lines placed ahead: where the
// line crosses it, which side of which edge it takes, and the segment (for
// the direction of the rare ones that tie in x). A third of an FEdge.
struct WalkEntry {
    int32_t x;
    uint32_t side;  // source << 1 | reversed
    int32_t segment;
};

// A large shape's passes are spread over at most this many workers, with
// runs of lines waiting for the walk in a few more slots, and together no
// more segment visits (of 32 bytes each) than kWaitingWork.
constexpr int32_t kMaxThreads = 32;
constexpr int32_t kSlotsBeyondThreads = 4;
constexpr int64_t kWaitingWork = int64_t(1) << 21;

constexpr int kCurveDepth = 2;                    // 4 pieces per curve
constexpr int kSegmentsPerCurve = 3 << kCurveDepth;

int64_t Mid(int64_t a, int64_t b) { return (a + b) / 2; }  // rounds toward zero

// A curve's control polygon halved depth more times, each half's polygon
// then taken as three straight pieces.
template <typename Emit>
void Subdivide(const int64_t p[6], int depth, Emit& emit) {
    int64_t m0x = Mid(p[0], p[2]), m0y = Mid(p[1], p[3]);
    int64_t m1x = Mid(p[2], p[4]), m1y = Mid(p[3], p[5]);
    if (depth == 0) {
        emit(p[0], p[1], m0x, m0y);
        emit(m0x, m0y, m1x, m1y);
        emit(m1x, m1y, p[4], p[5]);
        return;
    }
    int64_t mx = Mid(m0x, m1x), my = Mid(m0y, m1y);
    const int64_t left[6] = {p[0], p[1], m0x, m0y, mx, my};
    const int64_t right[6] = {mx, my, m1x, m1y, p[4], p[5]};
    Subdivide(left, depth - 1, emit);
    Subdivide(right, depth - 1, emit);
}

// The straight pieces of an edge of some length, in its direction, handed
// to emit(x0, y0, x1, y1). Midpoints of twips stay within their range.
template <typename Emit>
void ForEachPiece(const VqShapeEdge& e, Emit&& emit) {
    auto piece = [&emit](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        if (x0 != x1 || y0 != y1) emit(x0, y0, x1, y1);
    };
    if (e.straight) {
        piece(e.x0, e.y0, e.x1, e.y1);
        return;
    }
    const int64_t p[6] = {e.x0, e.y0, e.cx, e.cy, e.x1, e.y1};
    Subdivide(p, kCurveDepth, piece);
}

Wide Cross(const FEdge& a, const FEdge& b) {
    return Wide(int64_t(a.x1) - a.x0) * (int64_t(b.y1) - b.y0) -
           Wide(int64_t(b.x1) - b.x0) * (int64_t(a.y1) - a.y0);
}

// x of a segment (y0 < y1) at scan line y, truncated toward zero; it lies
// between the segment's ends. Spans under 2^31 twips (all that authoring
// tools write) keep the product in 64 bits, whose division truncates as
// the wide one does and costs a fraction of it.
int32_t XAt(const FEdge& s, int64_t y) {
    const int64_t dy = y - s.y0, dx = int64_t(s.x1) - s.x0, height = int64_t(s.y1) - s.y0;
    constexpr int64_t kNarrow = int64_t(1) << 31;
    if (dy < kNarrow && dx < kNarrow && dx > -kNarrow) return int32_t(s.x0 + dy * dx / height);
    return int32_t(s.x0 + int64_t(Wide(dy) * dx / height));
}

// The segments a scan line crosses, carried from line to line: copies, in
// the order of the line once placed. A line reads them all, from the
// cache, where indices into the segments would fetch each from anywhere
// in them. They follow from the geometry alone: the walk's swaps of fills
// do not change them, and its swaps of tied segments are undone by the
// next line's sort, whose order is total.
class ScanLines {
public:
    // Starts over from the segments crossing a line, in no order.
    bool Reset(const FEdge* from, int32_t count);
    // Moves to the line at y whose starting segments are listed[i..j)
    // (or those of the lines since the last one, with it): drops what
    // ended, adds those, and when asked puts the line in order.
    bool Advance(const FEdge* segs, const int32_t* listed, int32_t i, int32_t j, int64_t y, bool place);
    FEdge* Line() { return active_.Data(); }
    int32_t Count() const { return count_; }

private:
    void Sort(int32_t kept);
    VqTArray<FEdge> active_;
    int32_t count_ = 0;
    int32_t sorted_ = 0;  // the first ones, in the order of the last line placed
};

bool ScanLines::Reset(const FEdge* from, int32_t count) {
    if (!active_.SetCount(count)) return false;
    std::copy(from, from + count, active_.Data());
    count_ = count;
    sorted_ = 0;
    return true;
}

bool ScanLines::Advance(const FEdge* segs, const int32_t* listed, int32_t i, int32_t j, int64_t y, bool place) {
    // The segments in line order are those the last placed line sorted;
    // the ones that started on lines not placed since follow them.
    int32_t kept = 0, sortedKept = 0;
    for (int32_t k = 0; k < count_; ++k) {
        if (active_[k].y1 > y) {
            sortedKept += k < sorted_;
            active_[kept++] = active_[k];
        }
    }
    sorted_ = sortedKept;
    if (!active_.SetCount(kept + (j - i))) return false;
    count_ = kept;
    for (int32_t k = i; k < j; ++k) {
        const FEdge& s = segs[listed[k]];
        if (s.y1 > y) active_[count_++] = s;  // some of a run of lines may have ended
    }
    if (!place) return true;
    for (int32_t k = 0; k < count_; ++k) {
        FEdge& s = active_[k];
        s.x = s.y0 == y ? s.x0 : XAt(s, y);
    }
    Sort(sorted_);
    sorted_ = count_;
    return true;
}

// Orders the segments by x, and by direction where x ties. The first
// `kept` come in the order of the last line placed, and segments that do
// not cross keep their order from line to line: an insertion sort moves
// only what crossed, unless that grows past a few moves a segment, when a
// full sort is cheaper. The others, which started since, are sorted and
// merged in (the second pass places few of its lines: taking them as kept
// had every line insert tens of them one by one into the whole line).
void ScanLines::Sort(int32_t kept) {
    // Segments in one place and direction go in the order they were made,
    // so that the walk does not depend on how a sort breaks ties.
    auto before = [](const FEdge& a, const FEdge& b) {
        if (a.x != b.x) return a.x < b.x;
        const Wide cross = Cross(a, b);
        return cross != 0 ? cross < 0 : a.index < b.index;
    };
    FEdge* a = active_.Data();
    const int64_t limit = 8 * int64_t(kept) + 64;
    int64_t moves = 0;
    for (int32_t i = 1; i < kept && moves <= limit; ++i) {
        const FEdge v = a[i];
        int32_t j = i;
        for (; j > 0 && before(v, a[j - 1]); --j) a[j] = a[j - 1];
        a[j] = v;
        moves += i - j;
    }
    if (moves > limit) std::sort(a, a + kept, before);
    std::sort(a + kept, a + count_, before);
    std::inplace_merge(a, a + kept, a + count_, before);
}

class FillSideFixer {
public:
    explicit FillSideFixer(const VqFillSideWork& work) : tuning_(work) {}
    // Makes the sides agree, or only says whether they do.
    bool Run(VqEdgeList& list, bool checkOnly);

private:
    // The neighbours the check met, along horizontal scan lines and along
    // vertical ones (when there are level pieces).
    struct SidePairs {
        VqTArray<VqSidePair> across, down;
    };
    struct Fills;
    // The straight pieces of the filled edges, with the edges' own fills or
    // when given the ones found so far; level says whether some are level.
    static bool MakePieces(const VqEdgeList& list, int32_t capacity, const Fills* fills,
                           VqTArray<VqSidePiece>& pieces, bool* level);
    // Whether the sides agree already, along horizontal scan lines and,
    // when there are level pieces, along vertical ones; the walk would
    // then change nothing. Most shapes pass, so the walk's own segments
    // are made only when this fails.
    static VqSides CheckSides(const VqEdgeList& list, int32_t capacity, SidePairs* pairs);
    // Whether the fills found so far agree, for pieces the check found lie apart.
    bool FoundSidesAgree(const VqEdgeList& list, int32_t capacity) const;
    bool AllocateWork(int32_t capacity, int32_t edges);
    // The segments and their sources' fills, as the edges have them.
    void MakeSegments(const VqEdgeList& list);
    // Lists the segments of the first pass, all that are not level; true
    // when some are. The second lists all that are not upright, turned.
    bool ListFirstPass();
    void ListSecondPass();
    // Turns the listed segments downwards and orders them by their top.
    void PreparePass();
    bool WalkFewLines(const VqEdgeList& list, int32_t capacity);
    bool WalkCoveringLines(bool uprightOnly);
    bool Pass(bool first);
    bool PassHere(bool first);
    bool PassInChunks(bool first, int32_t threads);
    struct Chunk;
    struct ChunkRun;
    bool PlanChunk(ChunkRun& run, Chunk& chunk, bool first);
    bool FindChunk(Chunk& chunk, ScanLines& lines, bool first) const;
    void FindChunks(ChunkRun& run, bool first) const;
    // The end of the line of segments starting where listed[i] does, and
    // whether that line is walked.
    int32_t LineEnd(int32_t i, bool first, bool* walked) const;
    void SortListedByTop();
    template <typename Entry>
    void WalkScanLine(Entry* line, int32_t count);
    void WriteBackFills();
    // What the walk needs of a segment, whether it holds a copy or an entry.
    static uint32_t SideOf(const FEdge& s) { return uint32_t(s.source) << 1 | s.reversed; }
    static uint32_t SideOf(const WalkEntry& e) { return e.side; }
    const FEdge& SegmentOf(const FEdge& s) const { return s; }
    const FEdge& SegmentOf(const WalkEntry& e) const { return segs_[e.segment]; }
    // fill[reversed] is a segment's far fill, fill[!reversed] its near one.
    VqFillStyle* Near(uint32_t side) const { return fills_[side >> 1].fill[(side & 1) ^ 1]; }

    const VqFillSideWork tuning_;
    // The fills of the filled edges side by side, which the walk reads for
    // every segment it passes: the edges themselves lie spread over the
    // shape's memory. They go back to the edges at the end.
    struct Fills {
        VqFillStyle* fill[2];  // fill0, fill1
    };
    VqTArray<Fills> fills_;
    SidePairs pairs_;
    VqTArray<VqShapeEdge*> sources_;

    VqTArray<FEdge> segs_;
    VqTArray<int32_t> listed_;
    int32_t segCount_ = 0;
    int32_t sourceCount_ = 0;
    int32_t listedCount_ = 0;
    int64_t work_ = 0;
};

// The walk of one line. Where no segment ties in x with the next, a
// segment's fills are written back swapped or not without a branch: on a
// shape whose sides no walk can make agree, nearly every segment of every
// line is swapped one line and not the next, which no branch predicts.
template <typename Entry>
void FillSideFixer::WalkScanLine(Entry* line, int32_t count) {
    VqFillStyle* current = nullptr;
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t side = SideOf(line[k]);
        VqFillStyle** fill = fills_[side >> 1].fill;
        const uint32_t reversed = side & 1;
        VqFillStyle* const nearFill = fill[reversed ^ 1];
        VqFillStyle* const farFill = fill[reversed];
        const bool tie = k + 1 < count && line[k + 1].x == line[k].x;
        if (tie && nearFill != current) {
            int32_t found = -1;
            for (int32_t l = k + 1; l < count && line[l].x == line[k].x; ++l) {
                if (Cross(SegmentOf(line[k]), SegmentOf(line[l])) >= 0 && Near(SideOf(line[l])) == current) {
                    found = l;
                    break;
                }
            }
            if (found >= 0) {
                std::swap(line[k], line[found]);
                const uint32_t taken = SideOf(line[k]);
                current = fills_[taken >> 1].fill[taken & 1];
                continue;
            }
        }
        // Unmatched, the edge's fills are exchanged: the near fill becomes
        // the far one the walk goes on with. (Selected by a mask: written as
        // choices, the compiler branches on them.)
        const uintptr_t nearBits = reinterpret_cast<uintptr_t>(nearFill);
        const uintptr_t farBits = reinterpret_cast<uintptr_t>(farFill);
        const uintptr_t exchange = (nearBits ^ farBits) & -uintptr_t(nearFill != current);
        current = reinterpret_cast<VqFillStyle*>(farBits ^ exchange);
        fill[reversed] = current;
        fill[reversed ^ 1] = reinterpret_cast<VqFillStyle*>(nearBits ^ exchange);
    }
}

// Orders the listed segments by their top, those with one top in the
// order they are listed (by index: both passes list them so).
void FillSideFixer::SortListedByTop() {
    const FEdge* segs = segs_.Data();
    int32_t* listed = listed_.Data();
    VqTArray<uint64_t> keys, scratch;
    if (!keys.Allocate(listedCount_) || !scratch.Allocate(listedCount_)) {
        std::stable_sort(listed, listed + listedCount_, [segs](int32_t a, int32_t b) { return segs[a].y0 < segs[b].y0; });
        return;
    }
    for (int32_t i = 0; i < listedCount_; ++i) keys[i] = VqRadixKey(segs[listed[i]].y0, listed[i]);
    VqRadixSortByHigh(keys.Data(), scratch.Data(), listedCount_);
    for (int32_t i = 0; i < listedCount_; ++i) listed[i] = int32_t(uint32_t(keys[i]));
}

int32_t FillSideFixer::LineEnd(int32_t i, bool first, bool* walked) const {
    const FEdge* segs = segs_.Data();
    const int32_t y = segs[listed_[i]].y0;
    bool walk = first;
    int32_t j = i;
    for (; j < listedCount_ && segs[listed_[j]].y0 == y; ++j) {
        if (segs[listed_[j]].x0 == segs[listed_[j]].x1) walk = true;  // in the second pass: a horizontal edge of the shape
    }
    *walked = walk;
    return j;
}

void FillSideFixer::PreparePass() {
    for (int32_t i = 0; i < listedCount_; ++i) {
        FEdge& s = segs_[listed_[i]];
        if (s.y0 > s.y1) {
            std::swap(s.x0, s.x1);
            std::swap(s.y0, s.y1);
            s.reversed ^= 1;
        }
    }
    SortListedByTop();
}

// The lines are chosen as late as they can be: a line is walked when a
// segment not yet crossed by one ends before the next line, so that every
// segment crosses one walked line (the fewest that do so).
bool FillSideFixer::WalkCoveringLines(bool uprightOnly) {
    ScanLines lines;
    const FEdge* segs = segs_.Data();
    int32_t handed = 0;  // the listed segments the lines were given so far
    int64_t waitingEnd = INT64_MAX;  // the first end of those crossed by no walked line
    for (int32_t i = 0; i < listedCount_;) {
        const int32_t y = segs[listed_[i]].y0;
        int32_t j = i;
        for (; j < listedCount_ && segs[listed_[j]].y0 == y; ++j) {
            const FEdge& s = segs[listed_[j]];
            if (!uprightOnly || s.x0 == s.x1) waitingEnd = std::min<int64_t>(waitingEnd, s.y1);
        }
        const int64_t next = j < listedCount_ ? segs[listed_[j]].y0 : INT64_MAX;
        if (waitingEnd != INT64_MAX && waitingEnd <= next) {
            if (!lines.Advance(segs, listed_.Data(), handed, j, y, true)) return false;
            work_ += lines.Count();
            if (work_ >= tuning_.workBudget) return false;
            WalkScanLine(lines.Line(), lines.Count());
            handed = j;
            waitingEnd = INT64_MAX;
        }
        i = j;
    }
    return true;
}

// On a shape whose pieces do not cross, a walked line gives each segment
// it crosses the fills the regions on its two sides have, whenever the
// segments' fills allow that at all; one walked line a segment is enough.
// (The second pass's lines give level edges theirs.) The check then says
// whether they did.
bool FillSideFixer::WalkFewLines(const VqEdgeList& list, int32_t capacity) {
    const bool level = ListFirstPass();
    PreparePass();
    if (!WalkCoveringLines(false)) return false;
    if (level) {
        ListSecondPass();
        PreparePass();
        if (!WalkCoveringLines(true)) return false;
    }
    return FoundSidesAgree(list, capacity);
}

bool FillSideFixer::Pass(bool first) {
    PreparePass();
    const int32_t threads = tuning_.threads >= 0 ? tuning_.threads : int32_t(std::thread::hardware_concurrency()) - 1;
    if (threads > 0 && listedCount_ >= tuning_.minSegments) return PassInChunks(first, std::min(threads, kMaxThreads));
    return PassHere(first);
}

bool FillSideFixer::PassHere(bool first) {
    ScanLines lines;
    for (int32_t i = 0; i < listedCount_ && work_ < tuning_.workBudget;) {
        bool walked = false;
        const int32_t j = LineEnd(i, first, &walked);
        if (!lines.Advance(segs_.Data(), listed_.Data(), i, j, segs_[listed_[i]].y0, walked)) return false;
        work_ += lines.Count();
        i = j;
        if (walked) WalkScanLine(lines.Line(), lines.Count());
    }
    return true;
}

// A run of whole lines of a pass, placed by a worker ahead of the walk:
// the lines it walks, one after another, each with the segment visits of
// the run's lines before it (the work budget counts them all).
struct FillSideFixer::Chunk {
    enum State { kFree, kPlanned, kTaken, kDone };
    struct Walked {
        int32_t offset, count;
        int64_t workBefore;
    };
    State state = kFree;
    int32_t begin = 0, end = 0;  // its lines' segments in the listed order
    VqTArray<FEdge> start;       // crossing its first line, before that line's own
    int64_t estimate = 0;        // visits at most, for the memory the run may hold
    VqTArray<WalkEntry> entries;
    VqTArray<Walked> walked;
    int64_t work = 0;
    bool ok = true;
};

// The runs of one pass: planned by the walking thread into slots, taken in
// order by the workers, walked in order as they are done.
struct FillSideFixer::ChunkRun {
    std::mutex lock;
    // Workers wait for runs to be planned, the walk for its next run: each
    // is woken only when the other has something for it, since waking all
    // on every run had the walking thread spend more time in the kernel
    // than walking.
    std::condition_variable ready, done;
    int32_t idleWorkers = 0;
    bool walkWaiting = false;
    Chunk* slots = nullptr;
    int32_t slotCount = 0;
    int64_t planned = 0, taken = 0, walked = 0;  // chunks
    int64_t waiting = 0;  // the estimates of those planned and not yet walked
    bool stop = false;
    // The planner's segments crossing the line it reached: what ended is
    // dropped only where a run starts.
    VqTArray<FEdge> pending;
    int32_t next = 0;
};

// The next run, from the line the planner reached to where its visits
// reach the chunk size (one line at least).
bool FillSideFixer::PlanChunk(ChunkRun& run, Chunk& chunk, bool first) {
    const FEdge* segs = segs_.Data();
    const int64_t y = segs[listed_[run.next]].y0;
    int32_t kept = 0;
    for (const FEdge& s : run.pending) {
        if (s.y1 > y) run.pending[kept++] = s;
    }
    if (!run.pending.SetCount(kept) || !chunk.start.SetCount(kept)) return false;
    std::copy(run.pending.begin(), run.pending.end(), chunk.start.Data());
    chunk.begin = run.next;
    chunk.estimate = 0;
    while (run.next < listedCount_ && (run.next == chunk.begin || chunk.estimate < tuning_.chunkWork)) {
        bool walked = false;
        const int32_t j = LineEnd(run.next, first, &walked);
        const int32_t count = run.pending.Count();
        if (!run.pending.SetCount(count + (j - run.next))) return false;
        for (int32_t k = run.next; k < j; ++k) run.pending[count + (k - run.next)] = segs[listed_[k]];
        chunk.estimate += run.pending.Count();
        run.next = j;
    }
    chunk.end = run.next;
    return true;
}

bool FillSideFixer::FindChunk(Chunk& chunk, ScanLines& lines, bool first) const {
    chunk.work = 0;
    chunk.entries.SetCount(0);
    chunk.walked.SetCount(0);
    if (!lines.Reset(chunk.start.Data(), chunk.start.Count())) return false;
    for (int32_t i = chunk.begin; i < chunk.end;) {
        bool walked = false;
        const int32_t j = LineEnd(i, first, &walked);
        if (!lines.Advance(segs_.Data(), listed_.Data(), i, j, segs_[listed_[i]].y0, walked)) return false;
        if (walked) {
            const int32_t offset = chunk.entries.Count();
            if (lines.Count() > INT32_MAX - offset || !chunk.entries.SetCount(offset + lines.Count()) ||
                !chunk.walked.Add(Chunk::Walked{offset, lines.Count(), chunk.work}))
                return false;
            WalkEntry* out = chunk.entries.Data() + offset;
            for (const FEdge& e : std::span(lines.Line(), size_t(lines.Count())))
                *out++ = WalkEntry{e.x, SideOf(e), e.index};
        }
        chunk.work += lines.Count();
        i = j;
    }
    return true;
}

void FillSideFixer::FindChunks(ChunkRun& run, bool first) const {
    ScanLines lines;
    for (;;) {
        Chunk* chunk = nullptr;
        {
            std::unique_lock<std::mutex> guard(run.lock);
            ++run.idleWorkers;
            run.ready.wait(guard, [&run] { return run.stop || run.taken < run.planned; });
            --run.idleWorkers;
            if (run.stop) return;
            chunk = &run.slots[run.taken++ % run.slotCount];
            chunk->state = Chunk::kTaken;
        }
        const bool ok = FindChunk(*chunk, lines, first);
        std::lock_guard<std::mutex> guard(run.lock);
        chunk->ok = ok;
        chunk->state = Chunk::kDone;
        if (run.walkWaiting) run.done.notify_one();
    }
}

// A pass of a large shape: where each line crosses its segments, and their
// order, is found for runs of lines on worker threads while this thread
// walks the lines already found, in order, as the pass walks them alone.
// What the runs wait in is bounded: a few runs a worker, of about the
// chunk size each, and no more together than kWaitingWork visits.
bool FillSideFixer::PassInChunks(bool first, int32_t threads) {
    ChunkRun run;
    run.slotCount = threads + kSlotsBeyondThreads;
    std::unique_ptr<Chunk[]> slots(new (std::nothrow) Chunk[size_t(run.slotCount)]);
    if (!slots) return PassHere(first);
    run.slots = slots.get();
    // Plans runs into free slots as far as the bounds allow; under the lock
    // once the workers run.
    auto planMore = [this, &run, first] {
        while (run.next < listedCount_ && run.planned < run.walked + run.slotCount &&
               (run.planned == run.walked || run.waiting < kWaitingWork)) {
            Chunk& chunk = run.slots[run.planned % run.slotCount];
            if (!PlanChunk(run, chunk, first)) return false;
            chunk.state = Chunk::kPlanned;
            run.waiting += chunk.estimate;
            ++run.planned;
        }
        return true;
    };
    if (!planMore()) return false;
    std::thread pool[kMaxThreads];
    int32_t started = 0;
    for (; started < threads; ++started) {
        try {
            pool[started] = std::thread(&FillSideFixer::FindChunks, this, std::ref(run), first);
        } catch (...) {  // the library reports a failed creation by throwing
            break;
        }
    }
    if (started == 0) return PassHere(first);
    bool ok = true, stopped = false;
    int64_t work = work_;
    while (ok && !stopped && run.walked < run.planned) {
        Chunk& chunk = run.slots[run.walked % run.slotCount];
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.walkWaiting = true;
            run.done.wait(guard, [&chunk] { return chunk.state == Chunk::kDone; });
            run.walkWaiting = false;
        }
        ok = chunk.ok;
        for (int32_t k = 0; ok && k < chunk.walked.Count(); ++k) {
            const Chunk::Walked& line = chunk.walked[k];
            if (work + line.workBefore >= tuning_.workBudget) {
                stopped = true;
                break;
            }
            WalkScanLine(chunk.entries.Data() + line.offset, line.count);
        }
        work += chunk.work;
        std::lock_guard<std::mutex> guard(run.lock);
        chunk.state = Chunk::kFree;
        run.waiting -= chunk.estimate;
        ++run.walked;
        const int64_t before = run.planned;
        if (ok && !stopped) ok = planMore();
        for (int64_t k = before; k < run.planned && k - before < run.idleWorkers; ++k) run.ready.notify_one();
    }
    {
        std::lock_guard<std::mutex> guard(run.lock);
        run.stop = true;
        run.ready.notify_all();
    }
    for (int32_t i = 0; i < started; ++i) pool[i].join();
    // Past the budget the second pass, as a pass walked here, does nothing.
    work_ = stopped || work >= tuning_.workBudget ? tuning_.workBudget : work;
    return ok;
}

bool FillSideFixer::MakePieces(const VqEdgeList& list, int32_t capacity, const Fills* fills,
                               VqTArray<VqSidePiece>& pieces, bool* level) {
    if (!pieces.Allocate(capacity)) return false;
    int32_t count = 0, source = 0;
    bool horizontal = false;
    for (const VqShapeEdge* e = list.head; e; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        const VqFillStyle* fill0 = fills ? fills[source].fill[0] : e->fill0;
        const VqFillStyle* fill1 = fills ? fills[source].fill[1] : e->fill1;
        ForEachPiece(*e, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            pieces[count++] = VqSidePiece{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), fill1, fill0};
            horizontal = horizontal || y0 == y1;
        });
        ++source;
    }
    pieces.SetCount(count);  // fewer: zero-length pieces are left out
    *level = horizontal;
    return true;
}

// A quarter turn keeps left and right where they are; ~y is -y - 1, which
// turns and shifts by a twip without leaving the 32-bit range.
void TurnQuarter(VqTArray<VqSidePiece>& pieces) {
    for (VqSidePiece& p : pieces) p = VqSidePiece{~p.y0, p.x0, ~p.y1, p.x1, p.left, p.right};
}

VqSides FillSideFixer::CheckSides(const VqEdgeList& list, int32_t capacity, SidePairs* pairs) {
    VqTArray<VqSidePiece> pieces;
    bool level = false;
    if (!MakePieces(list, capacity, nullptr, pieces, &level)) return VqSides::kTangled;
    const VqSides across = VqCheckSides(pieces.Data(), pieces.Count(), pairs ? &pairs->across : nullptr);
    if (across == VqSides::kTangled || !level) return across;
    TurnQuarter(pieces);
    const VqSides down = VqCheckSides(pieces.Data(), pieces.Count(), pairs ? &pairs->down : nullptr);
    return down == VqSides::kAgree ? across : down;
}

bool FillSideFixer::FoundSidesAgree(const VqEdgeList& list, int32_t capacity) const {
    VqTArray<VqSidePiece> pieces;
    bool level = false;
    if (!MakePieces(list, capacity, fills_.Data(), pieces, &level)) return false;
    VqTurnDownwards(pieces.Data(), pieces.Count());
    if (!VqPairsAgree(pieces.Data(), pairs_.across.Data(), pairs_.across.Count())) return false;
    if (!level) return true;
    TurnQuarter(pieces);
    VqTurnDownwards(pieces.Data(), pieces.Count());
    return VqPairsAgree(pieces.Data(), pairs_.down.Data(), pairs_.down.Count());
}

bool FillSideFixer::AllocateWork(int32_t capacity, int32_t edges) {
    return segs_.Allocate(capacity) && listed_.Allocate(capacity) && fills_.Allocate(edges) &&
           sources_.Allocate(edges);
}

void FillSideFixer::MakeSegments(const VqEdgeList& list) {
    int32_t source = 0;
    segCount_ = 0;
    for (VqShapeEdge* e = list.head; e; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        sources_[source] = e;
        fills_[source] = Fills{{e->fill0, e->fill1}};
        ForEachPiece(*e, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            segs_[segCount_] = FEdge{source, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), 0, segCount_, 0};
            ++segCount_;
        });
        ++source;
    }
    sourceCount_ = source;
}

bool FillSideFixer::ListFirstPass() {
    bool level = false;
    listedCount_ = 0;
    for (int32_t i = 0; i < segCount_; ++i) {
        if (segs_[i].y0 == segs_[i].y1) {
            level = true;
        } else {
            listed_[listedCount_++] = i;
        }
    }
    return level;
}

// Level edges are crossed by no scan line: they are checked along upright
// ones, every other segment that is not upright turned a quarter.
void FillSideFixer::ListSecondPass() {
    listedCount_ = 0;
    for (int32_t i = 0; i < segCount_; ++i) {
        FEdge& s = segs_[i];
        if (s.x0 == s.x1) continue;
        s = FEdge{s.source, ~s.y0, s.x0, ~s.y1, s.x1, 0, s.index, s.reversed};  // ~y is -y - 1: turned, shifted a twip
        listed_[listedCount_++] = i;
    }
}

void FillSideFixer::WriteBackFills() {
    for (int32_t i = 0; i < sourceCount_; ++i) {
        sources_[i]->fill0 = fills_[i].fill[0];
        sources_[i]->fill1 = fills_[i].fill[1];
    }
}

bool FillSideFixer::Run(VqEdgeList& list, bool checkOnly) {
    int64_t capacity = 0, edges = 0;
    for (VqShapeEdge* e = list.head; e; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        capacity += e->straight ? 1 : kSegmentsPerCurve;
        ++edges;
    }
    if (capacity == 0) return true;  // nothing filled agrees with itself
    if (capacity > INT32_MAX / int64_t(sizeof(FEdge))) return false;
    const VqSides sides = CheckSides(list, int32_t(capacity), checkOnly ? nullptr : &pairs_);
    if (checkOnly || sides == VqSides::kAgree) return sides == VqSides::kAgree;
    if (!AllocateWork(int32_t(capacity), int32_t(edges))) return false;
    MakeSegments(list);
    if (sides == VqSides::kDisagree && tuning_.fewLines) {
        if (WalkFewLines(list, int32_t(capacity))) {
            WriteBackFills();
            return true;
        }
        // Every line then, from the edges as they were.
        MakeSegments(list);
        work_ = 0;
    }
    pairs_.across.Shrink(0);
    pairs_.down.Shrink(0);
    const bool level = ListFirstPass();
    const bool first = Pass(true);
    if (!first || !level) {
        WriteBackFills();
        return first;
    }
    ListSecondPass();
    const bool second = Pass(false);
    WriteBackFills();
    return second;
}

}  // namespace

bool VqFixFillSides(VqEdgeList& list) { return VqFixFillSides(list, VqFillSideWork{}); }

bool VqFixFillSides(VqEdgeList& list, const VqFillSideWork& work) {
    FillSideFixer fixer(work);
    return fixer.Run(list, false);
}

bool VqFillSidesAgree(VqEdgeList& list) {
    FillSideFixer fixer(VqFillSideWork{});
    return fixer.Run(list, true);
}
