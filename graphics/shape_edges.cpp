#include "graphics/shape_edges.h"

#include <algorithm>
#include <cstring>

#include "core/array.h"
#include "core/memory.h"
#include "graphics/radix_sort.h"

// ---- stable storage for inserted edges ----

struct VqEdgeStore::Block {
    Block* next;
    int32_t used;
    int32_t capacity;
    VqShapeEdge* edges;
};

VqShapeEdge* VqEdgeStore::New() {
    if (!blocks_ || blocks_->used == blocks_->capacity) {
        int32_t capacity = blocks_ ? std::min(blocks_->capacity * 2, 1 << 16) : 16;
        auto* block = static_cast<Block*>(VqMalloc(sizeof(Block)));
        if (!block) return nullptr;
        block->edges = static_cast<VqShapeEdge*>(VqMalloc(size_t(capacity) * sizeof(VqShapeEdge)));
        if (!block->edges) {
            VqFree(block);
            return nullptr;
        }
        block->next = blocks_;
        block->used = 0;
        block->capacity = capacity;
        blocks_ = block;
    }
    VqShapeEdge* e = &blocks_->edges[blocks_->used++];
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    ++count_;
    return e;
}

void VqEdgeStore::Clear() {
    while (blocks_) {
        Block* next = blocks_->next;
        VqFree(blocks_->edges);
        VqFree(blocks_);
        blocks_ = next;
    }
    count_ = 0;
}

// ---- linking ----

void VqLinkEdges(VqEdgeList& list, VqShapeEdge* edges, int32_t n) {
    list.extra.Clear();  // edges inserted into an earlier list are no longer reachable
    list.head = n > 0 ? edges : nullptr;
    list.count = n > 0 ? n : 0;
    for (int32_t i = 0; i < n; ++i) {
        edges[i].prev = i > 0 ? &edges[i - 1] : nullptr;
        edges[i].next = i + 1 < n ? &edges[i + 1] : nullptr;
    }
}


