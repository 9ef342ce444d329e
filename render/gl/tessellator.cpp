#include "render/gl/tessellator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/memory.h"
#include "graphics/radix_sort.h"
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

// A function object, so that the sorts inline it.
constexpr auto KeyBefore = [](const VqSortKey& a, const VqSortKey& b) {
    if (a.y0 != b.y0) return a.y0 < b.y0;
    if (a.x0 != b.x0) return a.x0 < b.x0;
    return LegBefore(*a.edge, *b.edge);
};

// A float's bits as an unsigned number in the float's order (for numbers,
// not NaN; -0 is made +0 first, as the comparison takes them as equal).
uint32_t OrderedBits(float f) {
    f += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// The keys' stable order by y0 alone, by radix, then each run of one y0 put
// in the whole order: what a stable sort by KeyBefore gives, in time linear
// in the pieces but for those runs. False, leaving the keys as they were,
// when a y0 is NaN, which orders nothing.
bool RadixSortKeys(VqSortKey* keys, VqSortKey* scratch, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (std::isnan(keys[i].y0)) return false;
    }
    VqRadixSort(keys, scratch, n, [](const VqSortKey& k) { return OrderedBits(k.y0); });
    for (int32_t i = 0; i < n;) {
        int32_t j = i + 1;
        while (j < n && keys[j].y0 == keys[i].y0) ++j;
        if (j - i > 1) std::stable_sort(keys + i, keys + j, KeyBefore);
        i = j;
    }
    return true;
}

