// The scan-line tessellator judged pixel by pixel: generated shapes under
// many transforms are swept into a software rasteriser and compared with a
// point-in-region computation made here from the edges as drawn, and the
// trapezoids' exact area with the area the edges enclose.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <map>
#include <string>
#include <vector>

#include "render/draw_math.h"
#include "graphics/shape_edges.h"
#include "render/gl/band_sweep.h"
#include "render/gl/tessellator.h"
#include "swf/shape.h"
#include "tests/support/gen_shapes.h"
#include "tests/support/soft_raster.h"

namespace {

// The tests use these styles only as identities: fills are compared by address and never by
// content, and a failure message prints the index fill - gFills, 0 to 2.
VqFillStyle gFills[3];
VqFillStyle* const A = &gFills[0];
VqFillStyle* const B = &gFills[1];
VqFillStyle* const C = &gFills[2];
// Side of the square test image in pixels. It also sizes the reference grid and the clip, and the
// scene geometry is chosen to fit it.
constexpr int kSize = 200;

// ---- the reference: the edges as drawn, in screen space, in double ----

struct RefCurve {
    // A quadratic curve in pixels. Straight edges are stored in the same form, so the code below
    // needs no second case for them.
    double x[3], y[3];  // start, control, end
    const VqFillStyle* fill0;
    const VqFillStyle* fill1;
    double X(double t) const { return (1 - t) * (1 - t) * x[0] + 2 * (1 - t) * t * x[1] + t * t * x[2]; }
    double Y(double t) const { return (1 - t) * (1 - t) * y[0] + 2 * (1 - t) * t * y[1] + t * t * y[2]; }
};

// One y-monotone stretch [t0, t1] of a curve.
struct RefSpan {
    // Points into Reference::curves_, so a span is valid only while that vector keeps its storage.
    const RefCurve* curve;
    double t0, t1, yLow, yHigh;
};

// Recomputes from the drawn edges what the tessellator should have produced: Grid answers per
// pixel, Area and Boundary per fill. Spans hold pointers into the object's own curves_, so a copy
// of a Reference would still point at the curves of the object it was copied from.
class Reference {
public:
    Reference(const std::vector<VqShapeEdge>& edges, const VqMatrix& m) {
        // Only the sign matters later: a negative determinant means the matrix mirrors, which
        // swaps the two sides of every edge.
        determinant_ = double(m.scaleX) * m.scaleY - double(m.rotateSkew0) * m.rotateSkew1;
        curves_.reserve(edges.size());
        for (const VqShapeEdge& e : edges) {
            RefCurve c;
            // A straight edge takes its end point in place of the control point, so cx and cy are
            // not read for it.
            const double px[3] = {double(e.x0), double(e.straight ? e.x1 : e.cx), double(e.x1)};
            const double py[3] = {double(e.y0), double(e.straight ? e.y1 : e.cy), double(e.y1)};
            for (int i = 0; i < 3; ++i) {
                c.x[i] = px[i] * m.scaleX + py[i] * m.rotateSkew1 + m.translateX;
                c.y[i] = px[i] * m.rotateSkew0 + py[i] * m.scaleY + m.translateY;
            }
            // With the control point midway, X and Y are linear in t, and the turning point test
            // below finds no turn inside the edge.
            if (e.straight) c.x[1] = (c.x[0] + c.x[2]) / 2, c.y[1] = (c.y[0] + c.y[2]) / 2;
            c.fill0 = e.fill0, c.fill1 = e.fill1;
            curves_.push_back(c);
        }
        // Spans are made in a second pass, once curves_ has reached its final size, because
        // AddSpan stores the address of each curve.
        for (const RefCurve& c : curves_) {
            const double den = c.y[0] - 2 * c.y[1] + c.y[2];
            // Y'(t) is zero at this t. For y = 0, 10, 0 the denominator is -20 and t = -10 / -20 =
            // 0.5, so the curve is cut at its extreme, y = 5. A t of 0, 1 or outside that range
            // means the whole curve is already monotone, and -1 stands for the linear case.
            const double t = den != 0 ? (c.y[0] - c.y[1]) / den : -1;
            if (t > 0 && t < 1) {
                AddSpan(c, 0, t);
                AddSpan(c, t, 1);
            } else {
                AddSpan(c, 0, 1);
            }
        }
    }

