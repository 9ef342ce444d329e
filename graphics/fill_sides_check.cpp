// A Shamos-Hoey sweep: the pieces are kept in left-to-right order in a
// treap while a horizontal line moves down over their end points; every
// pair that becomes neighbours is tested for a crossing below the line and
// for agreeing fills. When no neighbours ever cross, no pieces cross at
// all, so the order only changes at end points and checking the new
// neighbours there checks every scan line. n log n in the pieces.
#include "graphics/fill_sides_check.h"

#include <algorithm>

#include "core/array.h"
#include "graphics/radix_sort.h"

namespace {

__extension__ typedef __int128 Wide;

constexpr int32_t kGone = -2;  // prev and next of a piece the line has left

struct Node {
    int32_t left, right, parent;
    int32_t prev, next;  // neighbours on the scan line
};

// The treap's priorities: a fixed shuffle of the indices keeps runs
// repeatable and needs no storage.
uint32_t Priority(int32_t n) { return uint32_t(n) * 2654435761u; }

class SideSweep {
public:
    explicit SideSweep(VqTArray<VqSidePair>* pairs) : pairs_(pairs) {}
    VqSides Run(VqSidePiece* pieces, int32_t count);

private:
    // Where piece b lies at its top compared with piece a at the same
    // height: <0 left of a, >0 right; a touch that is not two pieces
    // leaving one point in different directions marks the shape.
    int Compare(int32_t a, int32_t b);
    // a directly left of b (-1 for outside): false when they cross below
    // the line; fills that do not follow are noted and go on.
    bool Agree(int32_t a, int32_t b);
    void Insert(int32_t n);
    void Remove(int32_t n);
    void Rotate(int32_t n);  // n above its parent

