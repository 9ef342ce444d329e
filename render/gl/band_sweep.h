// Sweeps one large edge group in bands of rows on worker threads, each band
// with a tessellator of its own, and hands the trapezoids to the emitter
// band by band from the top, each band as soon as it is swept. The sweep of
// a group is sequential by nature; bands of it are not: a piece that spans
// several bands is cut at their edges, so the bands meet exactly and every
// trapezoid lies in one of them.
#pragma once
#include <cstdint>
#include <memory>

#include "render/gl/tessellator.h"

class VqBandSweep {
public:
    // Groups of fewer edges are swept by the caller's tessellator alone: a
    // band costs a walk of the whole group, and threads a start.
    static constexpr int32_t kMinEdges = 16384;
    // Bands are at least this many rows tall.
    static constexpr int32_t kMinBandRows = 8;

    explicit VqBandSweep(const VqTessellatorLimits& limits = VqTessellatorLimits());
    ~VqBandSweep();
    VqBandSweep(const VqBandSweep&) = delete;
    VqBandSweep& operator=(const VqBandSweep&) = delete;

    // As VqTessellator::FillGroup, with the clip and the sample rows of
    // `settings`. False when the group is not worth banding (too few edges
    // or rows, or one thread): `banded` then says so and nothing was
    // emitted. Otherwise false means what it means there.
    bool FillGroup(const VqTessellator& settings, const VqMatrix& matrix, const VqCxform* cxform,
                   const VqShapeEdge* first, const VqShapeEdge** nextGroup, VqTrapezoidEmitter& emitter,
                   bool* banded);

    // The sums over the bands of the last banded group.
    int32_t lastScreenEdges = 0;
    int32_t lastTrapezoids = 0;
    int32_t lastCrossings = 0;
    int32_t lastBands = 0;
    int32_t lastSweptHere = 0;  // bands too large to wait, swept by the caller

    // Worker threads at most (the caller's thread hands out the bands'
    // trapezoids); 0 asks the machine.
    int32_t threads = 0;
    // The fewest edges a group is banded at (the fuzz target bands all).
    int32_t minEdges = kMinEdges;
    // What the trapezoids of the bands waiting for their turn may take
    // together. A band that would take more than its share (a hostile
    // tangle can make millions) is swept again by the caller's thread
    // straight into the emitter when its turn comes.
    size_t waitingBytes = size_t(128) << 20;

    struct Run;

private:
    bool Sweep(Run& run, VqTrapezoidEmitter& emitter);
    bool SweepHere(Run& run, int32_t band, VqTrapezoidEmitter& emitter);

    VqTessellatorLimits limits_;
    std::unique_ptr<std::unique_ptr<VqTessellator>[]> workers_;  // one tessellator a worker
    int32_t workerCount_ = 0;
    std::unique_ptr<VqTessellator> own_;  // for the bands swept here
};
