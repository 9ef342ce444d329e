// The fill-side fix-up: for shapes whose paths were drawn without regard to
// which side each fill lies on, swap fill0 and fill1 of edges so that a scan
// line walked from left to right always leaves one edge on the fill the
// next edge expects to be entered from.
#include <algorithm>
#include <cstdint>

#include "core/array.h"
#include "graphics/fill_sides_check.h"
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

// A sweep over a pathological shape would be quadratic in its edges; past
// this many segment visits the shape keeps the sides fixed so far.
constexpr int64_t kWorkBudget = int64_t(1) << 26;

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

class FillSideFixer {
public:
    // Makes the sides agree, or only says whether they do.
    bool Run(VqEdgeList& list, bool checkOnly);

private:
    // Whether the sides agree already, along horizontal scan lines and,
    // when there are horizontal pieces, along vertical ones; the walk
    // would then change nothing. Most shapes pass, so the walk's own
    // segments are made only when this fails.
    static bool SidesAgree(const VqEdgeList& list, int32_t pieces);
    bool MakeSegments(const VqEdgeList& list, int32_t pieces, int32_t edges);
    bool Pass(bool first);
    void SortActive(int32_t kept);
    void SortListedByTop();
    void WalkScanLine();
    void WriteBackFills();
    VqFillStyle* Near(const FEdge& s) const { return s.reversed ? fills_[s.source].fill0 : fills_[s.source].fill1; }
    VqFillStyle* Far(const FEdge& s) const { return s.reversed ? fills_[s.source].fill1 : fills_[s.source].fill0; }

    // The fills of the filled edges side by side, which the walk reads for
    // every segment it passes: the edges themselves lie spread over the
    // shape's memory. They go back to the edges at the end.
    struct Fills {
        VqFillStyle* fill0;
        VqFillStyle* fill1;
    };
    VqTArray<Fills> fills_;
    VqTArray<VqShapeEdge*> sources_;

    VqTArray<FEdge> segs_;
    VqTArray<int32_t> listed_;
    // Copies of the segments the scan line crosses, in its order: a line
    // reads them all, from the cache, where indices into the segments would
    // fetch each from anywhere in them.
    VqTArray<FEdge> active_;
    int32_t segCount_ = 0;
    int32_t sourceCount_ = 0;
    int32_t listedCount_ = 0;
    int32_t activeCount_ = 0;
    int64_t work_ = 0;
};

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

void FillSideFixer::WalkScanLine() {
    VqFillStyle* current = nullptr;
    for (int32_t k = 0; k < activeCount_; ++k) {
        const FEdge& s = active_[k];
        if (Near(s) == current) {
            current = Far(s);
            continue;
        }
        int32_t found = -1;
        for (int32_t l = k + 1; l < activeCount_ && active_[l].x == s.x; ++l) {
            const FEdge& t = active_[l];
            if (Cross(s, t) >= 0 && Near(t) == current) {
                found = l;
                break;
            }
        }
        if (found >= 0) {
            std::swap(active_[k], active_[found]);
            current = Far(active_[k]);
            continue;
        }
        std::swap(fills_[s.source].fill0, fills_[s.source].fill1);
        current = Far(s);
    }
}

// Orders the active segments by x, and by direction where x ties. The
// first `kept` come in the order of the last line walked, and segments that
// do not cross keep their order from line to line: an insertion sort moves
// only what crossed, unless that grows past a few moves a segment, when a
// full sort is cheaper. The others, which started since, are sorted and
// merged in (the second pass walks few of its lines: taking them as kept
// had every walk insert tens of them one by one into the whole line).
void FillSideFixer::SortActive(int32_t kept) {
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
    std::sort(a + kept, a + activeCount_, before);
    std::inplace_merge(a, a + kept, a + activeCount_, before);
}

// Orders the listed segments by their top, those with one top in the
// order they are listed (by index: both passes list them so). One sort of
// 64-bit keys, the top above the index, costs a fraction of a stable sort
// that looks each segment up.
void FillSideFixer::SortListedByTop() {
    const FEdge* segs = segs_.Data();
    int32_t* listed = listed_.Data();
    VqTArray<uint64_t> keys;
    if (!keys.Allocate(listedCount_)) {
        std::stable_sort(listed, listed + listedCount_, [segs](int32_t a, int32_t b) { return segs[a].y0 < segs[b].y0; });
        return;
    }
    for (int32_t i = 0; i < listedCount_; ++i) {
        const uint32_t top = uint32_t(segs[listed[i]].y0) ^ 0x80000000u;  // signed order as unsigned
        keys[i] = uint64_t(top) << 32 | uint32_t(listed[i]);
    }
    std::sort(keys.begin(), keys.begin() + listedCount_);
    for (int32_t i = 0; i < listedCount_; ++i) listed[i] = int32_t(uint32_t(keys[i]));
}

