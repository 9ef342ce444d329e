#include "render/gl/band_sweep.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "core/memory.h"
#include "swf/shape.h"

namespace {

constexpr int32_t kMaxThreads = 32;
// Bands a worker gets on average: more even out bands of unequal work, but
// each costs a walk of the whole group and cuts the regions it crosses.
constexpr int32_t kBandsPerThread = 3;
// Bands swept ahead of the one being emitted, beyond one a worker: their
// trapezoids wait in memory.
constexpr int32_t kSlotsBeyondThreads = 4;
constexpr int32_t kMaxSlots = kMaxThreads + kSlotsBeyondThreads;

// A band's trapezoids, kept until the caller's thread emits them. The
// group's matrix and colour transform are the same for all of them.
class TrapezoidBuffer final : public VqTrapezoidEmitter {
public:
    ~TrapezoidBuffer() override { VqFree(items_); }
    bool EmitTrapezoid(const VqMatrix&, const VqCxform*, const VqTrapezoid& t) override {
        if (count_ == capacity_ && !Grow()) return false;
        items_[count_++] = t;
        return true;
    }
    void Clear() {
        count_ = 0;
        full = false;
    }
    int32_t limit = 0;  // trapezoids at most
    bool full = false;  // the last emission found it at its limit
    const VqTrapezoid* begin() const { return items_; }
    const VqTrapezoid* end() const { return items_ + count_; }

private:
    bool Grow() {
        if (capacity_ >= limit) {
            full = true;
            return false;
        }
        const int64_t grown = std::min<int64_t>(limit, std::max<int64_t>(1024, int64_t(capacity_) * 2));
        void* p = VqRealloc(items_, size_t(grown) * sizeof(VqTrapezoid));
        if (!p) return false;
        items_ = static_cast<VqTrapezoid*>(p);
        capacity_ = int32_t(grown);
        return true;
    }
    VqTrapezoid* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// The rows a group's filled edges reach on the screen, control points
// included (a quadratic stays within the hull of its three points), and
// how many edges the group has.
struct GroupExtent {
    float top = INFINITY, bottom = -INFINITY;
    int32_t edges = 0;
};

GroupExtent MeasureGroup(const VqMatrix& m, const VqShapeEdge* first, const VqShapeEdge* end) {
    GroupExtent g;
    auto reach = [&m, &g](int32_t x, int32_t y) {
        const float sy = float(x) * m.rotateSkew0 + float(y) * m.scaleY + m.translateY;
        g.top = std::fmin(g.top, sy);  // fmin and fmax pass over NaN
        g.bottom = std::fmax(g.bottom, sy);
    };
    for (const VqShapeEdge* e = first; e && e != end; e = e->next) {
        ++g.edges;
        if (!e->fill0 && !e->fill1) continue;
        reach(e->x0, e->y0);
        reach(e->x1, e->y1);
        if (!e->straight) reach(e->cx, e->cy);
    }
    return g;
}

}  // namespace

// One banded group: what the workers read, the bands' boundaries and the
// slots the swept bands wait in.
struct VqBandSweep::Run {
    const VqTessellator& settings;
    const VqMatrix& matrix;
    const VqCxform* cxform;
    const VqShapeEdge* first;
    int32_t bands = 0;
    float rowTop = 0;   // the whole rows the bands divide
    int32_t rows = 0;

    struct Slot {
        TrapezoidBuffer trapezoids;
        int32_t band = -1;  // the band swept into it, -1 while it is free
        bool ok = false;
        bool overflowed = false;  // more trapezoids than the slot may hold
        int32_t screenEdges = 0, crossings = 0;
    };
    Slot slots[kMaxSlots];
    int32_t slotCount = 0;

    std::mutex lock;
    std::condition_variable changed;
    int32_t nextBand = 0;  // the first band no worker has taken
    int32_t emitted = 0;   // bands handed to the emitter
    bool stop = false;

    Run(const VqTessellator& s, const VqMatrix& m, const VqCxform* c, const VqShapeEdge* f)
        : settings(s), matrix(m), cxform(c), first(f) {}

    // The first and last bands keep the clip's own edges; the others meet
    // on whole rows, so that sample rows are never split.
    float BandTop(int32_t band) const {
        if (band == 0) return settings.clip.yMin;
        if (band == bands) return settings.clip.yMax;
        return rowTop + float(int64_t(rows) * band / bands);
    }
};

namespace {

// The caller's clip and sample rows, with the pieces cut to the band's rows.
void TakeSettings(const VqBandSweep::Run& run, int32_t band, VqTessellator& tess) {
    const VqTessellator& s = run.settings;
    tess.clip = s.clip;
    tess.clip.yMin = run.BandTop(band);
    tess.clip.yMax = run.BandTop(band + 1);
    tess.cutToClipRows = true;
    tess.calibrated = s.calibrated;
    tess.bandLow = s.bandLow;
    tess.bandHigh = s.bandHigh;
    tess.rowScale = s.rowScale;
    tess.sampleColumnCount = s.sampleColumnCount;
    std::copy(s.sampleColumns, s.sampleColumns + s.sampleColumnCount, tess.sampleColumns);
    tess.snapMargin = s.snapMargin;
}

void SweepBands(VqBandSweep::Run& run, VqTessellator& tess) {
    for (;;) {
        int32_t band;
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.changed.wait(guard, [&run] {
                return run.stop || run.nextBand >= run.bands || run.nextBand < run.emitted + run.slotCount;
            });
            if (run.stop || run.nextBand >= run.bands) return;
            band = run.nextBand++;
        }
        // The slot's earlier band has been emitted: it is this worker's.
        VqBandSweep::Run::Slot& slot = run.slots[band % run.slotCount];
        slot.trapezoids.Clear();
        TakeSettings(run, band, tess);
        const VqShapeEdge* next = nullptr;
        const bool ok = tess.FillGroup(run.matrix, run.cxform, run.first, &next, slot.trapezoids);
        std::lock_guard<std::mutex> guard(run.lock);
        slot.band = band;
        slot.ok = ok;
        slot.overflowed = !ok && slot.trapezoids.full;
        slot.screenEdges = tess.lastScreenEdges;
        slot.crossings = tess.lastCrossings;
        run.changed.notify_all();
    }
}

}  // namespace

