// Shape edges and their load-time normalisation.
//
// The loader reads a shape's edges into VqShapeEdge records and links them
// into a live list; the functions here put that list into the form the
// scan-line tessellator relies on: degenerate edges dropped or straightened,
// coincident edges of a group merged into one edge carrying both fills, and
// (for movies that ask for it) fill sides made consistent along scan lines.
//
// The style records that edges point at belong to the shape reader; this
// code only compares and swaps those pointers, so it needs no more than
// their names.
#pragma once
#include <cstdint>

struct VqFillStyle;
struct VqLineStyle;

// One edge, straight or quadratic, in integer twips.
struct VqShapeEdge {
    uint8_t straight;    // 1 straight, 0 curve
    uint8_t groupStart;  // first edge of an edge group
    uint8_t reversed;    // the merge step swapped its direction
    int32_t x0, y0;      // start
    int32_t x1, y1;      // end
    int32_t cx, cy;      // control point of a curve; the end for filled straight edges
    VqFillStyle* fill0;  // fill on the left of the direction of travel, or null
    VqFillStyle* fill1;  // fill on the right, or null
    VqLineStyle* line;   // or null
    VqShapeEdge* next;
    VqShapeEdge* prev;
};

// Storage for the edges normalisation inserts. Edges are handed out from
// blocks that are never moved or freed before Clear, so an edge stays valid
// for as long as the list links it.
class VqEdgeStore {
public:
    VqEdgeStore() = default;
    VqEdgeStore(const VqEdgeStore&) = delete;
    VqEdgeStore& operator=(const VqEdgeStore&) = delete;
    ~VqEdgeStore() { Clear(); }

    // A zeroed edge, or null when memory runs out.
    VqShapeEdge* New();
    void Clear();
    int32_t Count() const { return count_; }

private:
    struct Block;
    Block* blocks_ = nullptr;  // newest first
    int32_t count_ = 0;
};

// A shape's live edge list: parsed and inserted edges linked together.
struct VqEdgeList {
    VqShapeEdge* head = nullptr;
    int32_t count = 0;
    VqEdgeStore extra;
};

// Links n edges in array order (next only; prev is rebuilt by normalisation).
void VqLinkEdges(VqEdgeList& list, VqShapeEdge* edges, int32_t n);

// Drops or straightens degenerate edges, splits collinear curves into
// straight edges, then merges coincident edges group by group. False only
// when an inserted edge or the merge's work array cannot be allocated.
bool VqPrepareEdges(VqEdgeList& list);

// Merges the coincident filled edges of one group: the edges from first up
// to (not including) stop.
bool VqMergeCoincidentEdges(VqEdgeList& list, VqShapeEdge* first, VqShapeEdge* stop);

// Swaps fill0 and fill1 where needed so that, along every horizontal scan
// line, the fill beyond one crossing edge is the fill before the next.
// False when its work array cannot be allocated.
// Shapes whose sides already agree cost only a check of every pair of
// segments that meet on a scan line. Where no segments cross, the walk is
// first tried on only as many lines as cross each segment once, and kept
// when the check then passes: the fills that agree are the only ones that
// do, so a walk of every line, when it makes them agree, comes to them too.
bool VqFixFillSides(VqEdgeList& list);
// How the fix-up spreads a large shape: each pass walks its lines on the
// calling thread, but where each line crosses its segments and their order
// along it (which the fills do not change) are found for runs of lines on
// worker threads ahead of the walk. The fills come out the same.
struct VqFillSideWork {
    int32_t threads = -1;         // workers; -1: one fewer than the machine has cores
    int32_t minSegments = 16384;  // the segments a pass needs to be spread
    int32_t chunkWork = 1 << 16;  // segment visits in a run of lines
    bool fewLines = true;         // first try the few lines where no segments cross
    // A walk over a pathological shape would be quadratic in its edges;
    // past this many segment visits the shape keeps the sides fixed so far.
    int64_t workBudget = int64_t(1) << 26;
};
bool VqFixFillSides(VqEdgeList& list, const VqFillSideWork& work);
// That check alone: true when no segments of the filled edges cross and the
// fills agree along every scan line; false also when memory runs out.
bool VqFillSidesAgree(VqEdgeList& list);
