// The sweep's trapezoids, one by one, against a plain sweep written here:
// the active pieces in an array searched from the left, the next ending
// found by looking at every active piece. The tessellator keeps its active
// pieces in a balanced tree and sorts long groups in bands; on generated
// scenes it must emit exactly what the plain sweep emits, in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/gl/tessellator.h"
#include "swf/shape.h"
#include "tests/support/gen_shapes.h"

namespace {

// Trapezoids are compared by fill pointer, so only the three distinct addresses matter to the
// checks here.
VqFillStyle gFills[3];
VqFillStyle* const A = &gFills[0];
VqFillStyle* const B = &gFills[1];
VqFillStyle* const C = &gFills[2];

// Keeps a copy of each trapezoid in the order of emission, which is part of what the test
// compares. The matrix and colour transform play no role in that.
class Recorder : public VqTrapezoidEmitter {
public:
    bool EmitTrapezoid(const VqMatrix&, const VqCxform*, const VqTrapezoid& t) override {
        kept.push_back(t);
        return true;
    }
    std::vector<VqTrapezoid> kept;
};

// ---- the plain sweep ----

class PlainSweep {
public:
    // The sample band reaches 0.005 to either side of the offset: 0.495 to 0.505 for an offset of
    // 0.5. Emit uses it only when calibrated.
    PlainSweep(const VqClipRect& clip, bool calibrated, float sampleOffset)
        : clip_(clip), calibrated_(calibrated), low_(sampleOffset - 0.005f), high_(sampleOffset + 0.005f) {}

    // Sweeps the sorted pieces from head on: each gap between neighbours is
    // a region with a top, emitted when a piece starts inside it or one of
    // its sides ends (or the region beyond a curved side is). The scenes
    // have no crossing pieces.
    std::vector<VqTrapezoid> Run(const VqScreenEdge* head) {
        std::vector<const VqScreenEdge*> pending;
        for (const VqScreenEdge* e = head; e; e = e->next) pending.push_back(e);
        size_t p = 0;
        while (true) {
            int ending = -1;
            float yMin = 0;
            for (size_t i = 0; i < active_.size(); ++i) {
                if (ending < 0 || active_[i].edge->y1 < yMin) ending = int(i), yMin = active_[i].edge->y1;
            }
            if (p < pending.size() && (ending < 0 || pending[p]->y0 < yMin)) {
                Insert(pending, p);
            } else if (ending >= 0) {
                Close(ending - 1, yMin);
                Close(ending, yMin);
                active_.erase(active_.begin() + ending);
            } else {
                break;
            }
        }
        return out_;
    }

private:
    struct Active {
        const VqScreenEdge* edge;
        float regionTop;  // of the region to its right
    };

    // Whether e passes strictly right of (x, y). The straight case multiplies out the division,
    // which needs y1 > y0: for an edge from (0, 0) to (10, 10) and the point (3, 5) it gives 50 -
    // 30 = 20, so the edge is to the right.
    static bool RightOf(const VqScreenEdge& e, float y, float x) {
        if (e.straight) return (e.x1 - e.x0) * (y - e.y0) - (x - e.x0) * (e.y1 - e.y0) > 0;
        // At its own top a curve's x is known exactly, so it is not evaluated there.
        return (e.y0 == y ? e.x0 : VqScreenEdgeXAt(e, y)) > x;
    }

    // The pending pieces that start at the next height, a run of one start
    // at a time, each closing the region it starts in.
    void Insert(const std::vector<const VqScreenEdge*>& pending, size_t& p) {
        const float y = pending[p]->y0;
        size_t at = 0;
        while (p < pending.size() && pending[p]->y0 == y) {
            const float x = pending[p]->x0;
            while (at < active_.size() && !RightOf(*active_[at].edge, y, x)) ++at;
            Close(int(at) - 1, y);
            while (p < pending.size() && pending[p]->y0 == y && pending[p]->x0 == x) {
                active_.insert(active_.begin() + long(at++), Active{pending[p++], y});
            }
        }
    }

    // Closes the region right of piece i, and the filled regions beyond
    // each curved side with it.
    void Close(int i, float y) {
        if (i < 0) return;
        const bool cut = Open(size_t(i), y);
        EmitRegion(size_t(i), y);
        if (!cut) return;
        for (size_t l = size_t(i); !active_[l].edge->straight && l > 0 && Open(l - 1, y); --l) EmitRegion(l - 1, y);
        for (size_t r = size_t(i) + 1; r < active_.size() && !active_[r].edge->straight && Open(r, y); ++r) {
            EmitRegion(r, y);
        }
    }