    // The fill owning each pixel centre: the fill whose boundary (edges
    // with that fill on one side only) is crossed an odd number of times
    // to the right of the point.
    std::vector<const VqFillStyle*> Grid(const std::vector<const VqFillStyle*>& fills) const {
        // Each row is sampled once through its pixel centres. A pixel that no fill owns stays
        // null.
        std::vector<const VqFillStyle*> grid(size_t(kSize) * kSize, nullptr);
        for (int row = 0; row < kSize; ++row) {
            const double y = row + 0.5;
            std::vector<std::pair<double, const RefCurve*>> crossings;
            for (const RefSpan& s : spans_) {
                // The range is half open, so a vertex shared by an edge ending at y and one
                // starting there is counted once. A horizontal span has yLow == yHigh and never
                // passes.
                if (!(s.yLow <= y && y < s.yHigh)) continue;
                double lo = s.t0, hi = s.t1;
                const bool rising = s.curve->Y(hi) > s.curve->Y(lo);
                // Bisection needs Y to be monotone on the span, which the constructor's cut
                // ensures. The rising flag picks which end moves; 60 halvings shrink the interval
                // to the limit of double.
                for (int i = 0; i < 60; ++i) {
                    const double mid = (lo + hi) / 2;
                    ((s.curve->Y(mid) < y) == rising ? lo : hi) = mid;
                }
                crossings.push_back({s.curve->X((lo + hi) / 2), s.curve});
            }
            // Sorted from right to left, to match the column loop: a crossing is consumed once the
            // pixel centre lies to its left, and parity then carries over to the next column.
            std::sort(crossings.begin(), crossings.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            std::map<const VqFillStyle*, int> parity;
            size_t next = 0;
            for (int col = kSize - 1; col >= 0; --col) {
                const double x = col + 0.5;
                while (next < crossings.size() && crossings[next].first > x) {
                    const RefCurve* c = crossings[next++].second;
                    for (const VqFillStyle* f : fills) {
                        // An edge with the fill on both sides or on neither is not part of its
                        // boundary. An edge between A and B flips both, so stepping over it leaves
                        // one fill and enters the other.
                        if ((c->fill0 == f) != (c->fill1 == f)) parity[f] ^= 1;
                    }
                }
                const VqFillStyle* owner = nullptr;
                int owners = 0;
                for (const VqFillStyle* f : fills) {
                    if (parity[f]) owner = f, ++owners;
                }
                // Where two fills claim the same centre there is no single right answer. The
                // marker keeps such pixels, and their neighbours, out of the colour comparison.
                grid[size_t(row) * kSize + size_t(col)] = owners > 1 ? &ambiguous_ : owner;
            }
        }
        return grid;
    }

    // Green's theorem over the edges: fill1 lies to the right of travel
    // (with y down), unless the matrix mirrors.
    double Area(const VqFillStyle* f) const {
        double sum = 0;
        // Nodes of two-point Gauss quadrature, 0.5 ± 0.2887, each with weight 1/2. The rule is
        // exact up to degree three, and X (quadratic) times dY/dt (linear) is a cubic, so the
        // integral of x dy has no approximation error beyond rounding.
        const double g = 0.5 / std::sqrt(3.0);
        for (const RefCurve& c : curves_) {
            // +1 when the fill is only on the fill1 side, -1 when only on the fill0 side, 0 when
            // the edge is not its boundary. A 10 pixel square at the origin, travelled right,
            // down, left, up with its fill as fill1, sums to 10 * 10 = 100 from its right side
            // alone.
            const int sign = (c.fill1 == f) - (c.fill0 == f);
            if (!sign) continue;
            double integral = 0;
            for (double t : {0.5 - g, 0.5 + g}) {
                const double dy = 2 * (1 - t) * (c.y[1] - c.y[0]) + 2 * t * (c.y[2] - c.y[1]);
                integral += c.X(t) * dy / 2;
            }
            sum += sign * integral;
        }
        // Mirroring reverses the direction of travel around each region, so the sum comes out
        // negative and is turned back.
        return determinant_ < 0 ? -sum : sum;
    }

    // The length of a fill's boundary.
    double Boundary(const VqFillStyle* f) const {
        double sum = 0;
        for (const RefCurve& c : curves_) {
            // Uses the same one-side-only rule as Grid, so edges inside a fill add nothing to the
            // tolerance built from this length.
            if ((c.fill0 == f) == (c.fill1 == f)) continue;
            for (int i = 0; i < 16; ++i) {
                // The length is taken over 16 chords per curve, which is close enough for a
                // tolerance.
                sum += std::hypot(c.X((i + 1) / 16.0) - c.X(i / 16.0), c.Y((i + 1) / 16.0) - c.Y(i / 16.0));
            }
        }
        return sum;
    }

    static const VqFillStyle* Ambiguous() { return &ambiguous_; }

private:
    // The caller must pass an element of curves_, not a local copy, and a range on which Y is
    // monotone.
    void AddSpan(const RefCurve& c, double t0, double t1) {
        const double a = c.Y(t0), b = c.Y(t1);
        spans_.push_back({&c, t0, t1, std::min(a, b), std::max(a, b)});
    }

    // Only its address is used, as a value that differs from null and from each of the test fills.
    static inline VqFillStyle ambiguous_;
    std::vector<RefCurve> curves_;
    std::vector<RefSpan> spans_;
    double determinant_ = 1;
};

// ---- running the tessellator ----

VqClipRect WholeImage() {
    VqClipRect clip;
    clip.xMin = 0, clip.yMin = 0, clip.xMax = kSize, clip.yMax = kSize;
    return clip;
}

// Feeds every group of the shape to the tessellator. FillGroup reports through next where the
// following group starts, and the loop relies on that after a failed group too.
bool Tessellate(VqTessellator& tess, const VqShapeEdge* head, const VqMatrix& m, SoftRaster& raster) {
    bool ok = true;
    for (const VqShapeEdge* group = head; group;) {
        const VqShapeEdge* next;
        // FillGroup stands before ok in the condition, so a failure is remembered but the
        // remaining groups still run.
        ok = tess.FillGroup(m, nullptr, group, &next, raster) && ok;
        group = next;
    }
    return ok;
}

// The arguments are the rows of the map: x' = a * x + b * y and y' = c * x + d * y.
VqMatrix Linear(float a, float b, float c, float d) {
    VqMatrix m;
    m.scaleX = a, m.rotateSkew1 = b, m.rotateSkew0 = c, m.scaleY = d;
    return m;
}

// Twips around the origin to the middle of the image, through a linear map.
VqMatrix ToScreen(const VqMatrix& linear) {
    VqMatrix centre;
    centre.translateX = centre.translateY = kSize / 2;
    VqMatrix twips;
    twips.scaleX = twips.scaleY = 1.0f / 20;
    // The innermost matrix applies first: scale to pixels, then the linear map, then the move to
    // the centre. With the rotate 90 entry, the point (1000, 0) becomes (50, 0), then (0, 50),
    // then (100, 150).
    return VqConcatMatrix(centre, VqConcatMatrix(linear, twips));
}

// The verdict on one drawing. Interior counts the pixels whose colour was really compared, so a
// test can tell a clean result from one that compared almost nothing. Area errors are signed:
// drawn minus expected.
struct Coverage {
    int overlaps = 0;
    int interior = 0;
    int wrong = 0;
    std::string firstWrong;
    std::map<const VqFillStyle*, double> areaError;
    std::map<const VqFillStyle*, double> areaTolerance;
};

// Combines two checks that cover each other's gaps: colours are compared away from edges, and
// areas account for the strips along them.
Coverage Judge(const GenShape& shape, const VqMatrix& m, const SoftRaster& raster) {
    Coverage out;
    Reference ref(shape.original, m);
    const std::vector<const VqFillStyle*> fills = {A, B, C};
    const auto grid = ref.Grid(fills);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Counted for every pixel, also beside an edge: two trapezoids sharing a side must not
            // both paint a pixel.
            if (raster.HitsAt(x, y) > 1) ++out.overlaps;
            const VqFillStyle* expected = grid[size_t(y) * kSize + size_t(x)];
            // Pixels within a pixel of an edge are judged by the area only.
            bool inside = expected != Reference::Ambiguous() && x > 0 && y > 0 && x < kSize - 1 &&
                          y < kSize - 1;
            // The pixel is judged only if all nine references around it agree. Excluding the
            // image's outer ring above keeps these neighbour indices within the grid. Pixels
            // expected to be empty are judged as well, so stray paint counts as wrong.
            for (int dy = -1; dy <= 1 && inside; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (grid[size_t(y + dy) * kSize + size_t(x + dx)] != expected) inside = false;
                }
            }
            if (!inside) continue;
            ++out.interior;
            const VqFillStyle* got = raster.HitsAt(x, y) ? raster.FillAt(x, y) : nullptr;
            if (got != expected) {
                if (!out.wrong++) {
                    char where[32];
                    std::snprintf(where, sizeof where, "(%d, %d)", x, y);
                    out.firstWrong = where;
                }
            }
        }
    }
    for (const VqFillStyle* f : fills) {
        // A fill that was never emitted has no entry and counts as zero area, so its whole
        // expected area shows up as the error.
        const auto it = raster.area.find(f);
        out.areaError[f] = (it == raster.area.end() ? 0 : it->second) - ref.Area(f);
        // Curve pieces that come within a pixel of straight are drawn as
        // their chords: the boundary may move by a small fraction of a
        // pixel on average.
        out.areaTolerance[f] = 0.05 * ref.Boundary(f) + 0.5;
    }
    return out;
}

