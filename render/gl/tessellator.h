// The scan-line tessellator: one edge group of a shape, transformed into
// window pixels, cut into pieces monotone in y and x, sorted and swept top
// to bottom into trapezoids whose fills come from the edges' own fill sides.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/gl/trapezoid.h"
#include "swf/types.h"

struct VqFillStyle;
struct VqShapeEdge;

// One prepared piece in window pixels, oriented downwards from (x0, y0).
struct VqScreenEdge {
    uint8_t straight;
    float x0, y0;
    float x1, y1;
    float cx, cy;               // the end point for a straight piece
    const VqFillStyle* fill0;   // on the piece's right as seen on the screen
    const VqFillStyle* fill1;   // on its left
    VqScreenEdge* next;
};

// What the pieces of a group are sorted by, with the piece.
struct VqSortKey {
    float y0, x0;
    VqScreenEdge* edge;
};

struct VqClipRect {
    float xMin = 0, yMin = 0, xMax = 10, yMax = 10;
};

// Sizes and a memory ceiling; the defaults are what the drawing backend
// uses, tests shrink them to reach the failure paths.
struct VqTessellatorLimits {
    int32_t firstChunk = 2000;     // records in pool chunk 0
    int32_t chunks = 64;           // pool chunks at most
    int32_t firstActive = 500;     // active array slots to start with
    size_t memoryBudget = SIZE_MAX;  // bytes all buffers may hold together
};

class VqTessellator {
public:
    static constexpr int32_t kMaxChunks = 64;

    explicit VqTessellator(const VqTessellatorLimits& limits = VqTessellatorLimits());
    ~VqTessellator();
    VqTessellator(const VqTessellator&) = delete;
    VqTessellator& operator=(const VqTessellator&) = delete;

    // Reserves pool chunk 0 and the active array; false when memory is short.
    bool Init();

    // Transforms, cuts, clips vertically and sorts the filled edges of the
    // group starting at first. nextGroup receives the first edge of the next
    // group (or null). False when the pool runs out.
    bool PrepareScreenEdges(const VqMatrix& matrix, const VqShapeEdge* first,
                            const VqShapeEdge** nextGroup, VqScreenEdge** head, int32_t* count);
    // Prepares the group and sweeps it into the emitter. False when memory
    // runs out or the emitter fails; the rest of the group is then dropped.
    bool FillGroup(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                   const VqShapeEdge** nextGroup, VqTrapezoidEmitter& emitter);

    // Sub-pixel skipping: trapezoids that cover no sample row are dropped
    // when the backend measured where its rows are sampled (offset h from
    // the top of a row); when `column` gives where pixels are sampled
    // across (from their left), so are those that pass between a row's
    // samples.
    void SetSampleOffset(float h, const float* column = nullptr);
    // The same for rows `pitch` pixels apart starting `offset` from the top
    // of each pixel (a multisample buffer's sample rows). When `columns`
    // gives where each row's sample lies across a pixel, row by row from
    // the top, trapezoids that reach a row but pass between its samples
    // are dropped too.
    void SetSampleRows(float offset, float pitch, const float* columns = nullptr);
    void ClearSampleOffset() { calibrated = false; }

    VqClipRect clip;
    // Pieces are cut to the clip's rows, for a group swept in bands.
    bool cutToClipRows = false;
    // Groups of this many pieces or more are ordered by a radix sort (past
    // some thousands it takes the lead), the others by a merge sort; both
    // give one order (tests compare them).
    int32_t radixSortFrom = 4096;
    bool calibrated = false;
    float bandLow = 0, bandHigh = 0;
    float rowScale = 1;  // sample rows per pixel
    static constexpr int32_t kMaxSampleColumns = 16;
    int32_t sampleColumnCount = 0;  // 0: only rows are known
    float sampleColumns[kMaxSampleColumns] = {};
    // How far from a trapezoid's hull a sample must lie for the GL surely
    // to leave it out: twice the farthest a corner moves when snapped to
    // the GL's sub-pixel grid. The backend sets it from its GL.
    float snapMargin = 1.0f / 64;

    // Counters of the last group, for tests and benchmarks: filled regions
    // cut short where pieces start inside them, and crossings swept.
    int32_t lastScreenEdges = 0;
    int32_t lastTrapezoids = 0;
    int32_t lastRegionCuts = 0;
    int32_t lastCrossings = 0;