    bool Filled(size_t i) const {
        return i + 1 < active_.size() && active_[i].edge->fill0 && active_[i + 1].edge->fill1;
    }
    bool Open(size_t i, float y) const { return active_[i].regionTop < y && Filled(i); }

    void EmitRegion(size_t i, float y) {
        const float top = active_[i].regionTop;
        active_[i].regionTop = y;
        if (!(top < y) || !Filled(i)) return;
        const VqScreenEdge& l = *active_[i].edge;
        const VqScreenEdge& r = *active_[i + 1].edge;
        Emit(top, y, VqScreenEdgeSide(l, top, y), VqScreenEdgeSide(r, top, y), l.fill0);
    }

    // Drops what has no fill or lies outside the clip. A curved side counts as outside only if its
    // control is outside as well, because a curve stays within the triangle of its ends and
    // control.
    void Emit(float top, float bottom, const VqTrapezoidSide& l, const VqTrapezoidSide& r, const VqFillStyle* fill) {
        if (!fill || bottom < clip_.yMin || top >= clip_.yMax) return;
        if (r.xTop < clip_.xMin && r.xBottom < clip_.xMin && (r.straight || r.cx < clip_.xMin)) return;
        if (l.xTop >= clip_.xMax && l.xBottom >= clip_.xMax && (l.straight || l.cx >= clip_.xMax)) return;
        // Drops trapezoids that fall between sample rows. With offset 0.5, one from 3.1 to 3.4
        // ends before the sample at 3.5, and one from 3.6 to 4.3 lies between 3.5 and 4.5; one
        // from 3.2 to 3.7 is kept. Anything reaching over more rows crosses a sample.
        if (calibrated_) {
            const float rt = std::trunc(top), rb = std::trunc(bottom);
            if (rt == rb && !(top - rt < high_ && bottom - rb >= low_)) return;
            if (rb == rt + 1 && top - rt > high_ && bottom - rb < low_) return;
        }
        VqTrapezoid t;
        t.top = top, t.bottom = bottom, t.left = l, t.right = r, t.fill = fill;
        out_.push_back(t);
    }