struct Scene {
    const char* name;
    std::function<void(GenShape&)> build;
};

const Scene kScenes[] = {
    {"concave star",
     [](GenShape& s) {
         // Ten vertices alternate between radius 75 and 30 pixels, starting at the top, since y
         // points down and the first angle is -90 degrees.
         std::vector<std::pair<int32_t, int32_t>> points;
         for (int i = 0; i < 10; ++i) {
             const double r = i % 2 ? 600 : 1500, a = i * M_PI / 5 - M_PI / 2;
             points.push_back({int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a)))});
         }
         s.Polygon(points, A);
     }},
    {"circle of curves", [](GenShape& s) { s.Circle(0, 0, 1500, A); }},
    {"ring", [](GenShape& s) {
         s.Circle(0, 0, 1500, A);
         // The inner circle has no fill inside and A outside. Its edges therefore flip A's parity
         // back off and subtract from A's area. It is off centre, so the ring's width varies.
         s.Circle(100, -80, 700, nullptr, A, 6);
     }},
    {"circle in a square", [](GenShape& s) {
         s.Polygon({{-1400, -1400}, {1400, -1400}, {1400, 1400}, {-1400, 1400}}, A);
         // Giving A as the outer fill makes each circle edge a border between B and A, so the
         // square stops where the circle starts and nothing is painted twice.
         s.Circle(0, 0, 900, B, A, 5);
     }},
    {"checkerboard", [](GenShape& s) {
         // Seven cells of 380 twips span 2660, so the board runs from -1330 to 1330 with cells of
         // 19 pixels. Each cell is outlined by itself, so an inner border is drawn once for either
         // neighbour.
         const int n = 7, cell = 380, origin = -n * cell / 2;
         for (int i = 0; i < n; ++i) {
             for (int j = 0; j < n; ++j) {
                 const int32_t x = origin + i * cell, y = origin + j * cell;
                 s.Polygon({{x, y}, {x + cell, y}, {x + cell, y + cell}, {x, y + cell}}, (i + j) % 2 ? A : B);
             }
         }
     }},
    {"three circles", [](GenShape& s) {
         // The circles stay apart: the first two have centres 1440 twips apart and radii adding up
         // to 1300, which leaves a gap of 7 pixels.
         s.Circle(-720, 0, 650, A);
         s.Circle(720, 0, 650, B, nullptr, 7);
         s.Circle(0, 1100, 400, C, nullptr, 12);
     }},
    {"small curves", [](GenShape& s) {
         // Radii run from 12 to 162 twips, that is from 0.6 to 8.1 pixels, so the smallest circle
         // is barely larger than a pixel.
         for (int i = 0; i < 6; ++i) s.Circle(-1200 + i * 480, (i % 3) * 500 - 500, 12 + i * 30, i % 2 ? A : B, nullptr, 24);
     }},
};

struct Transform {
    const char* name;
    VqMatrix linear;
};

// The first five have a positive determinant and the last five a negative one. In the skew and
// shear mirrors neither scale is negative, as in 0.5 * 0.5 - 0.55 * 0.65 = -0.1075, so mirroring
// cannot be detected from the signs of the scales.
const Transform kTransforms[] = {
    {"identity", Linear(1, 0, 0, 1)},
    {"scale", Linear(1.25f, 0, 0, 0.6f)},
    {"rotate 30", Linear(0.8660254f, -0.5f, 0.5f, 0.8660254f)},
    {"rotate 90", Linear(0, -1, 1, 0)},
    {"shear", Linear(0.8f, 0.4f, 0.15f, 0.8f)},
    {"mirror x", Linear(-1, 0, 0, 1)},
    {"mirror y", Linear(1.2f, 0, 0, -0.9f)},
    {"mirror through the skew terms", Linear(0, 1, 1, 0)},
    {"mirror by shear", Linear(0.5f, 0.65f, 0.55f, 0.5f)},
    {"rotate 135 and mirror", Linear(0.7071068f, 0.7071068f, 0.7071068f, -0.7071068f)},
};