__extension__ typedef __int128 Wide;
namespace {

void Unlink(VqEdgeList& list, VqShapeEdge* e) {
    if (e->prev) {
        e->prev->next = e->next;
    } else {
        list.head = e->next;
    }
    if (e->next) e->next->prev = e->prev;
    e->next = e->prev = nullptr;
    --list.count;
}

void InsertAfter(VqEdgeList& list, VqShapeEdge* at, VqShapeEdge* e) {
    e->prev = at;
    e->next = at->next;
    if (at->next) at->next->prev = e;
    at->next = e;
    ++list.count;
}

void InsertBefore(VqEdgeList& list, VqShapeEdge* at, VqShapeEdge* e) {
    e->next = at;
    e->prev = at->prev;
    if (at->prev) {
        at->prev->next = e;
    } else {
        list.head = e;
    }
    at->prev = e;
    ++list.count;
}

// A straight copy of e from (ax, ay) to (bx, by). It carries e's line only:
// the spike it stands for is traversed out and back by the curve, so the
// fills on its two sides cancel and must not change the regions beside it.
VqShapeEdge* SpikeEdge(VqEdgeList& list, const VqShapeEdge& e, int32_t ax, int32_t ay, int32_t bx,
                       int32_t by) {
    VqShapeEdge* s = list.extra.New();
    if (!s) return nullptr;
    s->straight = 1;
    s->x0 = ax;
    s->y0 = ay;
    s->x1 = bx;
    s->y1 = by;
    s->cx = bx;
    s->cy = by;
    s->line = e.line;
    return s;
}

// Straightens a curve whose three points lie on one line; the part of the
// curve that overshoots an end becomes a stroke-only spike edge.
bool StraightenCollinear(VqEdgeList& list, VqShapeEdge* e) {
    e->straight = 1;
    int64_t ex = int64_t(e->x1) - e->x0, ey = int64_t(e->y1) - e->y0;
    int64_t d1 = ex * (int64_t(e->cx) - e->x0) + ey * (int64_t(e->cy) - e->y0);
    int64_t d2 = (int64_t(e->cx) - e->x1) * ex + (int64_t(e->cy) - e->y1) * ey;
    if (d1 > 0 && d2 < 0) return true;  // control between the ends
    if (!e->line) return true;          // a spike without a stroke draws nothing
    if (d1 > 0) {
        VqShapeEdge* s = SpikeEdge(list, *e, e->x1, e->y1, e->cx, e->cy);
        if (!s) return false;
        InsertAfter(list, e, s);
        return true;
    }
    VqShapeEdge* s = SpikeEdge(list, *e, e->cx, e->cy, e->x0, e->y0);
    if (!s) return false;
    InsertBefore(list, e, s);
    s->groupStart = e->groupStart;
    e->groupStart = 0;
    return true;
}

// ---- sorting the filled edges of a group ----

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Negative when a goes before b: by start, then by the direction in which
// the edge leaves its start, then (so that identical edges end up next to
// each other) by end and control point.
int CompareEdges(const VqShapeEdge* a, const VqShapeEdge* b) {
    if (a->y0 != b->y0) return a->y0 < b->y0 ? -1 : 1;
    if (a->x0 != b->x0) return a->x0 < b->x0 ? -1 : 1;
    bool aAbove = a->cy < a->y0, bAbove = b->cy < b->y0;
    if (aAbove != bAbove) return aAbove ? 1 : -1;
    int64_t adx = int64_t(a->cx) - a->x0, ady = int64_t(a->cy) - a->y0;
    int64_t bdx = int64_t(b->cx) - b->x0, bdy = int64_t(b->cy) - b->y0;
    if (ady == 0 && bdy == 0) {
        if (adx != bdx) return adx < bdx ? -1 : 1;
    } else if (ady == 0) {
        return adx < 0 ? -1 : 1;
    } else if (bdy == 0) {
        return bdx > 0 ? -1 : 1;
    } else {
        int c = Sign(adx * bdy - bdx * ady);
        if (c) return c;
    }
    if (a->straight != b->straight) return a->straight ? 1 : -1;
    if (a->y1 != b->y1) return a->y1 < b->y1 ? -1 : 1;
    if (a->x1 != b->x1) return a->x1 < b->x1 ? -1 : 1;
    if (a->cy != b->cy) return a->cy < b->cy ? -1 : 1;
    if (a->cx != b->cx) return a->cx < b->cx ? -1 : 1;
    return 0;
}

bool SameGeometry(const VqShapeEdge* a, const VqShapeEdge* b) {
    if (a->straight != b->straight || a->x0 != b->x0 || a->y0 != b->y0 || a->x1 != b->x1 ||
        a->y1 != b->y1)
        return false;
    return a->straight || (a->cx == b->cx && a->cy == b->cy);
}

void Orient(VqShapeEdge* e) {
    if (e->y0 > e->y1 || (e->y0 == e->y1 && e->x0 >= e->x1)) {
        std::swap(e->x0, e->x1);
        std::swap(e->y0, e->y1);
        std::swap(e->fill0, e->fill1);
        e->reversed = 1;
    }
    if (e->straight) {
        e->cx = e->x1;
        e->cy = e->y1;
    }
}

}  // namespace

