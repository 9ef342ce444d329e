#include "render/gl/tessellator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/memory.h"
#include "graphics/shape_edges.h"

namespace {

// Coordinates beyond this many pixels are dropped with their edge: sums and
// products of two of them stay finite in float, so no NaN can arise, and no
// window is remotely that large.
constexpr float kMaxCoordinate = 1.0e18f;

bool Near(float ax, float ay, float bx, float by) {
    return std::fabs(ax - bx) < 1 && std::fabs(ay - by) < 1;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The parameter at which a downward quadratic reaches height y, from the
// quadratic y0 + 2bt + at^2 = y written so that it loses no precision when a
// is small (the form (sqrt(b^2 - a(y0 - y)) - b) / a cancels badly there).
float CurveT(const VqScreenEdge& e, float y) {
    const double a = double(e.y0) + e.y1 - 2.0 * e.cy;
    const double b = double(e.cy) - e.y0;
    const double dy = double(y) - e.y0;
    double d = b * b + a * dy;
    if (d < 0) d = 0;
    const double denominator = b + std::sqrt(d);
    double t;
    if (denominator > 0) {
        t = dy / denominator;
    } else {
        const double height = double(e.y1) - e.y0;
        t = height > 0 ? dy / height : 0;
    }
    if (!(t > 0)) return 0;
    return t < 1 ? float(t) : 1.0f;
}

float CurveX(const VqScreenEdge& e, float t) {
    return e.x0 + t * (2 * (e.cx - e.x0) + t * (e.x0 + e.x1 - 2 * e.cx));
}

// The control point of the sub-curve between the cut point m (tangent d)
// and the end q, whose tangent runs along the line q-p: where the two
// tangents meet. False when they are too close to parallel.
bool TangentMeet(float mx, float my, float dx, float dy, float qx, float qy, float px, float py,
                 float& cx, float& cy) {
    const float ex = px - qx, ey = py - qy;
    const float cross = dx * ey - dy * ex;
    const float lengths = std::sqrt(dx * dx + dy * dy) * std::sqrt(ex * ex + ey * ey);
    if (!(std::fabs(cross) >= 0.01f * lengths) || lengths == 0) return false;
    const float s = ((qx - mx) * ey - (qy - my) * ex) / cross;
    cx = mx + s * dx;
    cy = my + s * dy;
    return std::isfinite(cx) && std::isfinite(cy);
}

VqTrapezoidSide WholeSide(const VqScreenEdge& e) {
    VqTrapezoidSide s;
    s.xTop = e.x0;
    s.xBottom = e.x1;
    s.straight = e.straight;
    s.cx = e.straight ? e.x1 : e.cx;
    s.cy = e.straight ? e.y1 : e.cy;
    return s;
}

// Sort order of the prepared pieces: by top, then by x, then by the
// direction of the first leg, leftmost first.
bool LegBefore(const VqScreenEdge& a, const VqScreenEdge& b) {
    const float adx = a.cx - a.x0, ady = a.cy - a.y0;
    const float bdx = b.cx - b.x0, bdy = b.cy - b.y0;
    // A horizontal leg to the left sorts first, one to the right last.
    auto rank = [](float dx, float dy) { return dy != 0 ? 0 : dx < 0 ? -1 : dx > 0 ? 1 : 0; };
    const int ra = rank(adx, ady), rb = rank(bdx, bdy);
    if (ra != rb) return ra < rb;
    if (ra != 0) return false;
    return adx * bdy < bdx * ady;  // dx/dy compared with both dy > 0
}

bool SortsBefore(const VqScreenEdge& a, const VqScreenEdge& b) {
    if (a.y0 != b.y0) return a.y0 < b.y0;
    if (a.x0 != b.x0) return a.x0 < b.x0;
    return LegBefore(a, b);
}

// Bottom-up merge sort of a singly linked list: stable, no allocation.
VqScreenEdge* SortEdges(VqScreenEdge* head) {
    if (!head) return head;
    for (int64_t width = 1;; width *= 2) {
        VqScreenEdge* p = head;
        VqScreenEdge** tail = &head;
        int64_t merges = 0;
        while (p) {
            ++merges;
            VqScreenEdge* q = p;
            int64_t leftCount = 0;
            while (leftCount < width && q) {
                q = q->next;
                ++leftCount;
            }
            int64_t rightCount = width;
            while (leftCount > 0 || (rightCount > 0 && q)) {
                VqScreenEdge* taken;
                if (leftCount > 0 && (rightCount == 0 || !q || !SortsBefore(*q, *p))) {
                    taken = p;
                    p = p->next;
                    --leftCount;
                } else {
                    taken = q;
                    q = q->next;
                    --rightCount;
                }
                *tail = taken;
                tail = &taken->next;
            }
            p = q;
        }
        *tail = nullptr;
        if (merges <= 1) return head;
    }
}

// Sorts the pieces of a group. One merge sort of a long list chases its
// links across all of the pool in every pass; dealt out first into bands of
// height by their top, about 16 pieces a band, each band is sorted in a few
// passes within the cache. The bands follow each other downwards and the
// deal keeps list order, so the result is the one a single stable sort
// gives.
VqScreenEdge* SortEdgesByBands(VqScreenEdge* head, int32_t count, float yMin, float yMax) {
    constexpr int kMostBands = 256;
    const int bands = std::min(kMostBands, count / 16);
    if (bands < 2) return SortEdges(head);
    VqScreenEdge* lists[kMostBands] = {};
    VqScreenEdge** tails[kMostBands];
    for (int i = 0; i < bands; ++i) tails[i] = &lists[i];
    const float height = yMax - yMin;
    const float perPixel = height > 1 ? float(bands) / height : float(bands);
    for (VqScreenEdge* e = head; e;) {
        VqScreenEdge* next = e->next;
        // Monotone in y0: pieces from above the clip share the first band,
        // those below it the last (a NaN from an infinite clip goes first).
        const float band = (e->y0 - yMin) * perPixel;
        const int i = band > 0 ? (band < float(bands - 1) ? int(band) : bands - 1) : 0;
        *tails[i] = e;
        tails[i] = &e->next;
        e = next;
    }
    VqScreenEdge** tail = &head;
    for (int i = 0; i < bands; ++i) {
        *tails[i] = nullptr;
        *tail = SortEdges(lists[i]);
        while (*tail) tail = &(*tail)->next;
    }
    return head;
}

// Sorts a group's pieces through an array of their sort keys: the keys are
// compared where they lie, one after the other in memory, where a sort of
// the linked list would chase its links across the whole pool on every
// pass. Stable, with the list sort's order, so the result is the same.
VqScreenEdge* SortEdgesByKeys(VqScreenEdge* head, VqSortKey* keys, int32_t count) {
    int32_t n = 0;
    for (VqScreenEdge* e = head; e && n < count; e = e->next) keys[n++] = VqSortKey{e->y0, e->x0, e};
    std::stable_sort(keys, keys + n, [](const VqSortKey& a, const VqSortKey& b) {
        if (a.y0 != b.y0) return a.y0 < b.y0;
        if (a.x0 != b.x0) return a.x0 < b.x0;
        return LegBefore(*a.edge, *b.edge);
    });
    for (int32_t i = 0; i + 1 < n; ++i) keys[i].edge->next = keys[i + 1].edge;
    keys[n - 1].edge->next = nullptr;
    return keys[0].edge;
}

}  // namespace

// An edge or part of one before it is added: ends, control and fills in
// window pixels, in the direction of the shape edge.
struct VqTessellator::Piece {
    float x0, y0, cx, cy, x1, y1;
    bool straight;
    const VqFillStyle* fill0;
    const VqFillStyle* fill1;
};

const VqShapeEdge* VqNextEdgeGroup(const VqShapeEdge* first) {
    if (!first) return nullptr;
    const VqShapeEdge* e = first->next;
    while (e && !e->groupStart) e = e->next;
    return e;
}

float VqScreenEdgeXAt(const VqScreenEdge& e, float y) {
    if (y <= e.y0) return e.x0;
    if (y >= e.y1) return e.x1;
    if (e.straight) return e.x0 + (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0);
    return CurveX(e, CurveT(e, y));
}

void VqCutScreenEdge(VqScreenEdge& e, float y, VqTrapezoidSide& upper) {
    if (y <= e.y0) {
        upper = VqTrapezoidSide();
        upper.xTop = upper.xBottom = upper.cx = e.x0;
        upper.cy = e.y0;
        return;
    }
    if (y >= e.y1) {
        upper = WholeSide(e);
        e.x0 = e.cx = e.x1;
        e.y0 = e.cy = e.y1;
        e.straight = 1;
        return;
    }
    if (e.straight) {
        const float x = VqScreenEdgeXAt(e, y);
        upper = VqTrapezoidSide();
        upper.xTop = e.x0;
        upper.xBottom = upper.cx = x;
        upper.cy = y;
        e.x0 = x;
        e.y0 = y;
        return;
    }
    const float t = CurveT(e, y);
    const float x = CurveX(e, t);
    const float a = e.y0 + e.y1 - 2 * e.cy, b = e.cy - e.y0;
    const float dx = 2 * ((e.cx - e.x0) + t * (e.x0 + e.x1 - 2 * e.cx));
    const float dy = 2 * (b + t * a);

    upper = VqTrapezoidSide();
    upper.xTop = e.x0;
    upper.xBottom = x;
    float ucx = x, ucy = y;
    upper.straight = y - e.y0 < 2 || !TangentMeet(x, y, dx, dy, e.x0, e.y0, e.cx, e.cy, ucx, ucy) ||
                     Near(ucx, ucy, e.x0, e.y0) || Near(ucx, ucy, x, y);
    upper.cx = upper.straight ? x : ucx;
    upper.cy = upper.straight ? y : std::clamp(ucy, e.y0, y);

    float lcx = e.x1, lcy = e.y1;
    const bool lowerStraight = e.y1 - y < 2 ||
                               !TangentMeet(x, y, dx, dy, e.x1, e.y1, e.cx, e.cy, lcx, lcy) ||
                               Near(lcx, lcy, x, y) || Near(lcx, lcy, e.x1, e.y1);
    e.x0 = x;
    e.y0 = y;
    e.straight = lowerStraight;
    e.cx = lowerStraight ? e.x1 : lcx;
    e.cy = lowerStraight ? e.y1 : std::clamp(lcy, y, e.y1);
}

VqTessellator::VqTessellator(const VqTessellatorLimits& limits) : limits_(limits) {
    limits_.chunks = std::clamp(limits_.chunks, 1, kMaxChunks);
    limits_.firstChunk = std::max(limits_.firstChunk, 1);
    limits_.firstActive = std::max(limits_.firstActive, 1);
}

VqTessellator::~VqTessellator() {
    for (Chunk& c : chunks_) Release(c.records, size_t(c.capacity) * sizeof(VqScreenEdge));
    Release(sortKeys_, size_t(sortKeyCapacity_) * sizeof(VqSortKey));
    Release(active_, size_t(activeCapacity_) * sizeof(ActiveSlot));
}

void* VqTessellator::Allocate(size_t bytes) {
    if (bytes > limits_.memoryBudget - allocated_) return nullptr;
    void* p = VqMalloc(bytes);
    if (p) allocated_ += bytes;
    return p;
}

void* VqTessellator::Reallocate(void* block, size_t oldBytes, size_t newBytes) {
    if (newBytes > oldBytes && newBytes - oldBytes > limits_.memoryBudget - allocated_) return nullptr;
    void* p = VqRealloc(block, newBytes);
    if (p) allocated_ = allocated_ - oldBytes + newBytes;
    return p;
}

void VqTessellator::Release(void* block, size_t bytes) {
    if (!block) return;
    VqFree(block);
    allocated_ -= bytes;
}

bool VqTessellator::Init() {
    if (!chunks_[0].records) {
        const size_t bytes = size_t(limits_.firstChunk) * sizeof(VqScreenEdge);
        chunks_[0].records = static_cast<VqScreenEdge*>(Allocate(bytes));
        if (!chunks_[0].records) return false;
        chunks_[0].capacity = limits_.firstChunk;
    }
    if (!active_) {
        active_ = static_cast<ActiveSlot*>(Allocate(size_t(limits_.firstActive) * sizeof(ActiveSlot)));
        if (!active_) return false;
        activeCapacity_ = limits_.firstActive;
    }
    return true;
}

bool VqTessellator::ReserveSortKeys(int32_t n) {
    if (n <= sortKeyCapacity_) return true;
    const int64_t grown = std::max<int64_t>(n, int64_t(sortKeyCapacity_) * 3 / 2);
    if (grown > INT32_MAX / int64_t(sizeof(VqSortKey))) return false;
    void* p = Reallocate(sortKeys_, size_t(sortKeyCapacity_) * sizeof(VqSortKey), size_t(grown) * sizeof(VqSortKey));
    if (!p) return false;
    sortKeys_ = static_cast<VqSortKey*>(p);
    sortKeyCapacity_ = int32_t(grown);
    return true;
}

void VqTessellator::SetSampleOffset(float h) {
    calibrated = true;
    bandLow = h - 0.005f;
    bandHigh = h + 0.005f;
}

void VqTessellator::ResetPool() {
    chunks_[0].used = 0;
    chunkIndex_ = 0;
    groupRecords_ = 0;
    groupRecordLimit_ = INT64_MAX;
}

VqScreenEdge* VqTessellator::NewEdge() {
    if (groupRecords_ >= groupRecordLimit_) return nullptr;
    while (chunks_[chunkIndex_].used >= chunks_[chunkIndex_].capacity) {
        if (chunkIndex_ + 1 >= limits_.chunks) return nullptr;
        Chunk& next = chunks_[chunkIndex_ + 1];
        if (!next.records) {
            // Each new chunk is a quarter larger than the one before; the
            // chunks never move, so split records stay valid.
            int64_t capacity = int64_t(chunks_[chunkIndex_].capacity) * 5 / 4;
            capacity = std::clamp<int64_t>(capacity, 1, INT32_MAX / int64_t(sizeof(VqScreenEdge)));
            next.records = static_cast<VqScreenEdge*>(Allocate(size_t(capacity) * sizeof(VqScreenEdge)));
            if (!next.records) return nullptr;
            next.capacity = int32_t(capacity);
        }
        next.used = 0;
        ++chunkIndex_;
    }
    Chunk& c = chunks_[chunkIndex_];
    ++groupRecords_;
    return &c.records[c.used++];
}

// Drops horizontal pieces and pieces wholly above or below the clip
// rectangle, orients the rest downwards and appends them.
bool VqTessellator::AddPiece(const Piece& p, VqScreenEdge**& tail) {
    if (p.y0 == p.y1) return true;
    if (clip.yMin > p.y0 && clip.yMin > p.y1) return true;
    if (clip.yMax <= p.y0 && clip.yMax <= p.y1) return true;
    VqScreenEdge* e = NewEdge();
    if (!e) return false;
    const bool down = p.y0 < p.y1;
    e->straight = p.straight;
    e->x0 = down ? p.x0 : p.x1;
    e->y0 = down ? p.y0 : p.y1;
    e->x1 = down ? p.x1 : p.x0;
    e->y1 = down ? p.y1 : p.y0;
    e->cx = p.straight ? e->x1 : p.cx;
    e->cy = p.straight ? e->y1 : p.cy;
    e->fill0 = down ? p.fill0 : p.fill1;
    e->fill1 = down ? p.fill1 : p.fill0;
    e->next = nullptr;
    *tail = e;
    tail = &e->next;
    ++pieceCount_;
    return true;
}

bool VqTessellator::AddCurve(const Piece& p, VqScreenEdge**& tail) {
    Piece q = p;
    q.straight = Near(p.cx, p.cy, p.x0, p.y0) || Near(p.cx, p.cy, p.x1, p.y1);
    return AddPiece(q, tail);
}

// Cuts each of the first n pieces that is curved at its x extremum; the
// lower halves go to the end of the list, and halves of no height are
// dropped.
bool VqTessellator::SplitAtXExtrema(VqScreenEdge** head, VqScreenEdge**& tail, int32_t n) {
    VqScreenEdge** link = head;
    for (int32_t visited = 0; visited < n && *link; ++visited) {
        VqScreenEdge* e = *link;
        if (!e->straight) {
            const float denominator = e->x0 + e->x1 - 2 * e->cx;
            const float t = denominator != 0 ? (e->x0 - e->cx) / denominator : 0;
            if (t > 0 && t < 1) {
                const float ax = Lerp(e->x0, e->cx, t), ay = Lerp(e->y0, e->cy, t);
                const float bx = Lerp(e->cx, e->x1, t), by = Lerp(e->cy, e->y1, t);
                const float mx = Lerp(ax, bx, t), my = Lerp(ay, by, t);
                if (my != e->y1) {
                    VqScreenEdge* lower = NewEdge();
                    if (!lower) return false;
                    *lower = *e;
                    lower->x0 = mx;
                    lower->y0 = my;
                    lower->cx = mx;  // the tangent is vertical at the extremum
                    lower->cy = by;
                    lower->next = nullptr;
                    *tail = lower;
                    tail = &lower->next;
                    ++pieceCount_;
                }
                e->x1 = mx;
                e->y1 = my;
                e->cx = mx;
                e->cy = ay;
                if (e->y0 == e->y1) {
                    *link = e->next;
                    if (tail == &e->next) tail = link;
                    --pieceCount_;
                    continue;
                }
            }
        }
        link = &e->next;
    }
    return true;
}

bool VqTessellator::PrepareScreenEdges(const VqMatrix& m, const VqShapeEdge* first,
                                       const VqShapeEdge** nextGroup, VqScreenEdge** head,
                                       int32_t* count) {
    *head = nullptr;
    *count = 0;
    *nextGroup = VqNextEdgeGroup(first);
    if (!Init()) return false;
    ResetPool();
    // A mirroring matrix turns the screen's left into the edge's right. The
    // sign of the determinant says so for every matrix, also those that
    // mirror through their skew terms.
    const bool mirrored = double(m.scaleX) * m.scaleY - double(m.rotateSkew0) * m.rotateSkew1 < 0;
    VqScreenEdge** tail = head;
    pieceCount_ = 0;
    for (const VqShapeEdge* e = first; e && e != *nextGroup; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        Piece p;
        auto map = [&m](int32_t x, int32_t y, float& ox, float& oy) {
            ox = float(x) * m.scaleX + float(y) * m.rotateSkew1 + m.translateX;
            oy = float(x) * m.rotateSkew0 + float(y) * m.scaleY + m.translateY;
        };
        map(e->x0, e->y0, p.x0, p.y0);
        map(e->x1, e->y1, p.x1, p.y1);
        if (e->straight) {
            p.cx = p.x1, p.cy = p.y1;
        } else {
            map(e->cx, e->cy, p.cx, p.cy);
        }
        const float all[6] = {p.x0, p.y0, p.x1, p.y1, p.cx, p.cy};
        bool usable = true;
        for (float v : all) usable = usable && std::fabs(v) <= kMaxCoordinate;  // false for NaN
        if (!usable) continue;
        p.fill0 = mirrored ? e->fill1 : e->fill0;
        p.fill1 = mirrored ? e->fill0 : e->fill1;
        p.straight = e->straight || Near(p.cx, p.cy, p.x0, p.y0) || Near(p.cx, p.cy, p.x1, p.y1);
        if (p.straight) {
            p.cx = p.x1, p.cy = p.y1;
            if (!AddPiece(p, tail)) return false;
            continue;
        }
        // Split at the y extremum so that both pieces run one way in y.
        if (p.y0 != p.cy && p.y1 != p.cy) {
            const float t = (p.y0 - p.cy) / (p.y0 + p.y1 - 2 * p.cy);
            if (t > 0 && t < 1) {
                const float ax = Lerp(p.x0, p.cx, t), bx = Lerp(p.cx, p.x1, t);
                const float mx = Lerp(ax, bx, t);
                const float my = Lerp(Lerp(p.y0, p.cy, t), Lerp(p.cy, p.y1, t), t);
                Piece upper = p, lower = p;
                upper.x1 = mx, upper.y1 = my, upper.cx = ax, upper.cy = my;
                lower.x0 = mx, lower.y0 = my, lower.cx = bx, lower.cy = my;
                if (!AddCurve(upper, tail) || !AddCurve(lower, tail)) return false;
                continue;
            }
        }
        if (!AddCurve(p, tail)) return false;
    }
    // The pieces are counted as they are made: a walk of the list would
    // visit every record of the pool once more.
    if (!SplitAtXExtrema(head, tail, pieceCount_)) return false;
    const int32_t n = pieceCount_;
    // Short lists sort as fast in place; a long one through its keys, when
    // memory for them can be had.
    if (n > 64 && ReserveSortKeys(n)) {
        *head = SortEdgesByKeys(*head, sortKeys_, n);
    } else {
        *head = SortEdgesByBands(*head, n, clip.yMin, clip.yMax);
    }
    *count = n;
    return true;
}

bool VqTessellator::FillGroup(const VqMatrix& matrix, const VqCxform* cxform,
                              const VqShapeEdge* first, const VqShapeEdge** nextGroup,
                              VqTrapezoidEmitter& emitter) {
    lastScreenEdges = lastTrapezoids = lastSplits = 0;
    VqScreenEdge* head;
    int32_t count;
    if (!PrepareScreenEdges(matrix, first, nextGroup, &head, &count)) return false;
    lastScreenEdges = count;
    if (!head) return true;
    // Splits made during the sweep: at most one per insertion when the fill
    // sides are consistent. Edges that cross each other can ask for more;
    // the ceiling keeps such a group from claiming memory without end.
    groupRecordLimit_ = groupRecords_ + 4 * int64_t(count) + 2000;
    return Sweep(matrix, cxform, head, emitter);
}

// ---- the active pieces: a balanced tree over the slots of the active array ----

void VqTessellator::ClearActive() {
    activeUsed_ = 0;
    freeSlot_ = -1;
    root_ = rightmost_ = -1;
}

float VqTessellator::Lowest(int32_t slot) const {
    return slot >= 0 ? active_[slot].lowest : std::numeric_limits<float>::infinity();
}

int32_t VqTessellator::Height(int32_t slot) const { return slot >= 0 ? active_[slot].height : 0; }

// Recomputes the slot's height and lowest bottom from its children; true
// when either changed.
bool VqTessellator::Refresh(int32_t slot) {
    ActiveSlot& s = active_[slot];
    const int32_t height = 1 + std::max(Height(s.left), Height(s.right));
    const float lowest = std::min(s.bottom, std::min(Lowest(s.left), Lowest(s.right)));
    const bool changed = height != s.height || lowest != s.lowest;
    s.height = height;
    s.lowest = lowest;
    return changed;
}

// Puts `by` (or nothing) where the slot hangs from its parent.
void VqTessellator::Replace(int32_t slot, int32_t by) {
    const int32_t parent = active_[slot].parent;
    if (parent < 0) {
        root_ = by;
    } else if (active_[parent].left == slot) {
        active_[parent].left = by;
    } else {
        active_[parent].right = by;
    }
    if (by >= 0) active_[by].parent = parent;
}

// Lifts the slot above its parent, keeping the order of all slots.
void VqTessellator::Rotate(int32_t slot) {
    ActiveSlot& s = active_[slot];
    const int32_t parent = s.parent;
    ActiveSlot& p = active_[parent];
    Replace(parent, slot);
    if (p.left == slot) {
        p.left = s.right;
        if (s.right >= 0) active_[s.right].parent = parent;
        s.right = parent;
    } else {
        p.right = s.left;
        if (s.left >= 0) active_[s.left].parent = parent;
        s.left = parent;
    }
    p.parent = slot;
    Refresh(parent);
    Refresh(slot);
}

// Recomputes the slots from this one upwards, rotating wherever the heights
// of two subtrees differ by more than one, up to the first slot that comes
// out as it was (and not before `through` has been recomputed): the slots
// above it see no difference.
void VqTessellator::Retrace(int32_t slot, int32_t through) {
    while (slot >= 0) {
        const bool changed = Refresh(slot);
        if (slot == through) through = -1;
        const ActiveSlot& s = active_[slot];
        const int32_t balance = Height(s.left) - Height(s.right);
        if (balance > 1) {
            const ActiveSlot& l = active_[s.left];
            if (Height(l.right) > Height(l.left)) Rotate(l.right);
            slot = s.left;
            Rotate(slot);
        } else if (balance < -1) {
            const ActiveSlot& r = active_[s.right];
            if (Height(r.left) > Height(r.right)) Rotate(r.left);
            slot = s.right;
            Rotate(slot);
        } else if (!changed && through < 0) {
            return;
        }
        slot = active_[slot].parent;
    }
}

// Puts the edge directly left of the slot `before` (at the right end when
// it is -1); slot receives where it went.
bool VqTessellator::InsertActive(int32_t before, VqScreenEdge* edge, int32_t* slot) {
    int32_t n = freeSlot_;
    if (n >= 0) {
        freeSlot_ = active_[n].next;
    } else {
        if (activeUsed_ == activeCapacity_) {
            const int64_t grown = int64_t(activeCapacity_) + std::max(activeCapacity_ / 4, 1);
            if (grown > INT32_MAX / int64_t(sizeof(ActiveSlot))) return false;
            void* p = Reallocate(active_, size_t(activeCapacity_) * sizeof(ActiveSlot),
                                 size_t(grown) * sizeof(ActiveSlot));
            if (!p) return false;
            active_ = static_cast<ActiveSlot*>(p);
            activeCapacity_ = int32_t(grown);
        }
        n = activeUsed_++;
    }
    ActiveSlot& s = active_[n];
    s.edge = edge;
    s.bottom = s.lowest = edge->y1;
    s.height = 1;
    s.parent = s.left = s.right = -1;
    // A leaf in the gap between the neighbours: left of `before` when that
    // has no left child, else right of its left neighbour, which then has
    // no right child.
    s.next = before;
    s.prev = before >= 0 ? active_[before].prev : rightmost_;
    if (before >= 0 && active_[before].left < 0) {
        active_[before].left = n;
        s.parent = before;
    } else if (s.prev >= 0) {
        active_[s.prev].right = n;
        s.parent = s.prev;
    } else {
        root_ = n;
    }
    if (s.prev >= 0) active_[s.prev].next = n;
    if (before >= 0) {
        active_[before].prev = n;
    } else {
        rightmost_ = n;
    }
    Retrace(s.parent, -1);
    if (slot) *slot = n;
    return true;
}

void VqTessellator::RemoveActive(int32_t slot) {
    ActiveSlot& s = active_[slot];
    if (s.prev >= 0) active_[s.prev].next = s.next;
    if (s.next >= 0) {
        active_[s.next].prev = s.prev;
    } else {
        rightmost_ = s.prev;
    }
    int32_t changed;  // the lowest slot whose subtree lost a slot
    if (s.left >= 0 && s.right >= 0) {
        // The right neighbour, first of the right subtree and without a left
        // child, takes the slot's place.
        const int32_t m = s.next;
        changed = m;
        if (active_[m].parent != slot) {
            changed = active_[m].parent;
            Replace(m, active_[m].right);
            active_[m].right = s.right;
            active_[s.right].parent = m;
        }
        Replace(slot, m);
        active_[m].left = s.left;
        active_[s.left].parent = m;
        // What the slots above saw of this place, for the retrace to
        // compare with; everything up to m is recomputed regardless.
        active_[m].height = s.height;
        active_[m].lowest = s.lowest;
        Retrace(changed, m);
    } else {
        changed = s.parent;
        Replace(slot, s.left >= 0 ? s.left : s.right);
        Retrace(changed, -1);
    }
    s.next = freeSlot_;
    freeSlot_ = slot;
}

void VqTessellator::SetActiveBottom(int32_t slot, float bottom) {
    active_[slot].bottom = bottom;
    Retrace(slot, -1);
}

// The leftmost slot of the subtree whose bottom is the subtree's lowest.
int32_t VqTessellator::LowestIn(int32_t subtree) const {
    int32_t slot = subtree;
    const float lowest = active_[slot].lowest;
    while (true) {
        const ActiveSlot& s = active_[slot];
        if (s.left >= 0 && active_[s.left].lowest == lowest) {
            slot = s.left;
        } else if (s.bottom == lowest || s.right < 0) {
            return slot;
        } else {
            slot = s.right;
        }
    }
}

// The piece that ends first, leftmost on a tie; -1 when none is active.
int32_t VqTessellator::FirstEnding() const { return root_ >= 0 ? LowestIn(root_) : -1; }

// The first piece from the slot rightwards that ends at y, where y is the
// lowest bottom of all active pieces; -1 when there is none. The slots from
// there on are the slot, its right subtree, and then each ancestor it lies
// left of followed by that ancestor's right subtree.
int32_t VqTessellator::FirstEndingFrom(int32_t slot, float y) const {
    if (slot < 0 || active_[root_].lowest != y) return -1;
    if (active_[slot].bottom == y) return slot;
    int32_t subtree = active_[slot].right;
    int32_t child = slot;
    while (true) {
        if (subtree >= 0 && active_[subtree].lowest == y) return LowestIn(subtree);
        int32_t up = active_[child].parent;
        while (up >= 0 && active_[up].left != child) {
            child = up;
            up = active_[up].parent;
        }
        if (up < 0) return -1;
        if (active_[up].bottom == y) return up;
        subtree = active_[up].right;
        child = up;
    }
}

namespace {

// Whether the piece is right of x at height y (y at or below its top).
bool RightOf(const VqScreenEdge& e, float y, float x) {
    if (e.straight) return (e.x1 - e.x0) * (y - e.y0) - (x - e.x0) * (e.y1 - e.y0) > 0;
    return (e.y0 == y ? e.x0 : VqScreenEdgeXAt(e, y)) > x;
}

}  // namespace

// The first slot of the subtree whose piece lies right of x at height y.
int32_t VqTessellator::FirstRightIn(int32_t subtree, float y, float x) const {
    int32_t found = -1;
    for (int32_t slot = subtree; slot >= 0;) {
        if (RightOf(*active_[slot].edge, y, x)) {
            found = slot;
            slot = active_[slot].left;
        } else {
            slot = active_[slot].right;
        }
    }
    return found;
}

// The first active piece after the slot `after` (of all, when it is -1)
// that lies right of x at height y; -1 when none does. The active pieces
// are ordered left to right, so the search halves its range each step:
// climbing from `after`, the first ancestor right of x bounds the subtree
// to search. Pieces that cross each other (which no normalised shape has)
// can only move the result.
int32_t VqTessellator::FirstRightOf(int32_t after, float y, float x) const {
    if (after < 0) return FirstRightIn(root_, y, x);
    int32_t subtree = active_[after].right;
    for (int32_t child = after, up = active_[after].parent; up >= 0; child = up, up = active_[up].parent) {
        if (active_[up].left != child) continue;
        if (RightOf(*active_[up].edge, y, x)) {
            const int32_t inside = FirstRightIn(subtree, y, x);
            return inside >= 0 ? inside : up;
        }
        subtree = active_[up].right;
    }
    return FirstRightIn(subtree, y, x);
}

// ---- the sweep ----

bool VqTessellator::Sweep(const VqMatrix& matrix, const VqCxform* cxform, VqScreenEdge* head,
                          VqTrapezoidEmitter& emitter) {
    ClearActive();
    VqScreenEdge* pending = head;
    const float firstTop = head->y0;
    while (pending && pending->y0 == firstTop) {
        if (!InsertActive(-1, pending, nullptr)) return false;
        pending = pending->next;
    }
    while (true) {
        const int32_t ending = FirstEnding();
        const float yMin = ending >= 0 ? active_[ending].bottom : 0;
        if (pending && (ending < 0 || pending->y0 < yMin)) {
            // Insertion of the pending pieces that start at this height.
            const float y = pending->y0;
            int32_t after = -1;
            while (pending && pending->y0 == y) {
                const int32_t at = FirstRightOf(after, y, pending->x0);
                const int32_t leftSlot = at >= 0 ? active_[at].prev : rightmost_;
                VqScreenEdge* left = leftSlot >= 0 ? active_[leftSlot].edge : nullptr;
                if (left && pending->fill1 && left->y0 < y) {
                    // The new piece starts inside the region right of its
                    // left neighbour: end that neighbour here so the region
                    // above is emitted before the new piece divides it.
                    VqScreenEdge* below = NewEdge();
                    if (!below) return false;
                    *below = *left;
                    VqTrapezoidSide upper;
                    VqCutScreenEdge(*below, y, upper);
                    left->x1 = upper.xBottom;
                    left->y1 = y;
                    left->cx = upper.cx;
                    left->cy = upper.cy;
                    left->straight = upper.straight;
                    SetActiveBottom(leftSlot, y);
                    if (!InsertActive(leftSlot, below, nullptr)) return false;
                    ++lastSplits;
                    break;
                }
                const float x = pending->x0;
                do {
                    if (!InsertActive(at, pending, &after)) return false;
                    pending = pending->next;
                } while (pending && pending->y0 == y && pending->x0 == x);
            }
            continue;
        }
        if (ending < 0) break;
        for (int32_t slot = ending; slot >= 0;) {
            int32_t walkEnd;
            if (!EndEdge(slot, yMin, walkEnd, matrix, cxform, emitter)) return false;
            slot = FirstEndingFrom(walkEnd, yMin);
        }
    }
    return true;
}

// Ends the piece in the slot at y: the walks to its left and right emit the
// regions above y that it bounds. walkEnd receives the first slot right of
// where the right walk stopped (-1 at the right end).
bool VqTessellator::EndEdge(int32_t slot, float y, int32_t& walkEnd, const VqMatrix& matrix,
                            const VqCxform* cxform, VqTrapezoidEmitter& emitter) {
    VqScreenEdge& e = *active_[slot].edge;
    const VqTrapezoidSide whole = WholeSide(e);
    if (e.fill1) {
        VqTrapezoidSide right = whole;
        for (int32_t j = active_[slot].prev; j >= 0; j = active_[j].prev) {
            VqScreenEdge& l = *active_[j].edge;
            if (l.y0 == y) continue;
            const float top = l.y0;
            VqTrapezoidSide upper;
            VqCutScreenEdge(l, y, upper);
            if (l.fill0 && !Emit(top, y, upper, right, l.fill0, matrix, cxform, emitter)) return false;
            right = upper;
            if (!l.fill1) break;
        }
    }
    int32_t j = active_[slot].next;
    if (e.fill0) {
        VqTrapezoidSide left = whole;
        const VqFillStyle* fill = e.fill0;
        while (j >= 0 && fill) {
            VqScreenEdge& r = *active_[j].edge;
            const int32_t next = active_[j].next;
            if (r.y0 == y) {
                j = next;
                continue;
            }
            const float top = r.y0;
            VqTrapezoidSide side;
            const bool ends = r.y1 == y;
            if (ends) {
                side = WholeSide(r);
            } else {
                VqCutScreenEdge(r, y, side);
            }
            if (r.fill1 && !Emit(top, y, left, side, fill, matrix, cxform, emitter)) return false;
            left = side;
            fill = r.fill0;
            if (ends) RemoveActive(j);
            j = next;
        }
    }
    RemoveActive(slot);
    walkEnd = j;
    return true;
}

bool VqTessellator::Visible(float top, float bottom, const VqTrapezoidSide& l,
                            const VqTrapezoidSide& r) const {
    if (bottom < clip.yMin || top >= clip.yMax) return false;
    if (r.xTop < clip.xMin && r.xBottom < clip.xMin && (r.straight || r.cx < clip.xMin)) return false;
    if (l.xTop >= clip.xMax && l.xBottom >= clip.xMax && (l.straight || l.cx >= clip.xMax)) return false;
    if (!calibrated) return true;
    // Only trapezoids that reach the sampled height of some pixel row light
    // anything.
    const float rowTop = std::trunc(top), rowBottom = std::trunc(bottom);
    if (rowTop == rowBottom) return top - rowTop < bandHigh && bottom - rowBottom >= bandLow;
    if (rowBottom == rowTop + 1) return !(top - rowTop > bandHigh && bottom - rowBottom < bandLow);
    return true;
}

bool VqTessellator::Emit(float top, float bottom, const VqTrapezoidSide& left,
                         const VqTrapezoidSide& right, const VqFillStyle* fill,
                         const VqMatrix& matrix, const VqCxform* cxform,
                         VqTrapezoidEmitter& emitter) {
    if (!fill || !Visible(top, bottom, left, right)) return true;
    VqTrapezoid t;
    t.top = top;
    t.bottom = bottom;
    t.left = left;
    t.right = right;
    t.fill = fill;
    ++lastTrapezoids;
    return emitter.EmitTrapezoid(matrix, cxform, t);
}