TEST(Tessellate, EveryFillCoversItsRegionUnderEveryTransform) {
    for (const Scene& scene : kScenes) {
        GenShape shape;
        scene.build(shape);
        ASSERT_TRUE(shape.Finish()) << scene.name;
        for (const Transform& t : kTransforms) {
            const VqMatrix m = ToScreen(t.linear);
            for (const VqShapeEdge& e : shape.original) {  // the area check needs it all in view
                // A quadratic curve stays within the hull of its three points, so a box around
                // them is enough to show that the curve is in view.
                const VqDrawBox box = VqTransformBox(m, {float(std::min({e.x0, e.x1, e.cx})),
                                                         float(std::max({e.x0, e.x1, e.cx})),
                                                         float(std::min({e.y0, e.y1, e.cy})),
                                                         float(std::max({e.y0, e.y1, e.cy})), false});
                ASSERT_TRUE(box.xMin > 0 && box.yMin > 0 && box.xMax < kSize && box.yMax < kSize)
                    << scene.name << ", " << t.name;
            }
            VqTessellator tess;
            tess.clip = WholeImage();
            SoftRaster raster(kSize, kSize);
            ASSERT_TRUE(Tessellate(tess, shape.Head(), m, raster)) << scene.name << ", " << t.name;
            const Coverage c = Judge(shape, m, raster);
            const std::string what = std::string(scene.name) + ", " + t.name;
            EXPECT_EQ(c.overlaps, 0) << what;
            // Guards against a pass in which hardly any pixel was compared.
            EXPECT_GT(c.interior, 1000) << what;
            EXPECT_EQ(c.wrong, 0) << what << ": first at " << c.firstWrong;
            for (const auto& [fill, error] : c.areaError) {
                EXPECT_LE(std::fabs(error), c.areaTolerance.at(fill)) << what << ", fill " << (fill - gFills);
            }
        }
    }
}

}  // namespace

namespace {

VqMatrix Pixels() {  // twips to pixels, nothing else
    VqMatrix m;
    m.scaleX = m.scaleY = 1.0f / 20;
    return m;
}

TEST(Tessellate, HorizontalEdgesAloneDrawNothing) {
    GenShape shape;
    shape.Line(0, 400, 2000, 400, A, nullptr);
    shape.Line(2000, 400, 0, 400, nullptr, A);
    shape.Line(100, 900, 1500, 900, A, B);
    ASSERT_TRUE(shape.Finish(false));
    VqTessellator tess;
    tess.clip = WholeImage();
    VqScreenEdge* head;
    int32_t count;
    const VqShapeEdge* next;
    // Calls the preparation step alone first, to show that the edges are dropped there and not
    // merely drawn with zero height later.
    ASSERT_TRUE(tess.PrepareScreenEdges(Pixels(), shape.Head(), &next, &head, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(head, nullptr);
    SoftRaster raster(kSize, kSize);
    EXPECT_TRUE(Tessellate(tess, shape.Head(), Pixels(), raster));
    EXPECT_EQ(raster.count, 0);
}

TEST(Tessellate, AMirroredInstanceFillsTheMirroredRegions) {
    GenShape shape;
    shape.Polygon({{200, 200}, {1800, 300}, {900, 1900}}, A);
    shape.Circle(2600, 1000, 600, B);
    ASSERT_TRUE(shape.Finish());
    VqMatrix plain = Pixels();
    VqMatrix mirrored = plain;
    mirrored.scaleX = -plain.scaleX;
    // With this shift x becomes 200 - x, so the centre x + 0.5 lands on (199 - x) + 0.5. Column x
    // must therefore match column kSize - 1 - x.
    mirrored.translateX = kSize;
    SoftRaster a(kSize, kSize), b(kSize, kSize);
    VqTessellator tess;
    tess.clip = WholeImage();
    ASSERT_TRUE(Tessellate(tess, shape.Head(), plain, a));
    ASSERT_TRUE(Tessellate(tess, shape.Head(), mirrored, b));
    int same = 0, filled = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const VqFillStyle* left = a.HitsAt(x, y) ? a.FillAt(x, y) : nullptr;
            const VqFillStyle* right = b.HitsAt(kSize - 1 - x, y) ? b.FillAt(kSize - 1 - x, y) : nullptr;
            same += left == right;
            filled += left != nullptr;
        }
    }
    // Two blank images would agree everywhere; this makes sure that something was drawn.
    EXPECT_GT(filled, 3000);
    // Pixel centres on a shared edge may fall either way; nothing else may.
    EXPECT_GE(same, kSize * kSize - 8);
    EXPECT_NEAR(a.area[A], b.area[A], 0.01);
    EXPECT_NEAR(a.area[B], b.area[B], 0.01);
}

TEST(Tessellate, AnEdgeStartingInsideAFillSplitsItsLeftNeighbour) {
    // A diamond of B whose top vertex lies inside a square of A.
    GenShape shape;
    shape.Polygon({{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}}, A);
    shape.Polygon({{1000, 600}, {1500, 1100}, {1000, 1600}, {500, 1100}}, B, A);
    ASSERT_TRUE(shape.Finish());
    VqTessellator tess;
    tess.clip = WholeImage();
    SoftRaster raster(kSize, kSize);
    raster.keep = true;
    ASSERT_TRUE(Tessellate(tess, shape.Head(), Pixels(), raster));
    EXPECT_EQ(tess.lastRegionCuts, 1);
    // Above the diamond's top, A is one trapezoid from the square's top
    // edge; below, it is cut at the diamond's corners.
    int endingAtTop = 0;
    for (const VqTrapezoid& t : raster.kept) {
        EXPECT_FALSE(t.top < 30 && t.bottom > 30) << t.top << ".." << t.bottom;
        endingAtTop += t.top == 0 && t.bottom == 30 && t.fill == A;
    }
    EXPECT_EQ(endingAtTop, 1);
    const Coverage c = Judge(shape, Pixels(), raster);
    EXPECT_EQ(c.overlaps, 0);
    EXPECT_EQ(c.wrong, 0) << c.firstWrong;
    EXPECT_NEAR(raster.area[A], 100 * 100 - 50 * 50 / 2.0, 0.01);
    EXPECT_NEAR(raster.area[B], 50 * 50 / 2.0, 0.01);
}

TEST(Tessellate, PiecesThatCrossAreSweptInTheirNewOrder) {
    // A square of A crossed corner to corner by two pieces with A on both
    // sides: the regions on either side of the crossing swap places there,
    // and the square is covered once, without gaps.
    struct Case {
        const char* name;
        bool curved;
    } cases[] = {{"straight", false}, {"curved", true}};
    for (const Case& c : cases) {
        GenShape shape;
        shape.Polygon({{-1400, -1400}, {1400, -1400}, {1400, 1400}, {-1400, 1400}}, A);
        if (c.curved) {
            shape.Curve(-1200, -1200, 200, -1200, 1200, 1200, A, A);
            shape.Curve(1200, -1200, -200, -1200, -1200, 1200, A, A);
        } else {
            shape.Line(-1200, -1200, 1200, 1200, A, A);
            shape.Line(1200, -1200, -1200, 1200, A, A);
        }
        ASSERT_TRUE(shape.Finish(false)) << c.name;
        for (const Transform& t : {kTransforms[0], kTransforms[2], kTransforms[4], kTransforms[6]}) {
            VqTessellator tess;
            tess.clip = WholeImage();
            SoftRaster raster(kSize, kSize);
            const VqMatrix m = ToScreen(t.linear);
            ASSERT_TRUE(Tessellate(tess, shape.Head(), m, raster)) << c.name << ", " << t.name;
            EXPECT_EQ(tess.lastCrossings, 1) << c.name << ", " << t.name;
            const Coverage judged = Judge(shape, m, raster);
            EXPECT_EQ(judged.overlaps, 0) << c.name << ", " << t.name;
            EXPECT_EQ(judged.wrong, 0) << c.name << ", " << t.name << ": " << judged.firstWrong;
            const VqMatrix& l = t.linear;
            const double scale = std::fabs(double(l.scaleX) * l.scaleY - double(l.rotateSkew0) * l.rotateSkew1);
            EXPECT_NEAR(raster.area[A], 140.0 * 140.0 * scale, 0.5)
                << c.name << ", " << t.name;
        }
    }
}

TEST(Tessellate, ATangleOfCrossingsEndsWithinItsBudget) {
    // 600 long lines between random points of the square's sides cross
    // some 90,000 times, far more than a group may sweep: the sweep takes
    // the crossings it may and draws the rest in the order they came.
    GenShape shape;
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % 3600) - 1800;
    };
    for (int i = 0; i < 600; ++i) shape.Line(next(), -1800, next(), 1800, A, A);
    ASSERT_TRUE(shape.Finish(false));
    VqTessellator tess;
    tess.clip = WholeImage();
    SoftRaster raster(kSize, kSize);
    ASSERT_TRUE(Tessellate(tess, shape.Head(), ToScreen(Linear(1, 0, 0, 1)), raster));
    EXPECT_EQ(tess.lastScreenEdges, 600);
    EXPECT_GT(tess.lastCrossings, 10000);
    EXPECT_LE(tess.lastCrossings, 32 * 600 + 4096);
    EXPECT_TRUE(raster.finite);
}