VqBandSweep::VqBandSweep(const VqTessellatorLimits& limits) : limits_(limits) {}

VqBandSweep::~VqBandSweep() = default;

bool VqBandSweep::FillGroup(const VqTessellator& settings, const VqMatrix& matrix, const VqCxform* cxform,
                            const VqShapeEdge* first, const VqShapeEdge** nextGroup, VqTrapezoidEmitter& emitter,
                            bool* banded) {
    *banded = false;
    *nextGroup = VqNextEdgeGroup(first);
    int32_t wanted = threads > 0 ? threads : int32_t(std::thread::hardware_concurrency()) - 1;
    wanted = std::min(wanted, kMaxThreads);
    if (wanted < 1) return false;
    const GroupExtent extent = MeasureGroup(matrix, first, *nextGroup);
    if (extent.edges < minEdges) return false;
    const VqClipRect& clip = settings.clip;
    const float top = std::floor(std::fmax(extent.top, clip.yMin));
    const float bottom = std::ceil(std::fmin(extent.bottom, clip.yMax));
    if (!(bottom - top >= float(2 * kMinBandRows))) return false;  // also for NaN
    const int32_t rows = int32_t(std::fmin(bottom - top, 1 << 24));
    const int32_t bands = std::min(rows / kMinBandRows, wanted * kBandsPerThread);
    const int32_t workerCount = std::min(wanted, bands);

    if (workerCount_ < workerCount) {
        std::unique_ptr<std::unique_ptr<VqTessellator>[]> grown(
            new (std::nothrow) std::unique_ptr<VqTessellator>[size_t(workerCount)]);
        if (!grown) return false;
        for (int32_t i = 0; i < workerCount_; ++i) grown[i] = std::move(workers_[i]);
        workers_ = std::move(grown);
        workerCount_ = workerCount;
    }
    for (int32_t i = 0; i < workerCount; ++i) {
        if (!workers_[i]) workers_[i].reset(new (std::nothrow) VqTessellator(limits_));
        if (!workers_[i]) return false;
    }
    std::unique_ptr<Run> run(new (std::nothrow) Run(settings, matrix, cxform, first));
    if (!run) return false;
    run->bands = bands;
    run->rowTop = top;
    run->rows = rows;
    run->slotCount = std::min(bands, workerCount + kSlotsBeyondThreads);
    const size_t perSlot = std::min<size_t>(waitingBytes / size_t(run->slotCount) / sizeof(VqTrapezoid), INT32_MAX);
    for (int32_t i = 0; i < run->slotCount; ++i) run->slots[i].trapezoids.limit = int32_t(perSlot);

    std::thread pool[kMaxThreads];
    int32_t started = 0;
    for (; started < workerCount; ++started) {
        try {
            pool[started] = std::thread(SweepBands, std::ref(*run), std::ref(*workers_[started]));
        } catch (...) {  // the library reports a failed creation by throwing
            break;
        }
    }
    if (started == 0) return false;
    *banded = true;
    const bool ok = Sweep(*run, emitter);
    for (int32_t i = 0; i < started; ++i) pool[i].join();
    return ok;
}

// Hands the bands' trapezoids to the emitter in band order as they come;
// stops the workers at the first band that failed or when the emitter does.
bool VqBandSweep::Sweep(Run& run, VqTrapezoidEmitter& emitter) {
    lastScreenEdges = lastTrapezoids = lastCrossings = lastSweptHere = 0;
    lastBands = run.bands;
    bool ok = true;
    for (int32_t band = 0; band < run.bands && ok; ++band) {
        Run::Slot& slot = run.slots[band % run.slotCount];
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.changed.wait(guard, [&slot, band] { return slot.band == band; });
        }
        if (slot.overflowed) {
            ok = SweepHere(run, band, emitter);
        } else {
            ok = slot.ok;
            for (const VqTrapezoid& t : slot.trapezoids) {
                if (!ok) break;
                ok = emitter.EmitTrapezoid(run.matrix, run.cxform, t);
                ++lastTrapezoids;
            }
            lastScreenEdges += slot.screenEdges;
            lastCrossings += slot.crossings;
        }
        std::lock_guard<std::mutex> guard(run.lock);
        slot.band = -1;
        run.emitted = band + 1;
        run.stop = !ok;
        run.changed.notify_all();
    }
    return ok;
}

// A band too large to wait in memory, swept on this thread straight into
// the emitter.
bool VqBandSweep::SweepHere(Run& run, int32_t band, VqTrapezoidEmitter& emitter) {
    if (!own_) own_.reset(new (std::nothrow) VqTessellator(limits_));
    if (!own_) return false;
    TakeSettings(run, band, *own_);
    const VqShapeEdge* next = nullptr;
    const bool ok = own_->FillGroup(run.matrix, run.cxform, run.first, &next, emitter);
    lastScreenEdges += own_->lastScreenEdges;
    lastTrapezoids += own_->lastTrapezoids;
    lastCrossings += own_->lastCrossings;
    ++lastSweptHere;
    return ok;
}