    // Each runs downwards (y0 < y1); left is the fill before it on a scan
    // line, right the one after.
    const VqSidePiece* p_ = nullptr;
    VqTArray<Node> t_;
    int32_t root_ = -1, leftmost_ = -1;
    bool clash_ = false;
    bool disagree_ = false;
    VqTArray<VqSidePair>* pairs_;
    bool pairsLost_ = false;  // one could not be kept
};

// Whether b, right of a (-1 for the outside), is entered from the fill a
// leaves into.
bool FillsFollow(const VqSidePiece* p, int32_t a, int32_t b) {
    return (a < 0 ? nullptr : p[a].right) == (b < 0 ? nullptr : p[b].left);
}

int Sign(Wide v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Orders pieces by a height each, those at one height by index.
template <typename Height>
bool SortByHeight(VqTArray<int32_t>& items, Height height) {
    VqTArray<uint64_t> keys, scratch;
    if (!keys.Allocate(items.Count()) || !scratch.Allocate(items.Count())) return false;
    for (int32_t i = 0; i < items.Count(); ++i) keys[i] = VqRadixKey(height(items[i]), items[i]);
    VqRadixSortByHigh(keys.Data(), scratch.Data(), items.Count());
    for (int32_t i = 0; i < items.Count(); ++i) items[i] = int32_t(uint32_t(keys[i]));
    return true;
}

int SideSweep::Compare(int32_t a, int32_t b) {
    const VqSidePiece& pa = p_[a];
    const VqSidePiece& pb = p_[b];
    const int64_t y = pb.y0;
    // a's x at y is pa.x0 + (y - pa.y0) * dx / dy; compared with pb.x0
    // with both sides times dy (> 0).
    const int64_t dya = int64_t(pa.y1) - pa.y0;
    const int side =
        Sign(Wide(pb.x0) * dya - (Wide(pa.x0) * dya + Wide(y - pa.y0) * (int64_t(pa.x1) - pa.x0)));
    if (side != 0) return side;
    if (pa.y0 != y || pa.x0 != pb.x0) {
        clash_ = true;  // b starts on a's inside
        return 1;
    }
    // Both leave one point: by direction, dx/dy compared.
    const int64_t dyb = int64_t(pb.y1) - pb.y0;
    const int turn = Sign(Wide(int64_t(pb.x1) - pb.x0) * dya - Wide(int64_t(pa.x1) - pa.x0) * dyb);
    if (turn == 0) clash_ = true;  // on top of each other
    return turn != 0 ? turn : 1;
}

// Neighbours a (left) and b: b is entered from the fill a leaves into, and
// they do not meet below the line other than at a shared lower end.
bool SideSweep::Agree(int32_t a, int32_t b) {
    if (a < 0 && b < 0) return true;
    if (pairs_ && !pairs_->Add(VqSidePair{a, b})) pairsLost_ = true;
    disagree_ = disagree_ || !FillsFollow(p_, a, b);
    if (a < 0 || b < 0) return true;
    const VqSidePiece& pa = p_[a];
    const VqSidePiece& pb = p_[b];
    const int64_t y = std::min(pa.y1, pb.y1);
    const int64_t dya = int64_t(pa.y1) - pa.y0, dyb = int64_t(pb.y1) - pb.y0;
    // x of each at y, compared as fractions over their heights.
    const Wide xa = (Wide(pa.x0) * dya + Wide(y - pa.y0) * (int64_t(pa.x1) - pa.x0));
    const Wide xb = (Wide(pb.x0) * dyb + Wide(y - pb.y0) * (int64_t(pb.x1) - pb.x0));
    // Products of up to 2^96: the factors are below 2^32 times 2^64.
    const Wide left = xa * dyb, right = xb * dya;
    if (left < right) return true;
    if (left > right) return false;  // crossed
    return pa.y1 == pb.y1;  // met: end to end is fine, an end on the other's inside is not
}

void SideSweep::Rotate(int32_t n) {
    Node& x = t_[n];
    const int32_t up = x.parent;
    Node& u = t_[up];
    const int32_t grand = u.parent;
    if (u.left == n) {
        u.left = x.right;
        if (x.right >= 0) t_[x.right].parent = up;
        x.right = up;
    } else {
        u.right = x.left;
        if (x.left >= 0) t_[x.left].parent = up;
        x.left = up;
    }
    u.parent = n;
    x.parent = grand;
    if (grand < 0) {
        root_ = n;
    } else if (t_[grand].left == up) {
        t_[grand].left = n;
    } else {
        t_[grand].right = n;
    }
}

void SideSweep::Insert(int32_t n) {
    Node& node = t_[n];
    node.left = node.right = node.parent = -1;
    int32_t prev = -1, next = -1, parent = -1;
    bool leftChild = false;
    for (int32_t cur = root_; cur >= 0;) {
        parent = cur;
        leftChild = Compare(cur, n) < 0;
        if (leftChild) {
            next = cur;
            cur = t_[cur].left;
        } else {
            prev = cur;
            cur = t_[cur].right;
        }
    }
    node.parent = parent;
    if (parent < 0) {
        root_ = n;
    } else if (leftChild) {
        t_[parent].left = n;
    } else {
        t_[parent].right = n;
    }
    node.prev = prev;
    node.next = next;
    if (prev >= 0) {
        t_[prev].next = n;
    } else {
        leftmost_ = n;
    }
    if (next >= 0) t_[next].prev = n;
    while (node.parent >= 0 && Priority(n) < Priority(node.parent)) Rotate(n);
}

void SideSweep::Remove(int32_t n) {
    Node& node = t_[n];
    while (node.left >= 0 || node.right >= 0) {
        const int32_t l = node.left, r = node.right;
        Rotate(r < 0 || (l >= 0 && Priority(l) < Priority(r)) ? l : r);
    }
    if (node.parent < 0) {
        root_ = -1;
    } else if (t_[node.parent].left == n) {
        t_[node.parent].left = -1;
    } else {
        t_[node.parent].right = -1;
    }
    if (node.prev >= 0) {
        t_[node.prev].next = node.next;
    } else {
        leftmost_ = node.next;
    }
    if (node.next >= 0) t_[node.next].prev = node.prev;
}

VqSides SideSweep::Run(VqSidePiece* pieces, int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) n += pieces[i].y0 != pieces[i].y1;
    VqTArray<int32_t> starts, ends, touched;
    if (!t_.Allocate(count) || !starts.Allocate(n) || !ends.Allocate(n)) return VqSides::kTangled;
    VqTurnDownwards(pieces, count);
    n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (pieces[i].y0 == pieces[i].y1) continue;
        starts[n] = ends[n] = i;
        ++n;
    }
    p_ = pieces;
    const VqSidePiece* p = pieces;
    if (!SortByHeight(starts, [p](int32_t i) { return p[i].y0; }) ||
        !SortByHeight(ends, [p](int32_t i) { return p[i].y1; }))
        return VqSides::kTangled;
    int32_t si = 0, ei = 0;
    while (si < n || ei < n) {
        const int64_t y = si < n && (ei == n || p[starts[si]].y0 < p[ends[ei]].y1) ? p[starts[si]].y0
                                                                                : p[ends[ei]].y1;
        // The pieces met at this line: what ends there leaves first, and
        // its left neighbour then meets its right one.
        touched.SetCount(0);
        for (; ei < n && p[ends[ei]].y1 <= y; ++ei) {
            const int32_t e = ends[ei];
            if (t_[e].prev >= 0 && !touched.Add(t_[e].prev)) return VqSides::kTangled;
            Remove(e);
            t_[e].prev = t_[e].next = kGone;
        }
        for (; si < n && p[starts[si]].y0 == y; ++si) {
            Insert(starts[si]);
            if (clash_ || !touched.Add(starts[si])) return VqSides::kTangled;
        }
        if (!Agree(-1, leftmost_)) return VqSides::kTangled;
        for (int32_t k = 0; k < touched.Count(); ++k) {
            const int32_t a = touched[k];
            if (t_[a].prev == kGone) continue;
            if (!Agree(t_[a].prev, a) || !Agree(a, t_[a].next)) return VqSides::kTangled;
        }
    }
    if (pairsLost_) return VqSides::kTangled;
    return disagree_ ? VqSides::kDisagree : VqSides::kAgree;
}

}  // namespace

VqSides VqCheckSides(VqSidePiece* pieces, int32_t count, VqTArray<VqSidePair>* pairs) {
    SideSweep sweep(pairs);
    return sweep.Run(pieces, count);
}

void VqTurnDownwards(VqSidePiece* pieces, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        VqSidePiece& s = pieces[i];
        // A piece that runs up has its sides the other way round.
        if (s.y0 > s.y1) s = VqSidePiece{s.x1, s.y1, s.x0, s.y0, s.right, s.left};
    }
}

bool VqPairsAgree(const VqSidePiece* pieces, const VqSidePair* pairs, int32_t count) {
    return std::all_of(pairs, pairs + count, [pieces](const VqSidePair& p) { return FillsFollow(pieces, p.a, p.b); });
}