TEST(Tessellate, EdgesEndingAtOneHeightAreProcessedLeftToRight) {
    // Three triangles pointing down, their tips all at y = 80 pixels.
    GenShape shape;
    for (int i = 0; i < 3; ++i) {
        const int32_t x = 200 + i * 1200;
        // The tops are staggered at 20, 25 and 30 pixels while the tips at x = 35, 95 and 155
        // share one height, so the three triangles start apart but end together.
        shape.Polygon({{x, 400 + i * 100}, {x + 1000, 400 + i * 100}, {x + 500, 1600}}, i == 1 ? B : A);
    }
    ASSERT_TRUE(shape.Finish());
    VqTessellator tess;
    tess.clip = WholeImage();
    SoftRaster raster(kSize, kSize);
    raster.keep = true;
    ASSERT_TRUE(Tessellate(tess, shape.Head(), Pixels(), raster));
    std::vector<float> tips;
    for (const VqTrapezoid& t : raster.kept) {
        // At a tip the left and right sides meet, so the left side's lower x is the tip itself.
        // The list keeps the order of raster.kept, which the sort check below relies on.
        if (t.bottom == 80) tips.push_back(t.left.xBottom);
    }
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_TRUE(std::is_sorted(tips.begin(), tips.end()));
    const Coverage c = Judge(shape, Pixels(), raster);
    EXPECT_EQ(c.overlaps, 0);
    EXPECT_EQ(c.wrong, 0) << c.firstWrong;
}