    // A queued crossing of the piece in `slot` with its right neighbour.
    struct Crossing {
        float y;
        int32_t slot;
        VqScreenEdge* left;
        VqScreenEdge* right;
    };

private:
    // One slot of the active array. The active pieces form a height-
    // balanced tree over the slots, in order left to right, and a list
    // through them; each slot knows the lowest bottom in its subtree, so the
    // next piece to end, where a new piece goes and taking one out all cost
    // a logarithm of the number of active pieces, whatever the geometry.
    struct ActiveSlot {
        VqScreenEdge* edge;  // null while the slot is free
        float bottom;   // the piece's y1
        float regionTop;  // where the region right of the piece opened
        float lowest;   // the smallest bottom in this subtree
        int32_t height; // of this subtree, 1 for a leaf
        int32_t parent, left, right;
        int32_t prev, next;  // the neighbours on the screen
        // Copied from the piece, so that the sweep's tests of neighbours
        // read the slots alone: its span of x, and whether it has a fill on
        // its right (fill0) and on its left (fill1).
        float xLow, xHigh;
        bool fillsRight, fillsLeft;
    };

public:
    // What one active slot takes of the memory budget.
    static constexpr size_t kActiveSlotBytes = sizeof(ActiveSlot);

private:
    struct Chunk {
        VqScreenEdge* records = nullptr;
        int32_t used = 0;
        int32_t capacity = 0;
    };
    struct Piece;

    void* Allocate(size_t bytes);
    void* Reallocate(void* block, size_t oldBytes, size_t newBytes);
    void Release(void* block, size_t bytes);

    void ResetPool();
    bool ReserveSortKeys(int32_t n);
    VqScreenEdge* NewEdge();
    bool AddPiece(const Piece& piece, VqScreenEdge**& tail);
    bool AddCurve(const Piece& piece, VqScreenEdge**& tail);
    bool SplitAtXExtrema(VqScreenEdge** head, VqScreenEdge**& tail, int32_t n);
    void CutToClipRows(VqScreenEdge** head);

    struct SweepOutput {
        const VqMatrix& matrix;
        const VqCxform* cxform;
        VqTrapezoidEmitter& emitter;
    };
    bool Sweep(const SweepOutput& out, VqScreenEdge* head, int32_t count);
    bool InsertStarting(VqScreenEdge*& pending, const SweepOutput& out);
    bool EndPieces(int32_t slot, float y, const SweepOutput& out);
    bool CrossNext(const SweepOutput& out);
    bool RegionFilled(int32_t slot) const;
    void Occupy(int32_t slot, VqScreenEdge* edge);
    bool CloseRegion(int32_t slot, float y, const SweepOutput& out);
    bool EmitRegion(int32_t slot, float y, const SweepOutput& out);
    void ScheduleCrossing(int32_t slot);
    void DropStaleCrossings();
    bool RowsVisible(float top, float bottom) const;
    bool ColumnsVisible(const VqTrapezoidSide& left, const VqTrapezoidSide& right) const;
    bool SamplesCovered(float top, float bottom, const VqTrapezoidSide& left, const VqTrapezoidSide& right) const;

    // The active pieces; slots are named by index (-1 for none) so that
    // growing the array moves nothing that refers to them.
    void ClearActive();
    bool InsertActive(int32_t before, VqScreenEdge* edge, int32_t* slot);
    void RemoveActive(int32_t slot);
    int32_t FirstRightOf(int32_t after, float y, float x) const;
    int32_t FirstRightIn(int32_t subtree, float y, float x) const;
    int32_t FirstEnding() const;
    int32_t FirstEndingFrom(int32_t slot, float y) const;
    int32_t LowestIn(int32_t subtree) const;
    float Lowest(int32_t slot) const;
    int32_t Height(int32_t slot) const;
    bool Refresh(int32_t slot);
    void Replace(int32_t slot, int32_t by);
    void Rotate(int32_t slot);
    void Retrace(int32_t slot, int32_t through);
    VqTessellatorLimits limits_;
    size_t allocated_ = 0;
    Chunk chunks_[kMaxChunks];
    int32_t chunkIndex_ = 0;
    ActiveSlot* active_ = nullptr;
    int32_t activeCapacity_ = 0;
    int32_t activeUsed_ = 0;    // slots handed out in this group, free or not
    int32_t freeSlot_ = -1;     // the removed slots, linked through next
    int32_t root_ = -1;
    int32_t rightmost_ = -1;
    int32_t pieceCount_ = 0;         // in the list PrepareScreenEdges builds
    VqSortKey* sortKeys_ = nullptr;  // reused from group to group
    int32_t sortKeyCapacity_ = 0;
    Crossing* crossings_ = nullptr;  // a heap, earliest first
    int32_t crossingCount_ = 0;
    int32_t crossingCapacity_ = 0;
    int64_t crossingBudget_ = 0;     // crossings the group may still queue
    float sweepY_ = 0;               // the height of the event being swept
};

// The first edge after the group that starts at first (null at the end).
const VqShapeEdge* VqNextEdgeGroup(const VqShapeEdge* first);

// Where a downward piece is at height y.
float VqScreenEdgeXAt(const VqScreenEdge& edge, float y);
// The part of the piece from height top down to bottom, both within it, as
// a trapezoid side.
VqTrapezoidSide VqScreenEdgeSide(const VqScreenEdge& edge, float top, float bottom);