    VqClipRect clip_;
    bool calibrated_;
    float low_, high_;
    std::vector<Active> active_;
    std::vector<VqTrapezoid> out_;
};

// ---- scenes ----

// A grid of circles and squares turned by 30 degrees, side by side over the
// stage, `count` shapes; every few cells a square of B holding a circle of C
// whose top starts inside B, and a pair of cells sharing an edge.
void BuildGrid(GenShape& shape, int count, int cell) {
    // The stage is 800 pixels of 20 twips wide, so cells of 2400 twips make 6 columns and cells of
    // 60 make 266.
    const int columns = 800 * 20 / cell;
    for (int i = 0; i < count; ++i) {
        const int32_t x = (i % columns) * cell + cell / 2, y = (i / columns) * cell + cell / 2;
        const int32_t r = cell * 2 / 5;
        switch (i % 4) {
            case 0: shape.Circle(x, y, r, A); break;
            case 1: {
                std::vector<std::pair<int32_t, int32_t>> corners;
                for (int k = 0; k < 4; ++k) {
                    const double a = M_PI / 6 + k * M_PI / 2;
                    corners.push_back({x + int32_t(r * std::cos(a)), y + int32_t(r * std::sin(a))});
                }
                shape.Polygon(corners, B);
                break;
            }
            case 2:
                shape.Polygon({{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}, B);
                // The circle begins in the middle of B's span, which is the case that makes the
                // sweep split a left neighbour.
                shape.Circle(x, y, r / 2, C, B, 6);
                break;
            default:
                // Both rectangles store the edge at x, with A on its left and C on its right.
                shape.Polygon({{x - r, y - r}, {x, y - r}, {x, y + r}, {x - r, y + r}}, A);
                shape.Polygon({{x, y - r}, {x + r, y - r}, {x + r, y + r}, {x, y + r}}, C);
                break;
        }
    }
}

// Exact float equality is intended: both sweeps must arrive at the same values, not merely close
// ones.
bool SameSide(const VqTrapezoidSide& a, const VqTrapezoidSide& b) {
    return a.xTop == b.xTop && a.xBottom == b.xBottom && a.straight == b.straight && a.cx == b.cx && a.cy == b.cy;
}

// Whether the prepared list is in the sweep's order: by top, then x, then
// the direction of the first leg, left first.
bool InSweepOrder(const VqScreenEdge* head) {
    // Level first legs have no slope to compare, so they are ranked: leftward before all sloping
    // ones, rightward after them.
    auto rank = [](float dx, float dy) { return dy != 0 ? 0 : dx < 0 ? -1 : dx > 0 ? 1 : 0; };
    for (const VqScreenEdge* e = head; e && e->next; e = e->next) {
        const VqScreenEdge& a = *e;
        const VqScreenEdge& b = *e->next;
        if (a.y0 != b.y0) {
            if (a.y0 > b.y0) return false;
            continue;
        }
        if (a.x0 != b.x0) {
            if (a.x0 > b.x0) return false;
            continue;
        }
        const float adx = a.cx - a.x0, ady = a.cy - a.y0, bdx = b.cx - b.x0, bdy = b.cy - b.y0;
        const int ra = rank(adx, ady), rb = rank(bdx, bdy);
        if (ra != rb) {
            if (ra > rb) return false;
            continue;
        }
        // Compares dx / dy of the two legs without dividing. If a heads (1, 1) and b heads (-1,
        // 1), then -1 < 1 shows that b should have come first. Equal directions pass in either
        // order.
        if (ra == 0 && bdx * ady < adx * bdy) return false;
    }
    return true;
}

TEST(TessellateOrder, TheSweepEmitsWhatAPlainSweepEmits) {
    struct Case {
        const char* name;
        int shapes, cell;  // cell in twips
        VqMatrix matrix;
        bool calibrated;
    };
    VqMatrix pixels;
    pixels.scaleX = pixels.scaleY = 1.0f / 20;
    VqMatrix turned;  // 20 degrees, mirrored, into the stage
    turned.scaleX = 0.94f / 20, turned.rotateSkew1 = 0.34f / 20;
    turned.rotateSkew0 = 0.34f / 20, turned.scaleY = -0.94f / 20;
    turned.translateX = 40, turned.translateY = 560;
    const Case cases[] = {
        {"a few shapes", 12, 2400, pixels, false},
        {"a few shapes, sample band", 12, 2400, pixels, true},
        {"long group", 1500, 300, pixels, true},          // sorted in bands
        {"long group turned and mirrored", 1500, 300, turned, false},
        {"tiny cells", 6000, 60, pixels, true},           // much below a pixel
    };
    for (const Case& c : cases) {
        GenShape shape;
        BuildGrid(shape, c.shapes, c.cell);
        ASSERT_TRUE(shape.Finish()) << c.name;
        VqClipRect clip;
        clip.xMin = 0, clip.yMin = 0, clip.xMax = 800, clip.yMax = 600;

        VqTessellator prepared;
        prepared.clip = clip;
        VqScreenEdge* head;
        int32_t count;
        const VqShapeEdge* next;
        ASSERT_TRUE(prepared.PrepareScreenEdges(c.matrix, shape.Head(), &next, &head, &count)) << c.name;
        EXPECT_EQ(next, nullptr);
        EXPECT_TRUE(InSweepOrder(head)) << c.name;
        PlainSweep plain(clip, c.calibrated, 0.5f);
        const std::vector<VqTrapezoid> expected = plain.Run(head);

        VqTessellator tess;
        tess.clip = clip;
        if (c.calibrated) tess.SetSampleOffset(0.5f);
        Recorder got;
        ASSERT_TRUE(tess.FillGroup(c.matrix, nullptr, shape.Head(), &next, got)) << c.name;
        EXPECT_EQ(tess.lastScreenEdges, count) << c.name;
        EXPECT_GT(expected.size(), size_t(c.shapes)) << c.name;
        EXPECT_GT(tess.lastRegionCuts, 0) << c.name;
        EXPECT_EQ(tess.lastCrossings, 0) << c.name;
        EXPECT_EQ(got.kept.size(), expected.size()) << c.name;
        size_t same = 0;
        while (same < expected.size() && same < got.kept.size()) {
            const VqTrapezoid& a = got.kept[same];
            const VqTrapezoid& b = expected[same];
            if (a.top != b.top || a.bottom != b.bottom || a.fill != b.fill || !SameSide(a.left, b.left) ||
                !SameSide(a.right, b.right)) {
                break;
            }
            ++same;
        }
        EXPECT_EQ(same, expected.size()) << c.name << ": first difference at trapezoid " << same;
    }
}

}  // namespace