TEST(Tessellate, ThinTrapezoidsAreSkippedOnlyWhenCalibrated) {
    struct Case {
        float top, bottom;
        bool drawnWhenCalibrated;
    } cases[] = {
        {10.2f, 10.4f, false},   // inside one row, above its sample
        {10.6f, 10.9f, false},   // inside one row, below its sample
        {10.2f, 10.6f, true},    // across the sample
        {10.7f, 11.3f, false},   // two rows, missing both samples
        {10.7f, 11.6f, true},    // two rows, reaching the second sample
        {10.45f, 10.498f, true}, // within the band's tolerance
        {10.7f, 12.1f, true},    // three rows: always drawn
    };
    for (const Case& c : cases) {
        GenShape shape;
        // Heights are rounded to whole twips, a twentieth of a pixel. So 10.498 * 20 = 209.96
        // becomes 210, and that case is really drawn from 10.45 to 10.5.
        const int32_t top = int32_t(std::lround(c.top * 20)), bottom = int32_t(std::lround(c.bottom * 20));
        shape.Polygon({{200, top}, {1800, top}, {1800, bottom}, {200, bottom}}, A);
        ASSERT_TRUE(shape.Finish());
        for (bool calibrated : {false, true}) {
            VqTessellator tess;
            tess.clip = WholeImage();
            // Places the sample of row n at n + 0.5. Without this call even the thinnest case is
            // expected to give its one trapezoid.
            if (calibrated) tess.SetSampleOffset(0.5f);
            SoftRaster raster(kSize, kSize);
            ASSERT_TRUE(Tessellate(tess, shape.Head(), Pixels(), raster));
            EXPECT_EQ(raster.count, calibrated && !c.drawnWhenCalibrated ? 0 : 1)
                << c.top << ".." << c.bottom << (calibrated ? " calibrated" : "");
        }
    }
}

TEST(Tessellate, TrapezoidsOutsideTheClipAreNotEmitted) {
    GenShape shape;
    shape.Polygon({{0, 0}, {400, 0}, {400, 400}, {0, 400}}, A);          // 0..20 px
    shape.Polygon({{1000, 1000}, {1400, 1000}, {1400, 1400}, {1000, 1400}}, B);  // 50..70 px
    ASSERT_TRUE(shape.Finish());
    VqTessellator tess;
    // Each square meets this clip at a single corner, A at (20, 20) and B at (50, 50), so the test
    // pins down how equality is treated on each side.
    tess.clip.xMin = 20, tess.clip.yMin = 20, tess.clip.xMax = 50, tess.clip.yMax = 50;
    SoftRaster raster(kSize, kSize);
    ASSERT_TRUE(Tessellate(tess, shape.Head(), Pixels(), raster));
    // A touches the clip's left and top edge and is emitted; B touches its
    // right and bottom edge and is not.
    EXPECT_EQ(raster.count, 1);
    EXPECT_EQ(raster.area.count(A), 1u);
    EXPECT_EQ(raster.area.count(B), 0u);
}

TEST(Tessellate, RunningOutOfMemoryAbandonsTheGroupAndRecovers) {
    GenShape big;
    // Forty circles of radius 200 on a grid with a step of 450, so they do not overlap and need
    // far more than the small limits set below.
    for (int i = 0; i < 40; ++i) big.Circle(200 + (i % 8) * 450, 200 + (i / 8) * 450, 200, i % 2 ? A : B);
    ASSERT_TRUE(big.Finish());
    GenShape small;
    small.Polygon({{0, 0}, {400, 0}, {200, 400}}, A);
    ASSERT_TRUE(small.Finish());
    VqTessellatorLimits pool;  // every chunk full
    pool.firstChunk = 16;
    pool.chunks = 3;
    VqTessellatorLimits memory;  // a chunk that cannot be had
    memory.firstChunk = 16;
    memory.firstActive = 2;
    // Room for the first chunk of 16 edges and the first two active slots, with 200 bytes to
    // spare, so the start succeeds and a later request is refused.
    memory.memoryBudget = 16 * sizeof(VqScreenEdge) + 2 * VqTessellator::kActiveSlotBytes + 200;
    VqTessellatorLimits active = memory;  // an active array that cannot grow
    // A large first chunk takes the edge storage out of play. With 8 spare bytes, what runs out is
    // the growth of the active array beyond two slots.
    active.firstChunk = 4000;
    active.memoryBudget = 4000 * sizeof(VqScreenEdge) + 2 * VqTessellator::kActiveSlotBytes + 8;
    for (const VqTessellatorLimits& limits : {pool, memory, active}) {
        VqTessellator tess(limits);
        tess.clip = WholeImage();
        SoftRaster raster(kSize, kSize);
        EXPECT_FALSE(Tessellate(tess, big.Head(), Pixels(), raster));
        // Drops whatever the failed run had already emitted, so the area below comes from the
        // small triangle alone. The tessellator is deliberately the same one, to show that it can
        // be used again.
        raster.Clear();
        EXPECT_TRUE(Tessellate(tess, small.Head(), Pixels(), raster));
        EXPECT_NEAR(raster.area[A], 20 * 20 / 2.0, 0.01);
    }
    // An emitter that fails ends the group at once.
    VqTessellator tess;
    tess.clip = WholeImage();
    SoftRaster raster(kSize, kSize);
    raster.failAt = 3;
    EXPECT_FALSE(Tessellate(tess, big.Head(), Pixels(), raster));
    // Calls are counted from zero and the failing one is included: 0, 1 and 2 succeed, 3 fails,
    // and no further call follows.
    EXPECT_EQ(raster.count, 4);
}