bool VqMergeCoincidentEdges(VqEdgeList& list, VqShapeEdge* first, VqShapeEdge* stop) {
    int32_t n = 0;
    for (VqShapeEdge* e = first; e && e != stop; e = e->next) n += e->fill0 || e->fill1;
    if (n < 2) {
        for (VqShapeEdge* e = first; e && e != stop; e = e->next) {
            if (e->fill0 || e->fill1) Orient(e);
        }
        return true;
    }
    // Ordered as CompareEdges orders them, keeping list order among equals
    // so that the first copy of an edge is kept: by start point in linear
    // passes over keys held side by side (a comparison sort reading the
    // edges themselves missed the cache at every step of a large shape),
    // then the few that share a start point by the rest of the comparison.
    struct Start {
        uint64_t yx;  // y0 and x0, each as an unsigned key
        VqShapeEdge* edge;
    };
    VqTArray<Start> starts, scratch;
    if (!starts.Allocate(n) || !scratch.Allocate(n)) return false;
    int32_t k = 0;
    for (VqShapeEdge* e = first; e && e != stop; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        Orient(e);
        starts[k++] = Start{VqRadixKey(e->y0, e->x0 ^ INT32_MIN), e};  // x flipped too, to order as signed
    }
    VqRadixSort(starts.Data(), scratch.Data(), n, [](const Start& s) { return uint32_t(s.yx); });
    VqRadixSort(starts.Data(), scratch.Data(), n, [](const Start& s) { return uint32_t(s.yx >> 32); });
    scratch.Shrink(0);
    auto before = [](const Start& a, const Start& b) { return CompareEdges(a.edge, b.edge) < 0; };
    for (int32_t i = 0; i < n;) {
        int32_t j = i + 1;
        while (j < n && starts[j].yx == starts[i].yx) ++j;
        // Mostly the two edges that leave a corner: sorted in place, as a
        // library sort's buffer would cost more than the sorting.
        if (j - i > 16) {
            std::stable_sort(starts.begin() + i, starts.begin() + j, before);
        } else {
            for (int32_t a = i + 1; a < j; ++a)
                for (int32_t b = a; b > i && before(starts[b], starts[b - 1]); --b) std::swap(starts[b], starts[b - 1]);
        }
        i = j;
    }
    for (int32_t i = 0; i < n;) {
        VqShapeEdge* keep = starts[i++].edge;
        for (; i < n && SameGeometry(keep, starts[i].edge); ++i) {
            VqShapeEdge* other = starts[i].edge;
            if (!keep->fill0) keep->fill0 = other->fill0;
            if (!keep->fill1) keep->fill1 = other->fill1;
            Unlink(list, other);
        }
    }
    return true;
}

bool VqPrepareEdges(VqEdgeList& list) {
    for (VqShapeEdge* e = list.head; e;) {
        VqShapeEdge* next = e->next;
        e->reversed = 0;
        bool closed = e->x0 == e->x1 && e->y0 == e->y1;
        bool controlAtStart = e->cx == e->x0 && e->cy == e->y0;
        if (closed && (e->straight || controlAtStart)) {
            if (e->groupStart && next) next->groupStart = 1;
            Unlink(list, e);
            e = next;
            continue;
        }
        if (!e->straight) {
            if (closed) {
                e->straight = 1;  // a loop out to the control point and back
                e->x1 = e->cx;
                e->y1 = e->cy;
            } else if (controlAtStart || (e->cx == e->x1 && e->cy == e->y1)) {
                e->straight = 1;
            } else {
                // Differences of 32-bit coordinates need 33 bits, their
                // products 66: the test is done in 128 bits.
                Wide cross = Wide(int64_t(e->x1) - e->x0) * (int64_t(e->cy) - e->y0) -
                             Wide(int64_t(e->cx) - e->x0) * (int64_t(e->y1) - e->y0);
                if (cross == 0 && !StraightenCollinear(list, e)) return false;
            }
        }
        e = next;
    }
    VqShapeEdge* prev = nullptr;
    for (VqShapeEdge* e = list.head; e; e = e->next) {
        e->prev = prev;
        prev = e;
    }
    if (list.head) list.head->groupStart = 1;
    for (VqShapeEdge* first = list.head; first;) {
        VqShapeEdge* stop = first->next;
        while (stop && !stop->groupStart) stop = stop->next;
        VqShapeEdge* before = first->prev;  // in an earlier group, so it stays
        if (!VqMergeCoincidentEdges(list, first, stop)) return false;
        VqShapeEdge* survivor = before ? before->next : list.head;
        if (survivor && survivor != stop) survivor->groupStart = 1;
        first = stop;
    }
    return true;
}
