// The sweep's trapezoids, one by one, against a plain sweep written here:
// the active pieces in an array searched from the left, the next ending
// found by looking at every active piece. The tessellator keeps its active
// pieces in a balanced tree and sorts long groups in bands; on generated
// scenes it must emit exactly what the plain sweep emits, in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "render/gl/tessellator.h"
#include "swf/shape.h"
#include "tests/support/gen_shapes.h"

namespace {

VqFillStyle gFills[3];
VqFillStyle* const A = &gFills[0];
VqFillStyle* const B = &gFills[1];
VqFillStyle* const C = &gFills[2];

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
    PlainSweep(const VqClipRect& clip, bool calibrated, float sampleOffset)
        : clip_(clip), calibrated_(calibrated), low_(sampleOffset - 0.005f), high_(sampleOffset + 0.005f) {}

    // Sweeps copies of the sorted pieces from head on.
    std::vector<VqTrapezoid> Run(const VqScreenEdge* head) {
        for (const VqScreenEdge* e = head; e; e = e->next) {
            records_.push_back(*e);
            pending_.push_back(&records_.back());
        }
        if (pending_.empty()) return out_;
        size_t p = 0;
        const float firstTop = pending_[0]->y0;
        while (p < pending_.size() && pending_[p]->y0 == firstTop) active_.push_back(pending_[p++]);
        while (true) {
            int ending = -1;
            float yMin = 0;
            for (size_t i = 0; i < active_.size(); ++i) {
                if (ending < 0 || active_[i]->y1 < yMin) ending = int(i), yMin = active_[i]->y1;
            }
            if (p < pending_.size() && (ending < 0 || pending_[p]->y0 < yMin)) {
                Insert(p);
                continue;
            }
            if (ending < 0) break;
            for (int i = ending; i >= 0;) {
                const size_t walkEnd = End(size_t(i), yMin);
                i = -1;
                for (size_t k = walkEnd; k < active_.size() && i < 0; ++k) {
                    if (active_[k]->y1 == yMin) i = int(k);
                }
            }
        }
        return out_;
    }

private:
    static bool RightOf(const VqScreenEdge& e, float y, float x) {
        if (e.straight) return (e.x1 - e.x0) * (y - e.y0) - (x - e.x0) * (e.y1 - e.y0) > 0;
        return (e.y0 == y ? e.x0 : VqScreenEdgeXAt(e, y)) > x;
    }

    static VqTrapezoidSide Whole(const VqScreenEdge& e) {
        VqTrapezoidSide s;
        s.xTop = e.x0, s.xBottom = e.x1, s.straight = e.straight;
        s.cx = e.straight ? e.x1 : e.cx;
        s.cy = e.straight ? e.y1 : e.cy;
        return s;
    }

    // The pending pieces that start at the next height, or the split of a
    // left neighbour they start inside.
    void Insert(size_t& p) {
        const float y = pending_[p]->y0;
        size_t at = 0;
        while (p < pending_.size() && pending_[p]->y0 == y) {
            VqScreenEdge* n = pending_[p];
            while (at < active_.size() && !RightOf(*active_[at], y, n->x0)) ++at;
            if (at > 0 && n->fill1 && active_[at - 1]->y0 < y) {
                VqScreenEdge* left = active_[at - 1];
                records_.push_back(*left);
                VqScreenEdge* below = &records_.back();
                VqTrapezoidSide upper;
                VqCutScreenEdge(*below, y, upper);
                left->x1 = upper.xBottom, left->y1 = y, left->cx = upper.cx, left->cy = upper.cy;
                left->straight = upper.straight;
                active_.insert(active_.begin() + long(at - 1), below);
                return;
            }
            const float x = n->x0;
            while (p < pending_.size() && pending_[p]->y0 == y && pending_[p]->x0 == x) {
                active_.insert(active_.begin() + long(at++), pending_[p++]);
            }
        }
    }

    size_t End(size_t i, float y) {
        VqScreenEdge& e = *active_[i];
        const VqTrapezoidSide whole = Whole(e);
        if (e.fill1) {
            VqTrapezoidSide right = whole;
            for (size_t j = i; j-- > 0;) {
                VqScreenEdge& l = *active_[j];
                if (l.y0 == y) continue;
                const float top = l.y0;
                VqTrapezoidSide upper;
                VqCutScreenEdge(l, y, upper);
                Emit(top, y, upper, right, l.fill0);
                right = upper;
                if (!l.fill1) break;
            }
        }
        size_t j = i + 1;
        if (e.fill0) {
            VqTrapezoidSide left = whole;
            const VqFillStyle* fill = e.fill0;
            while (j < active_.size() && fill) {
                VqScreenEdge& r = *active_[j];
                if (r.y0 == y) {
                    ++j;
                    continue;
                }
                const float top = r.y0;
                VqTrapezoidSide side;
                const bool ends = r.y1 == y;
                if (ends) {
                    side = Whole(r);
                } else {
                    VqCutScreenEdge(r, y, side);
                }
                if (r.fill1) Emit(top, y, left, side, fill);
                left = side;
                fill = r.fill0;
                if (ends) {
                    active_.erase(active_.begin() + long(j));
                } else {
                    ++j;
                }
            }
        }
        active_.erase(active_.begin() + long(i));
        return j - 1;
    }

    void Emit(float top, float bottom, const VqTrapezoidSide& l, const VqTrapezoidSide& r, const VqFillStyle* fill) {
        if (!fill || bottom < clip_.yMin || top >= clip_.yMax) return;
        if (r.xTop < clip_.xMin && r.xBottom < clip_.xMin && (r.straight || r.cx < clip_.xMin)) return;
        if (l.xTop >= clip_.xMax && l.xBottom >= clip_.xMax && (l.straight || l.cx >= clip_.xMax)) return;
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
    std::deque<VqScreenEdge> records_;  // addresses stay put as splits are added
    std::vector<VqScreenEdge*> pending_;
    std::vector<VqScreenEdge*> active_;
    std::vector<VqTrapezoid> out_;
};

// ---- scenes ----

// A grid of circles and squares turned by 30 degrees, side by side over the
// stage, `count` shapes; every few cells a square of B holding a circle of C
// whose top starts inside B, and a pair of cells sharing an edge.
void BuildGrid(GenShape& shape, int count, int cell) {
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
                shape.Circle(x, y, r / 2, C, B, 6);
                break;
            default:
                shape.Polygon({{x - r, y - r}, {x, y - r}, {x, y + r}, {x - r, y + r}}, A);
                shape.Polygon({{x, y - r}, {x + r, y - r}, {x + r, y + r}, {x, y + r}}, C);
                break;
        }
    }
}

bool SameSide(const VqTrapezoidSide& a, const VqTrapezoidSide& b) {
    return a.xTop == b.xTop && a.xBottom == b.xBottom && a.straight == b.straight && a.cx == b.cx && a.cy == b.cy;
}

// Whether the prepared list is in the sweep's order: by top, then x, then
// the direction of the first leg, left first.
bool InSweepOrder(const VqScreenEdge* head) {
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
        EXPECT_GT(tess.lastSplits, 0) << c.name;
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