TEST(Tessellate, DegenerateAndHostileGeometryStaysFiniteAndBounded) {
    GenShape shape;
    shape.Line(100, 100, 100, 100, A, B);            // a point
    shape.Line(100, 100, 101, 103, A, nullptr);      // far below a pixel
    shape.Curve(0, 0, 0, 0, 0, 0, A, B);             // a curve that is a point
    shape.Curve(10, 10, 11, 12, 10, 14, nullptr, A); // a curve below a pixel
    shape.Polygon({{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN + 7}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX - 3}}, A);
    shape.Curve(INT32_MIN, 0, INT32_MAX, INT32_MAX, INT32_MIN, 5, B, A);
    shape.Curve(-5, INT32_MIN, INT32_MAX, 0, 5, INT32_MAX, B, nullptr);
    shape.Polygon({{0, 0}, {2000, 40}, {0, 80}}, B);
    ASSERT_TRUE(shape.Finish(false));
    const float big = 32767.99f, tiny = 1.0f / 65536;
    // Besides huge and tiny scales, the list has an all-zero matrix, which collapses everything to
    // a point, and one of all ones, which collapses it to a line. The nested product reaches
    // entries of about 3.5e13.
    const VqMatrix matrices[] = {
        Pixels(), Linear(big, 0, 0, big), Linear(big, big, -big, big), Linear(tiny, 0, 0, tiny),
        Linear(0, 0, 0, 0), Linear(1, 1, 1, 1), Linear(-big, tiny, big, -tiny),
        VqConcatMatrix(Linear(big, 0, 0, big), VqConcatMatrix(Linear(big, 0, 0, big), Linear(big, big, big, -big))),
    };
    for (const VqMatrix& linear : matrices) {
        // Both nonzero offsets lie outside the range of a 32-bit integer, so a coordinate
        // converted without a limit would overflow.
        for (float offset : {0.0f, 3.0e9f, -1.0e30f}) {
            VqMatrix m = linear;
            m.translateX = m.translateY = offset;
            VqTessellator tess;
            tess.clip = WholeImage();
            SoftRaster raster(kSize, kSize);
            // The result is ignored on purpose: giving up on such input is acceptable, emitting a
            // coordinate that is not finite is not.
            Tessellate(tess, shape.Head(), m, raster);
            EXPECT_TRUE(raster.finite) << m.scaleX << " " << offset;
            for (const auto& [fill, area] : raster.area) EXPECT_TRUE(std::isfinite(area));
        }
    }
}

TEST(Tessellate, AMillionEdgesInOneGroupEndInBoundedTime) {
    // A grid of small diamonds, each sharing corners with its neighbours,
    // all one group: 250,000 diamonds of four edges.
    GenShape shape;
    shape.edges.reserve(1000000);
    for (int i = 0; i < 500; ++i) {
        for (int j = 0; j < 500; ++j) {
            // The step of 8 twips equals a diamond's width, so 500 of them span 4000 twips, the
            // full 200 pixels, and neighbours meet only at their corners.
            const int32_t x = i * 8, y = j * 8;
            shape.Polygon({{x + 4, y}, {x + 8, y + 4}, {x + 4, y + 8}, {x, y + 4}}, (i + j) % 2 ? A : B);
        }
    }
    ASSERT_TRUE(shape.Finish(false));
    VqTessellator tess;
    tess.clip = WholeImage();
    SoftRaster raster(kSize, kSize);
    const VqMatrix m = Pixels();  // the whole image, diamonds of 0.4 pixels

    // Timing starts after the shape is built, so it covers the tessellator and the rasteriser
    // receiving its output.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Tessellate(tess, shape.Head(), m, raster));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // All the edges are diagonal, so none is dropped as horizontal and the count must be exactly
    // 250,000 * 4.
    EXPECT_EQ(tess.lastScreenEdges, 1000000);
    // Each diamond covers 0.4 * 0.4 / 2 = 0.08 square pixels, 20000 in total or half the image.
    // Only the area is checked, as shapes smaller than a pixel leave no interior pixels to
    // compare.
    EXPECT_NEAR(raster.area[A] + raster.area[B], 500 * 500 * 0.4 * 0.4 / 2, 1.0);
    EXPECT_LT(seconds, 60.0);  // a few seconds with the sanitizers
}

// A mosaic of cells sharing their corners (pieces that start together at
// one point, ties the sort breaks by direction) with circles over it:
// ordered by the radix sort and by the merge sort, the group sweeps into
// the same trapezoids in the same order.
TEST(Tessellate, TheRadixAndMergeSortsGiveOneSweep) {
    GenShape shape;
    constexpr int32_t kCells = 30, kPitch = 300;
    std::mt19937 rng(3);
    auto corner = [&](int32_t i, int32_t j) {
        const bool inner = i > 0 && j > 0 && i < kCells && j < kCells;
        std::mt19937 at(uint32_t(i * 1000 + j));
        const int32_t dx = inner ? int32_t(at() % 121) - 60 : 0, dy = inner ? int32_t(at() % 121) - 60 : 0;
        return std::pair<int32_t, int32_t>{i * kPitch + dx, j * kPitch + dy};
    };
    for (int32_t j = 0; j < kCells; ++j) {
        for (int32_t i = 0; i < kCells; ++i) {
            shape.Polygon({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)}, (i + j) % 2 ? A : B);
        }
    }
    for (int32_t k = 0; k < 40; ++k) shape.Circle(int32_t(rng() % 9000), int32_t(rng() % 9000), 200 + int32_t(rng() % 300), C);
    ASSERT_TRUE(shape.Finish(true));
    VqMatrix m;
    m.scaleX = m.scaleY = float(kSize) / float(kCells * kPitch);
    SoftRaster sorted[2] = {SoftRaster(kSize, kSize), SoftRaster(kSize, kSize)};
    for (int way = 0; way < 2; ++way) {
        VqTessellator tess;
        tess.clip = WholeImage();
        tess.radixSortFrom = way == 0 ? 65 : INT32_MAX;
        sorted[way].keep = true;
        ASSERT_TRUE(Tessellate(tess, shape.Head(), m, sorted[way]));
        ASSERT_GT(tess.lastScreenEdges, 2000);
    }
    ASSERT_EQ(sorted[0].kept.size(), sorted[1].kept.size());
    auto same = [](const VqTrapezoidSide& a, const VqTrapezoidSide& b) {
        return a.xTop == b.xTop && a.xBottom == b.xBottom && a.cx == b.cx && a.cy == b.cy && a.straight == b.straight;
    };
    for (size_t i = 0; i < sorted[0].kept.size(); ++i) {
        const VqTrapezoid& a = sorted[0].kept[i];
        const VqTrapezoid& b = sorted[1].kept[i];
        ASSERT_TRUE(a.top == b.top && a.bottom == b.bottom && a.fill == b.fill && same(a.left, b.left) &&
                    same(a.right, b.right))
            << "trapezoid " << i;
    }
}