// Sorts a group's pieces through an array of their sort keys: the keys are
// compared where they lie, one after the other in memory, where a sort of
// the linked list would chase its links across the whole pool on every
// pass. Stable, with the list sort's order, so the result is the same. A
// large group, with room for a second array, sorts by radix.
VqScreenEdge* SortEdgesByKeys(VqScreenEdge* head, VqSortKey* keys, VqSortKey* scratch, int32_t count) {
    int32_t n = 0;
    for (VqScreenEdge* e = head; e && n < count; e = e->next) keys[n++] = VqSortKey{e->y0, e->x0, e};
    if (!scratch || !RadixSortKeys(keys, scratch, n)) std::stable_sort(keys, keys + n, KeyBefore);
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

namespace {

// The stretch of the piece from height top down to bottom, both within it,
// as it is: a curved piece's stretch stays curved unless its control point
// is an end.
VqTrapezoidSide Stretch(const VqScreenEdge& e, float top, float bottom) {
    const bool fromTop = top <= e.y0, toBottom = bottom >= e.y1;
    if (fromTop && toBottom) return WholeSide(e);
    const float yTop = fromTop ? e.y0 : top, yBottom = toBottom ? e.y1 : bottom;
    VqTrapezoidSide s;
    if (e.straight) {
        s.xTop = fromTop ? e.x0 : VqScreenEdgeXAt(e, yTop);
        s.xBottom = toBottom ? e.x1 : VqScreenEdgeXAt(e, yBottom);
        s.cx = s.xBottom;
        s.cy = yBottom;
        return s;
    }
    const float ta = fromTop ? 0 : CurveT(e, yTop), tb = toBottom ? 1 : CurveT(e, yBottom);
    s.xTop = fromTop ? e.x0 : CurveX(e, ta);
    s.xBottom = toBottom ? e.x1 : CurveX(e, tb);
    // The stretch of a quadratic from ta to tb is a quadratic whose control
    // point is the curve's polar form at (ta, tb).
    auto polar = [ta, tb](float p0, float p1, float p2) {
        return (1 - ta) * (1 - tb) * p0 + ((1 - ta) * tb + ta * (1 - tb)) * p1 + ta * tb * p2;
    };
    const float cx = polar(e.x0, e.cx, e.x1), cy = std::clamp(polar(e.y0, e.cy, e.y1), yTop, yBottom);
    s.straight = (cx == s.xTop && cy == yTop) || (cx == s.xBottom && cy == yBottom);
    s.cx = s.straight ? s.xBottom : cx;
    s.cy = s.straight ? yBottom : cy;
    return s;
}

}  // namespace

VqTrapezoidSide VqScreenEdgeSide(const VqScreenEdge& e, float top, float bottom) {
    VqTrapezoidSide s = Stretch(e, top, bottom);
    if (e.straight || (top <= e.y0 && bottom >= e.y1)) return s;
    // Stretches under two pixels tall, or whose control point sits on an
    // end, are drawn as their chord.
    const float yTop = std::max(top, e.y0), yBottom = std::min(bottom, e.y1);
    if (yBottom - yTop < 2 || Near(s.cx, s.cy, s.xTop, yTop) || Near(s.cx, s.cy, s.xBottom, yBottom)) {
        s.straight = true;
        s.cx = s.xBottom;
        s.cy = yBottom;
    }
    return s;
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
    Release(crossings_, size_t(crossingCapacity_) * sizeof(Crossing));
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

void VqTessellator::SetSampleRows(float offset, float pitch, const float* columns) {
    SetSampleOffset(offset / pitch);
    rowScale = 1 / pitch;
    const int32_t rows = int32_t(std::lround(rowScale));
    if (!columns || rows < 1 || rows > kMaxSampleColumns) return;
    sampleColumnCount = rows;
    std::copy(columns, columns + rows, sampleColumns);
}

void VqTessellator::SetSampleOffset(float h, const float* column) {
    calibrated = true;
    rowScale = 1;
    sampleColumnCount = column ? 1 : 0;
    if (column) sampleColumns[0] = *column;
    bandLow = h - 0.005f;
    bandHigh = h + 0.005f;
}

void VqTessellator::ResetPool() {
    chunks_[0].used = 0;
    chunkIndex_ = 0;
}

VqScreenEdge* VqTessellator::NewEdge() {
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

// Keeps of each piece its part within the clip's rows and drops the pieces
// with no height there: groups swept in bands of rows then meet at the
// bands' edges, each trapezoid in one band only, and no band sweeps what
// lies above or below it.
void VqTessellator::CutToClipRows(VqScreenEdge** head) {
    VqScreenEdge** link = head;
    while (VqScreenEdge* e = *link) {
        if (e->y0 < clip.yMin || e->y1 > clip.yMax) {
            const float top = std::max(e->y0, clip.yMin), bottom = std::min(e->y1, clip.yMax);
            if (!(top < bottom)) {
                *link = e->next;
                --pieceCount_;
                continue;
            }
            const VqTrapezoidSide s = Stretch(*e, top, bottom);
            e->x0 = s.xTop;
            e->y0 = top;
            e->x1 = s.xBottom;
            e->y1 = bottom;
            e->straight = s.straight;
            e->cx = s.cx;
            e->cy = s.cy;
        }
        link = &e->next;
    }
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
    if (cutToClipRows) CutToClipRows(head);
    const int32_t n = pieceCount_;
    // Short lists sort as fast in place; a long one through its keys, when
    // memory for them can be had.
    if (n > 64 && ReserveSortKeys(n)) {
        // Past some thousands of pieces a radix sort takes the lead, when
        // its second array can be had too.
        const bool radix = n >= radixSortFrom && n <= INT32_MAX / 2 && ReserveSortKeys(2 * n);
        *head = SortEdgesByKeys(*head, sortKeys_, radix ? sortKeys_ + n : nullptr, n);
    } else {
        *head = SortEdgesByBands(*head, n, clip.yMin, clip.yMax);
    }
    *count = n;
    return true;
}

bool VqTessellator::FillGroup(const VqMatrix& matrix, const VqCxform* cxform,
                              const VqShapeEdge* first, const VqShapeEdge** nextGroup,
                              VqTrapezoidEmitter& emitter) {
    lastScreenEdges = lastTrapezoids = lastRegionCuts = lastCrossings = 0;
    VqScreenEdge* head;
    int32_t count;
    if (!PrepareScreenEdges(matrix, first, nextGroup, &head, &count)) return false;
    lastScreenEdges = count;
    if (!head) return true;
    return Sweep(SweepOutput{matrix, cxform, emitter}, head, count);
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
    Occupy(n, edge);
    s.lowest = edge->y1;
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
    s.edge = nullptr;  // no queued crossing can name a free slot
    s.next = freeSlot_;
    freeSlot_ = slot;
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
//
// Each gap between two neighbouring active pieces is a region, open from
// the height where one of its two sides last changed. It is emitted as one
// trapezoid from there only when a side changes: a piece starts inside it,
// one of its sides ends, or its sides cross. Events elsewhere on the scan
// line leave it open, so a region is cut where its own sides change and
// nowhere else, and a group gives a number of trapezoids in proportion to
// its pieces and crossings, however many pieces share a scan line.

namespace {

// Two pieces closer than this where the first of them ends are taken to
// meet there rather than to cross; a crossing of curves is found to within
// it.
constexpr float kCrossingTolerance = 1.0f / 64;

// Crossings a group may sweep, per piece. Shapes that authoring tools write
// have none; a dense tangle of random overlapping stars needs about 15.
constexpr int64_t kCrossingsPerPiece = 32;

// How far the piece a lies right of b at height y.
float Gap(const VqScreenEdge& a, const VqScreenEdge& b, float y) {
    return VqScreenEdgeXAt(a, y) - VqScreenEdgeXAt(b, y);
}

// Where a, left of b at height y, comes to lie right of it above bottom;
// false when they stay in order down to there.
bool CrossingBelow(const VqScreenEdge& a, const VqScreenEdge& b, float y, float bottom, float& at) {
    const float below = Gap(a, b, bottom);
    if (!(below > kCrossingTolerance)) return false;
    const float above = Gap(a, b, y);
    if (above >= 0) {
        at = y;
        return true;
    }
    if (a.straight && b.straight) {
        // Both run linearly in y, and so does the gap.
        at = std::clamp(y + (bottom - y) * (-above / (below - above)), y, bottom);
        return true;
    }
    // Regula falsi, halving the weight of an end that stays twice in a row
    // (so that both ends close in): curves of some pixels meet in a few
    // steps where halving the range takes ten.
    float lo = y, hi = bottom, gapLo = above, gapHi = below;
    int moved = 0;  // the end that moved last: 1 the lower, -1 the upper
    for (int step = 0; step < 32 && hi - lo > kCrossingTolerance; ++step) {
        float mid = lo - gapLo * ((hi - lo) / (gapHi - gapLo));
        if (!(mid > lo && mid < hi)) mid = lo + (hi - lo) / 2;
        const float gap = Gap(a, b, mid);
        if (gap > 0) {
            hi = mid, gapHi = gap;
            if (moved == 1) gapLo /= 2;
            moved = 1;
            if (gap < kCrossingTolerance) break;
        } else {
            lo = mid, gapLo = gap;
            if (moved == -1) gapHi /= 2;
            moved = -1;
        }
    }
    at = hi;
    return true;
}

bool LaterCrossing(const VqTessellator::Crossing& a, const VqTessellator::Crossing& b) { return a.y > b.y; }

}  // namespace

bool VqTessellator::Sweep(const SweepOutput& out, VqScreenEdge* head, int32_t count) {
    ClearActive();
    crossingCount_ = 0;
    crossingBudget_ = kCrossingsPerPiece * int64_t(count) + 4096;
    sweepY_ = head->y0;
    VqScreenEdge* pending = head;
    // The pieces that start highest come in order from left to right and
    // have nothing to search among.
    for (int32_t slot; pending && pending->y0 == head->y0; pending = pending->next) {
        if (!InsertActive(-1, pending, &slot)) return false;
        active_[slot].regionTop = head->y0;
        ScheduleCrossing(active_[slot].prev);
    }
    constexpr float kNever = std::numeric_limits<float>::infinity();
    while (true) {
        DropStaleCrossings();
        const int32_t ending = FirstEnding();
        const float yEnd = ending >= 0 ? active_[ending].bottom : kNever;
        const float yStart = pending ? pending->y0 : kNever;
        const float yCross = crossingCount_ > 0 ? crossings_[0].y : kNever;
        bool ok = true;
        if (crossingCount_ > 0 && yCross < yEnd && yCross <= yStart) {
            ok = CrossNext(out);
        } else if (pending && (ending < 0 || yStart < yEnd)) {
            ok = InsertStarting(pending, out);
        } else if (ending >= 0) {
            ok = EndPieces(ending, yEnd, out);
        } else {
            break;
        }
        if (!ok) return false;
    }
    return true;
}

// Inserts the pending pieces that start at the next height. Each run of
// pieces with one start closes the region it starts in.
bool VqTessellator::InsertStarting(VqScreenEdge*& pending, const SweepOutput& out) {
    const float y = pending->y0;
    sweepY_ = y;
    int32_t after = -1;
    while (pending && pending->y0 == y) {
        const int32_t at = FirstRightOf(after, y, pending->x0);
        const int32_t leftSlot = at >= 0 ? active_[at].prev : rightmost_;
        if (leftSlot >= 0 && RegionFilled(leftSlot) && active_[leftSlot].regionTop < y) ++lastRegionCuts;
        if (!CloseRegion(leftSlot, y, out)) return false;
        const float x = pending->x0;
        int32_t first = -1;
        do {
            if (!InsertActive(at, pending, &after)) return false;
            active_[after].regionTop = y;
            if (first < 0) first = after;
            pending = pending->next;
        } while (pending && pending->y0 == y && pending->x0 == x);
        // The new pieces may cross their neighbours further down.
        for (int32_t s = leftSlot >= 0 ? leftSlot : first; s >= 0 && s != at; s = active_[s].next) {
            ScheduleCrossing(s);
        }
    }
    return true;
}

// Ends the pieces whose bottom is y, from the slot rightwards: the regions
// on both sides of each close, and the one between its neighbours opens.
// Each next one is searched from where the last one was.
bool VqTessellator::EndPieces(int32_t slot, float y, const SweepOutput& out) {
    sweepY_ = y;
    while (slot >= 0) {
        const int32_t left = active_[slot].prev, right = active_[slot].next;
        if (!CloseRegion(left, y, out) || !CloseRegion(slot, y, out)) return false;
        RemoveActive(slot);
        ScheduleCrossing(left);
        slot = FirstEndingFrom(right, y);
    }
    return true;
}

// Swaps the two pieces of the earliest crossing: the three regions around
// them close there and open again with the pieces in their new order.
bool VqTessellator::CrossNext(const SweepOutput& out) {
    const Crossing c = crossings_[0];
    std::pop_heap(crossings_, crossings_ + crossingCount_, LaterCrossing);
    --crossingCount_;
    sweepY_ = std::max(sweepY_, c.y);
    const float y = sweepY_;
    const int32_t a = c.slot, b = active_[a].next, left = active_[a].prev;
    if (!CloseRegion(left, y, out) || !CloseRegion(a, y, out) || !CloseRegion(b, y, out)) return false;
    Occupy(a, c.right);
    Occupy(b, c.left);
    Retrace(a, -1);
    Retrace(b, -1);
    ++lastCrossings;
    ScheduleCrossing(left);
    ScheduleCrossing(b);
    return true;
}

bool VqTessellator::RegionFilled(int32_t slot) const {
    const int32_t right = active_[slot].next;
    return right >= 0 && active_[slot].fillsRight && active_[right].fillsLeft;
}

// Puts the piece in the slot, leaving the slot's place in the tree alone.
void VqTessellator::Occupy(int32_t slot, VqScreenEdge* edge) {
    ActiveSlot& s = active_[slot];
    s.edge = edge;
    s.bottom = edge->y1;
    s.xLow = std::min(edge->x0, edge->x1);
    s.xHigh = std::max(edge->x0, edge->x1);
    s.fillsRight = edge->fill0 != nullptr;
    s.fillsLeft = edge->fill1 != nullptr;
}

// Closes the region right of the slot's piece at y, and with it the filled
// regions beyond each curved side. A stretch of a curve is drawn as a chord
// when it is short, so the regions on the two sides of a curved piece end
// at the same heights, to be bounded by the same stretches.
bool VqTessellator::CloseRegion(int32_t slot, float y, const SweepOutput& out) {
    if (slot < 0) return true;
    // An empty region draws nothing that could meet the regions beyond.
    const bool cut = active_[slot].regionTop < y && RegionFilled(slot);
    if (!EmitRegion(slot, y, out)) return false;
    if (!cut) return true;
    for (int32_t l = slot; !active_[l].edge->straight;) {
        const int32_t beyond = active_[l].prev;
        if (beyond < 0 || !(active_[beyond].regionTop < y) || !RegionFilled(beyond)) break;
        if (!EmitRegion(beyond, y, out)) return false;
        l = beyond;
    }
    for (int32_t r = active_[slot].next; r >= 0 && !active_[r].edge->straight; r = active_[r].next) {
        if (!(active_[r].regionTop < y) || !RegionFilled(r)) break;
        if (!EmitRegion(r, y, out)) return false;
    }
    return true;
}

// Emits the region right of the slot's piece from its top down to y and
// opens it again at y. It is filled when both sides say so: the fill on its
// left side's right.
bool VqTessellator::EmitRegion(int32_t slot, float y, const SweepOutput& out) {
    const float top = active_[slot].regionTop;
    active_[slot].regionTop = y;
    if (!(top < y) || !RegionFilled(slot) || !RowsVisible(top, y)) return true;
    const VqScreenEdge& left = *active_[slot].edge;
    const VqScreenEdge& right = *active_[active_[slot].next].edge;
    const VqTrapezoidSide l = VqScreenEdgeSide(left, top, y), r = VqScreenEdgeSide(right, top, y);
    if (!ColumnsVisible(l, r) || !SamplesCovered(top, y, l, r)) return true;
    VqTrapezoid t;
    t.top = top;
    t.bottom = y;
    t.left = l;
    t.right = r;
    t.fill = left.fill0;
    ++lastTrapezoids;
    return out.emitter.EmitTrapezoid(out.matrix, out.cxform, t);
}

// Queues where the slot's piece and its right neighbour cross, if they do
// before either ends. A group may queue a few crossings a piece; pieces
// beyond that (only hostile shapes cross so often) are swept in the order
// they came.
void VqTessellator::ScheduleCrossing(int32_t slot) {
    if (slot < 0 || active_[slot].next < 0 || crossingBudget_ <= 0) return;
    // Pieces run one way in x: they cannot cross where their spans of x
    // are apart, as the neighbours of most regions are.
    if (active_[slot].xHigh <= active_[active_[slot].next].xLow) return;
    VqScreenEdge* a = active_[slot].edge;
    VqScreenEdge* b = active_[active_[slot].next].edge;
    float at;
    if (!CrossingBelow(*a, *b, sweepY_, std::min(a->y1, b->y1), at)) return;
    if (crossingCount_ == crossingCapacity_) {
        const int64_t grown = std::max<int64_t>(64, int64_t(crossingCapacity_) * 2);
        if (grown > INT32_MAX / int64_t(sizeof(Crossing))) return;
        void* p = Reallocate(crossings_, size_t(crossingCapacity_) * sizeof(Crossing), size_t(grown) * sizeof(Crossing));
        if (!p) return;
        crossings_ = static_cast<Crossing*>(p);
        crossingCapacity_ = int32_t(grown);
    }
    --crossingBudget_;
    crossings_[crossingCount_++] = Crossing{at, slot, a, b};
    std::push_heap(crossings_, crossings_ + crossingCount_, LaterCrossing);
}

// Takes off the queue the crossings whose pieces are no longer neighbours
// in that order.
void VqTessellator::DropStaleCrossings() {
    while (crossingCount_ > 0) {
        const Crossing& c = crossings_[0];
        const int32_t right = active_[c.slot].next;
        if (active_[c.slot].edge == c.left && right >= 0 && active_[right].edge == c.right) return;
        std::pop_heap(crossings_, crossings_ + crossingCount_, LaterCrossing);
        --crossingCount_;
    }
}

// The vertical half of the emission tests: the clip's rows, and when the
// sample rows are known, whether the trapezoid reaches one of them.
bool VqTessellator::RowsVisible(float top, float bottom) const {
    if (bottom < clip.yMin || top >= clip.yMax) return false;
    if (!calibrated) return true;
    top *= rowScale, bottom *= rowScale;
    const float rowTop = std::trunc(top), rowBottom = std::trunc(bottom);
    if (rowTop == rowBottom) return top - rowTop < bandHigh && bottom - rowBottom >= bandLow;
    if (rowBottom == rowTop + 1) return !(top - rowTop > bandHigh && bottom - rowBottom < bandLow);
    return true;
}

// For a trapezoid a few sample rows high, when the samples' places across
// a pixel are known: whether a sample of a row it reaches lies where the
// GL may draw it, with the margin of the GL's vertex snapping. The
// slivers that a tangle of crossings leaves mostly miss them; they can be
// most of a dense frame's trapezoids.
bool VqTessellator::SamplesCovered(float top, float bottom, const VqTrapezoidSide& l,
                                   const VqTrapezoidSide& r) const {
    constexpr float kMaxTestedRows = 8;
    const float margin = snapMargin;
    if (!calibrated || sampleColumnCount == 0) return true;
    // A pixel wide at either end, as nearly all trapezoids of ordinary
    // shapes are, it is kept without the test: the test cost the frame of
    // 10,000 curved shapes a tenth of its tessellation, and keeping a
    // trapezoid that misses every sample costs only its drawing.
    if (r.xTop - l.xTop >= 1 || r.xBottom - l.xBottom >= 1) return true;
    // Rows as far as the margin beyond the top and the bottom count: the
    // snapped corners may reach them.
    const float offset = (bandLow + bandHigh) / 2;
    const float first = std::ceil((top - margin) * rowScale - offset);
    const float last = std::floor((bottom + margin) * rowScale - offset);
    if (!(last - first < kMaxTestedRows)) return true;
    // The triangles lie within the hull of the corners, which sides crossed
    // by a tangle widen to the outermost at either end, and of a curved
    // side's control point.
    const float lowTop = std::fmin(l.xTop, r.xTop), lowBottom = std::fmin(l.xBottom, r.xBottom);
    const float highTop = std::fmax(l.xTop, r.xTop), highBottom = std::fmax(l.xBottom, r.xBottom);
    float curveLow = INFINITY, curveHigh = -INFINITY;
    for (const VqTrapezoidSide* s : {&l, &r}) {
        if (s->straight) continue;
        curveLow = std::fmin(curveLow, std::fmin(std::fmin(s->xTop, s->xBottom), s->cx));
        curveHigh = std::fmax(curveHigh, std::fmax(std::fmax(s->xTop, s->xBottom), s->cx));
    }
    // A snapped corner moves a steep side across by much more than the
    // margin: each row is taken over the margin's height around it.
    auto at = [top, bottom](float from, float to, float y) {
        return from + (to - from) * std::clamp((y - top) / (bottom - top), 0.0f, 1.0f);
    };
    for (float n = first; n <= last; ++n) {
        const float y = (n + offset) / rowScale;
        const int64_t row = int64_t(n) % sampleColumnCount;
        const float column = sampleColumns[row < 0 ? row + sampleColumnCount : row];
        const float low = std::fmin(std::fmin(at(lowTop, lowBottom, y - margin), at(lowTop, lowBottom, y + margin)),
                                    curveLow) - margin - column;
        const float high = std::fmax(std::fmax(at(highTop, highBottom, y - margin), at(highTop, highBottom, y + margin)),
                                     curveHigh) + margin - column;
        if (std::ceil(low) <= std::floor(high)) return true;
    }
    return false;
}

bool VqTessellator::ColumnsVisible(const VqTrapezoidSide& l, const VqTrapezoidSide& r) const {
    if (r.xTop < clip.xMin && r.xBottom < clip.xMin && (r.straight || r.cx < clip.xMin)) return false;
    return !(l.xTop >= clip.xMax && l.xBottom >= clip.xMax && (l.straight || l.cx >= clip.xMax));
}