bool FillSideFixer::Pass(bool first) {
    for (int32_t i = 0; i < listedCount_; ++i) {
        FEdge& s = segs_[listed_[i]];
        if (s.y0 > s.y1) {
            std::swap(s.x0, s.x1);
            std::swap(s.y0, s.y1);
            s.reversed ^= 1;
        }
    }
    FEdge* segs = segs_.Data();
    SortListedByTop();
    activeCount_ = 0;
    int32_t sorted = 0;
    for (int32_t i = 0; i < listedCount_ && work_ < kWorkBudget;) {
        const int64_t y = segs[listed_[i]].y0;
        int32_t j = i;
        bool process = first;
        while (j < listedCount_ && segs[listed_[j]].y0 == y) {
            const FEdge& s = segs[listed_[j]];
            if (s.x0 == s.x1) process = true;  // in the second pass: a horizontal edge of the shape
            ++j;
        }
        // The segments in line order are those the last walked line sorted;
        // the ones that started on lines not walked since follow them.
        int32_t kept = 0, sortedKept = 0;
        for (int32_t k = 0; k < activeCount_; ++k) {
            if (active_[k].y1 > y) {
                sortedKept += k < sorted;
                active_[kept++] = active_[k];
            }
        }
        sorted = sortedKept;
        if (!active_.SetCount(kept + (j - i))) return false;
        activeCount_ = kept;
        for (int32_t k = i; k < j; ++k) active_[activeCount_++] = segs[listed_[k]];
        i = j;
        work_ += activeCount_;
        if (!process) continue;
        for (int32_t k = 0; k < activeCount_; ++k) {
            FEdge& s = active_[k];
            s.x = s.y0 == y ? s.x0 : XAt(s, y);
        }
        SortActive(sorted);
        sorted = activeCount_;
        WalkScanLine();
    }
    return true;
}

bool FillSideFixer::SidesAgree(const VqEdgeList& list, int32_t capacity) {
    VqTArray<VqSidePiece> pieces;
    if (!pieces.Allocate(capacity)) return false;
    int32_t count = 0;
    bool horizontal = false;
    for (const VqShapeEdge* e = list.head; e; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        ForEachPiece(*e, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            pieces[count++] =
                VqSidePiece{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), e->fill1, e->fill0};
            horizontal = horizontal || y0 == y1;
        });
    }
    if (!VqSidesAgree(pieces.Data(), count)) return false;
    if (!horizontal) return true;
    // A quarter turn keeps left and right where they are; ~y is -y - 1,
    // which turns and shifts by a twip without leaving the 32-bit range.
    for (int32_t i = 0; i < count; ++i) {
        const VqSidePiece p = pieces[i];
        pieces[i] = VqSidePiece{~p.y0, p.x0, ~p.y1, p.x1, p.left, p.right};
    }
    return VqSidesAgree(pieces.Data(), count);
}

bool FillSideFixer::MakeSegments(const VqEdgeList& list, int32_t capacity, int32_t edges) {
    if (!segs_.Allocate(capacity) || !listed_.Allocate(capacity) || !fills_.Allocate(edges) ||
        !sources_.Allocate(edges))
        return false;
    int32_t source = 0;
    for (VqShapeEdge* e = list.head; e; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        sources_[source] = e;
        fills_[source] = Fills{e->fill0, e->fill1};
        ForEachPiece(*e, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            segs_[segCount_] = FEdge{source, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), 0, segCount_, 0};
            ++segCount_;
        });
        ++source;
    }
    sourceCount_ = source;
    return true;
}

void FillSideFixer::WriteBackFills() {
    for (int32_t i = 0; i < sourceCount_; ++i) {
        sources_[i]->fill0 = fills_[i].fill0;
        sources_[i]->fill1 = fills_[i].fill1;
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
    const bool agree = SidesAgree(list, int32_t(capacity));
    if (checkOnly || agree) return agree;
    if (!MakeSegments(list, int32_t(capacity), int32_t(edges))) return false;
    bool horizontal = false;
    listedCount_ = 0;
    for (int32_t i = 0; i < segCount_; ++i) {
        if (segs_[i].y0 == segs_[i].y1) {
            horizontal = true;
        } else {
            listed_[listedCount_++] = i;
        }
    }
    const bool first = Pass(true);
    if (!first || !horizontal) {
        WriteBackFills();
        return first;
    }
    // Horizontal edges are crossed by no scan line: check them along
    // vertical ones, by turning every other non-vertical segment a quarter.
    listedCount_ = 0;
    for (int32_t i = 0; i < segCount_; ++i) {
        FEdge& s = segs_[i];
        if (s.x0 == s.x1) continue;
        s = FEdge{s.source, ~s.y0, s.x0, ~s.y1, s.x1, 0, s.index, s.reversed};  // ~y is -y - 1: turned, shifted a twip
        listed_[listedCount_++] = i;
    }
    const bool second = Pass(false);
    WriteBackFills();
    return second;
}

}  // namespace

bool VqFixFillSides(VqEdgeList& list) {
    FillSideFixer fixer;
    return fixer.Run(list, false);
}

bool VqFillSidesAgree(VqEdgeList& list) {
    FillSideFixer fixer;
    return fixer.Run(list, true);
}