// Circles in a grid with tall curved stripes between their columns: many
// edges, none crossing, pieces that reach through every band of rows.
void BuildCirclesAndStripes(GenShape& s, int32_t cells) {
    for (int32_t i = 0; i < cells; ++i) {
        for (int32_t j = 0; j < cells; ++j) {
            s.Circle((10 * i + 5) * 20, (10 * j + 5) * 20, 72, (i + j) % 2 ? A : B, nullptr, 12);
        }
    }
    const int32_t top = 2 * 20, bottom = (10 * cells - 2) * 20, middle = (top + bottom) / 2;
    for (int32_t i = 1; i < cells; ++i) {
        const int32_t x0 = 10 * i * 20 - 12, x1 = x0 + 24, bulge = 16;
        s.Curve(x0, top, x0 + bulge, middle, x0, bottom, nullptr, C);
        s.Line(x0, bottom, x1, bottom, nullptr, C);
        s.Curve(x1, bottom, x1 + bulge, middle, x1, top, nullptr, C);
        s.Line(x1, top, x0, top, nullptr, C);
    }
}

// A large group swept in bands on worker threads covers every pixel as the
// one sweep of it does: the bands meet without a gap or a trapezoid drawn
// twice, the pieces cut at their edges keep their fills.
TEST(BandSweep, BandsCoverWhatOneSweepCovers) {
    constexpr int32_t kCells = 40, kSide = 10 * kCells;
    GenShape s;
    BuildCirclesAndStripes(s, kCells);
    ASSERT_TRUE(s.Finish(true));
    ASSERT_GE(int32_t(s.edges.size()), VqBandSweep::kMinEdges);
    VqMatrix m;
    m.scaleX = m.scaleY = 1.0f / 20;
    VqTessellator whole;
    whole.clip = VqClipRect{0, 0, kSide, kSide};
    whole.SetSampleOffset(0.5f);
    SoftRaster one(kSide, kSide);
    const VqShapeEdge* next = nullptr;
    ASSERT_TRUE(whole.FillGroup(m, nullptr, s.Head(), &next, one));
    for (int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        VqBandSweep bands;
        bands.threads = threads;
        SoftRaster banded(kSide, kSide);
        bool wasBanded = false;
        ASSERT_TRUE(bands.FillGroup(whole, m, nullptr, s.Head(), &next, banded, &wasBanded));
        ASSERT_TRUE(wasBanded);
        EXPECT_EQ(next, nullptr);
        EXPECT_EQ(bands.lastBands, std::min(kSide / VqBandSweep::kMinBandRows, threads * 3));
        EXPECT_EQ(bands.lastTrapezoids, banded.count);
        int32_t differing = 0, overlapping = 0;
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                overlapping += one.HitsAt(x, y) > 1;
                const bool same = one.HitsAt(x, y) == banded.HitsAt(x, y) &&
                                  (!one.HitsAt(x, y) || one.FillAt(x, y) == banded.FillAt(x, y));
                if (!same && !differing++) ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(overlapping, 0);
        // The stripes' sides are cut at every band's edges.
        EXPECT_GT(banded.count, one.count);
        EXPECT_LT(banded.count, one.count + (kCells - 1) * 3 * bands.lastBands);
        EXPECT_EQ(bands.lastSweptHere, 0);
    }
    // Bands whose trapezoids may not wait in memory are swept again on the
    // caller's thread: the same cover.
    VqBandSweep bands;
    bands.threads = 3;
    bands.waitingBytes = 0;
    SoftRaster banded(kSide, kSide);
    bool wasBanded = false;
    ASSERT_TRUE(bands.FillGroup(whole, m, nullptr, s.Head(), &next, banded, &wasBanded));
    EXPECT_EQ(bands.lastSweptHere, bands.lastBands);
    EXPECT_EQ(bands.lastTrapezoids, banded.count);
    EXPECT_EQ(banded.hits, one.hits);
    EXPECT_EQ(banded.fills, one.fills);
}

TEST(BandSweep, SmallGroupsAndFailingEmittersEndCleanly) {
    GenShape small;
    small.Circle(1000, 1000, 800, A);
    ASSERT_TRUE(small.Finish(true));
    VqMatrix m;
    m.scaleX = m.scaleY = 1.0f / 20;
    VqTessellator settings;
    settings.clip = VqClipRect{0, 0, 400, 400};
    VqBandSweep bands;
    bands.threads = 4;
    SoftRaster raster(400, 400);
    const VqShapeEdge* next = nullptr;
    bool banded = true;
    EXPECT_FALSE(bands.FillGroup(settings, m, nullptr, small.Head(), &next, raster, &banded));
    EXPECT_FALSE(banded) << "too few edges: the caller sweeps it";
    EXPECT_EQ(raster.count, 0);

    GenShape large;
    BuildCirclesAndStripes(large, 40);
    ASSERT_TRUE(large.Finish(true));
    SoftRaster whole(400, 400);
    ASSERT_TRUE(bands.FillGroup(settings, m, nullptr, large.Head(), &next, whole, &banded));
    // The emitter runs out of memory at the first trapezoid, in the middle
    // and at the last: the workers stop and the group fails.
    for (int64_t failAt : {int64_t(0), whole.count / 2, whole.count - 1}) {
        SCOPED_TRACE(failAt);
        SoftRaster failing(400, 400);
        failing.failAt = failAt;
        EXPECT_FALSE(bands.FillGroup(settings, m, nullptr, large.Head(), &next, failing, &banded));
        EXPECT_TRUE(banded);
    }
    // Out of memory in the workers' tessellators: the same.
    VqTessellatorLimits tight;
    tight.memoryBudget = 64 * 1024;
    VqBandSweep starved(tight);
    starved.threads = 4;
    SoftRaster raster2(400, 400);
    EXPECT_FALSE(starved.FillGroup(settings, m, nullptr, large.Head(), &next, raster2, &banded));
    EXPECT_TRUE(banded);
}

}  // namespace
