// Load-time edge normalisation: degenerate and collinear edges, merging of
// coincident edges, the fill-side fix-up, and the scan-line property that
// the tessellator depends on, checked over many generated shapes and the
// shapes of movies no one here wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>

#include "graphics/radix_sort.h"
#include "graphics/shape_edges.h"
#include "swf/font.h"
#include "swf/load_target.h"
#include "swf/morph.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "tests/support/bench_movies.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/shape_writer.h"

namespace {

VqFillStyle gA, gB;
VqLineStyle gLine;
VqFillStyle* const A = &gA;
VqFillStyle* const B = &gB;

VqShapeEdge Straight(int32_t x0, int32_t y0, int32_t x1, int32_t y1, VqFillStyle* f0, VqFillStyle* f1,
                     VqLineStyle* line = nullptr) {
    VqShapeEdge e{};
    e.straight = 1;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.fill0 = f0, e.fill1 = f1, e.line = line;
    return e;
}

VqShapeEdge Curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, VqFillStyle* f0,
                  VqFillStyle* f1, VqLineStyle* line = nullptr) {
    VqShapeEdge e = Straight(x0, y0, x1, y1, f0, f1, line);
    e.straight = 0;
    e.cx = cx, e.cy = cy;
    return e;
}

std::vector<VqShapeEdge*> Live(const VqEdgeList& list) {
    std::vector<VqShapeEdge*> out;
    for (VqShapeEdge* e = list.head; e; e = e->next) out.push_back(e);
    return out;
}

TEST(PrepareEdges, CollinearCurvesBecomeStraightWithAStrokeOnlySpike) {
    struct Case {
        const char* what;
        VqShapeEdge edge;
        int liveEdges;
        int32_t spike[4];  // from, to; unused when there is no spike
        bool spikeFirst;
    } cases[] = {
        {"control between", Curve(0, 0, 50, 50, 100, 100, A, nullptr, &gLine), 1, {}, false},
        {"control beyond", Curve(0, 0, 150, 150, 100, 100, A, nullptr, &gLine), 2, {100, 100, 150, 150}, false},
        {"control behind", Curve(0, 0, -50, -50, 100, 100, A, nullptr, &gLine), 2, {-50, -50, 0, 0}, true},
        {"behind, no stroke", Curve(0, 0, -50, -50, 100, 100, A, nullptr), 1, {}, false},
        {"control at the start", Curve(0, 0, 0, 0, 100, 0, A, nullptr, &gLine), 1, {}, false},
        {"control at the end", Curve(0, 0, 100, 0, 100, 0, A, nullptr, &gLine), 1, {}, false},
    };
    for (Case c : cases) {
        VqShapeEdge edges[2] = {c.edge, Straight(100, 100, 0, 0, nullptr, nullptr, &gLine)};
        edges[0].groupStart = 1;
        VqEdgeList list;
        VqLinkEdges(list, edges, 2);
        ASSERT_TRUE(VqPrepareEdges(list));
        auto live = Live(list);
        ASSERT_EQ(int(live.size()), c.liveEdges + 1) << c.what;
        EXPECT_EQ(list.count, c.liveEdges + 1);
        VqShapeEdge* main = c.spikeFirst ? live[1] : live[0];
        EXPECT_EQ(main, &edges[0]) << c.what;
        EXPECT_EQ(main->straight, 1) << c.what;
        EXPECT_EQ(main->fill0 ? main->fill0 : main->fill1, A) << c.what;
        EXPECT_EQ(live[0]->groupStart, 1) << c.what;  // the flag moves to an inserted first edge
        if (c.liveEdges == 2) {
            VqShapeEdge* spike = c.spikeFirst ? live[0] : live[1];
            EXPECT_EQ(spike->x0, c.spike[0]) << c.what;
            EXPECT_EQ(spike->y0, c.spike[1]) << c.what;
            EXPECT_EQ(spike->x1, c.spike[2]) << c.what;
            EXPECT_EQ(spike->y1, c.spike[3]) << c.what;
            EXPECT_EQ(spike->fill0, nullptr);
            EXPECT_EQ(spike->fill1, nullptr);
            EXPECT_EQ(spike->line, &gLine);
            EXPECT_EQ(list.extra.Count(), 1);
        }
        for (size_t i = 0; i < live.size(); ++i) EXPECT_EQ(live[i]->prev, i ? live[i - 1] : nullptr);
    }
}

TEST(PrepareEdges, ZeroLengthEdges) {
    VqShapeEdge edges[] = {
        Straight(10, 10, 10, 10, A, nullptr),         // removed; its group flag passes on
        Curve(10, 10, 10, 10, 10, 10, A, nullptr),    // removed
        Curve(10, 10, 60, 10, 10, 10, A, nullptr),    // a closed loop: straight to its control
        Straight(60, 10, 60, 60, A, nullptr),
    };
    edges[0].groupStart = 1;
    VqEdgeList list;
    VqLinkEdges(list, edges, 4);
    ASSERT_TRUE(VqPrepareEdges(list));
    auto live = Live(list);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0], &edges[2]);
    EXPECT_EQ(live[0]->groupStart, 1);
    EXPECT_EQ(live[0]->straight, 1);
    EXPECT_EQ(live[0]->x1, 60);
    EXPECT_EQ(live[0]->y1, 10);
    EXPECT_EQ(list.head->prev, nullptr);
}

TEST(MergeCoincidentEdges, SharedEdgesMergeWithinAGroupOnly) {
    struct Case {
        const char* what;
        std::vector<VqShapeEdge> edges;
        bool secondGroup;  // the duplicate starts a group of its own
        int live;
        VqFillStyle* fill0;
        VqFillStyle* fill1;
    } cases[] = {
        {"stored twice, opposite directions",
         {Straight(0, 0, 0, 100, A, nullptr), Straight(0, 100, 0, 0, B, nullptr)}, false, 1, A, B},
        {"stored twice, same direction, fill0 then fill1",
         {Straight(0, 0, 0, 100, A, nullptr), Straight(0, 0, 0, 100, nullptr, B)}, false, 1, A, B},
        {"identical curves", {Curve(0, 0, 50, 20, 100, 100, nullptr, A), Curve(100, 100, 50, 20, 0, 0, nullptr, B)},
         false, 1, B, A},
        {"same ends, different controls",
         {Curve(0, 0, 50, 20, 100, 100, A, nullptr), Curve(0, 0, 20, 50, 100, 100, nullptr, B)}, false, 2, A,
         nullptr},
        {"in different groups", {Straight(0, 0, 0, 100, A, nullptr), Straight(0, 100, 0, 0, B, nullptr)}, true, 2, A,
         nullptr},
        {"three copies", {Straight(0, 0, 0, 100, A, nullptr), Straight(0, 0, 0, 100, B, nullptr),
                          Straight(0, 100, 0, 0, A, nullptr)}, false, 1, A, A},
    };
    for (Case& c : cases) {
        std::vector<VqShapeEdge> edges = c.edges;
        // A line-only edge between them must survive untouched.
        edges.insert(edges.begin() + 1, Straight(500, 500, 0, 0, nullptr, nullptr, &gLine));
        if (c.secondGroup) edges[2].groupStart = 1;
        VqEdgeList list;
        VqLinkEdges(list, edges.data(), int32_t(edges.size()));
        ASSERT_TRUE(VqPrepareEdges(list));
        auto live = Live(list);
        ASSERT_EQ(int(live.size()), c.live + 1) << c.what;
        EXPECT_EQ(live[0], &edges[0]) << c.what;
        EXPECT_EQ(live[0]->fill0, c.fill0) << c.what;
        EXPECT_EQ(live[0]->fill1, c.fill1) << c.what;
        EXPECT_EQ(live[1]->line, &gLine);
        EXPECT_EQ(live[1]->x0, 500);  // not oriented: it has no fill
    }
}

// ---- the scan-line property over generated shapes ----

struct Crossing {
    double x;
    VqFillStyle* nearFill;
    VqFillStyle* farFill;
};

// Crossings of the filled edges with the scan line y (never a vertex: the
// generated coordinates are even and y is odd).
std::vector<Crossing> Crossings(const VqEdgeList& list, double y) {
    std::vector<Crossing> out;
    for (VqShapeEdge* e = list.head; e; e = e->next) {
        if (!e->fill0 && !e->fill1) continue;
        auto add = [&](double x, double dy) {
            if (dy > 0) out.push_back({x, e->fill1, e->fill0});
            if (dy < 0) out.push_back({x, e->fill0, e->fill1});
        };
        if (e->straight) {
            if ((e->y0 < y) != (e->y1 < y)) {
                double t = (y - e->y0) / double(e->y1 - e->y0);
                add(e->x0 + t * (e->x1 - e->x0), e->y1 - e->y0);
            }
            continue;
        }
        // (1-t)^2 y0 + 2t(1-t) cy + t^2 y1 = y
        double a = e->y0 - 2.0 * e->cy + e->y1, b = 2.0 * (e->cy - e->y0), c = e->y0 - y;
        std::vector<double> ts;
        if (std::fabs(a) < 1e-12) {
            if (b != 0) ts.push_back(-c / b);
        } else {
            double d = b * b - 4 * a * c;
            if (d >= 0) {
                ts.push_back((-b - std::sqrt(d)) / (2 * a));
                ts.push_back((-b + std::sqrt(d)) / (2 * a));
            }
        }
        for (double t : ts) {
            if (t < 0 || t > 1) continue;
            double x = (1 - t) * (1 - t) * e->x0 + 2 * t * (1 - t) * e->cx + t * t * e->x1;
            add(x, 2 * (1 - t) * (e->cy - e->y0) + 2 * t * (e->y1 - e->cy));
        }
    }
    std::sort(out.begin(), out.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
    return out;
}

// Empty when every scan line of the shape is consistent; else where not.
std::string ScanLineFault(const VqShape& shape) {
    int32_t yMin = INT32_MAX, yMax = INT32_MIN;
    for (VqShapeEdge* e = shape.EdgeHead(); e; e = e->next) {
        yMin = std::min({yMin, e->y0, e->y1});
        yMax = std::max({yMax, e->y0, e->y1});
    }
    for (int32_t y = yMin + 1; y < yMax; y += 2) {
        VqFillStyle* current = nullptr;
        for (const Crossing& c : Crossings(shape.live, y)) {
            if (c.nearFill != current) return "y " + std::to_string(y) + " x " + std::to_string(c.x);
            current = c.farFill;
        }
        if (current) return "y " + std::to_string(y) + " ends inside a fill";
    }
    return "";
}

using Points = std::vector<std::pair<int32_t, int32_t>>;

Points Rect(int32_t x, int32_t y, int32_t w, int32_t h, bool clockwise) {
    Points p = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    if (!clockwise) std::reverse(p.begin(), p.end());
    return p;
}

// A path with the fill on its inside: clockwise on screen (y down) puts
// the inside on the right, fill1; counter-clockwise on the left, fill0.
// Wrong puts it on the other side.
void Path(SwfShape& s, const Points& p, bool clockwise, int fill, bool wrong = false) {
    bool right = clockwise != wrong;
    s.Polygon(p, right ? 0 : fill, right ? fill : 0);
}

enum class Kind { Rectangles, Rings, Cells, CurvedRects };

// A shape of the given kind, its sides drawn correctly (or, for the
// fill-side fix-up, with each path's side chosen at random).
SwfShape Generate(Kind kind, std::mt19937& rng, bool randomSides) {
    auto coin = [&rng] { return (rng() & 1) != 0; };
    auto even = [&rng](int lo, int hi) { return int32_t(std::uniform_int_distribution<int>(lo, hi)(rng) * 2); };
    SwfShape s;
    const int colours = randomSides ? 1 : 4;
    for (int i = 0; i < colours; ++i) s.fills.push_back(SwfFill::Solid(uint8_t(i * 60), 0, 0));
    auto colour = [&] { return int(rng() % colours) + 1; };
    bool convention = coin();  // fill1 on clockwise paths, or fill0 on counter-clockwise ones
    auto sideOf = [&] { return randomSides ? coin() : convention; };
    int cols = 1 + int(rng() % 4), rows = 1 + int(rng() % 4);
    int32_t cell = even(20, 60), gap = kind == Kind::Cells ? 0 : even(5, 20);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            int32_t x = c * (cell + gap), y = r * (cell + gap);
            bool cw = sideOf();
            int fill = colour();
            bool wrong = randomSides && coin();
            if (kind == Kind::CurvedRects) {
                // A rectangle whose top bulges upward through a curve.
                int32_t bulge = even(1, 10);
                bool right = cw != wrong;
                s.Change({true, x, y, right ? 0 : fill, right ? fill : 0, 0});
                if (cw) {
                    s.Curve(cell / 2, -bulge, cell / 2, bulge).Line(0, cell).Line(-cell, 0).Line(0, -cell);
                } else {
                    s.Line(0, cell).Line(cell, 0).Line(0, -cell).Curve(-cell / 2, -bulge, -cell / 2, bulge);
                }
                continue;
            }
            Path(s, Rect(x, y, cell, cell, cw), cw, fill, wrong);
            if (kind == Kind::Rings) {
                // The hole's path keeps the ring's fill on its outside.
                bool holeCw = randomSides ? coin() : !cw;
                bool holeWrong = randomSides && coin();
                int32_t inset = cell / 4 - cell / 4 % 2;
                Points hole = Rect(x + inset, y + inset, cell - 2 * inset, cell - 2 * inset, holeCw);
                bool right = holeCw == holeWrong;  // fill outside: on the left of a clockwise path
                s.Polygon(hole, right ? 0 : fill, right ? fill : 0);
            }
        }
    }
    return s;
}

bool ReadGenerated(const SwfShape& s, VqShape& shape, bool fixSides) {
    Bytes body = s.WithStyles(2);
    VqSwfReader r;
    if (!r.SetBody(body.data(), uint32_t(body.size()))) return false;
    const VqShapeBodyOptions o{true, true, false, true, fixSides};
    return VqReadShapeBody(r, uint32_t(body.size()), shape, o);
}

TEST(NormalisedShapes, EveryScanLineAgreesOnTheFillBetweenCrossings) {
    std::mt19937 rng(1234);
    for (Kind kind : {Kind::Rectangles, Kind::Rings, Kind::Cells, Kind::CurvedRects}) {
        for (int n = 0; n < 60; ++n) {
            SwfShape s = Generate(kind, rng, false);
            VqShape shape(1);
            ASSERT_TRUE(ReadGenerated(s, shape, false));
            std::string fault = ScanLineFault(shape);
            EXPECT_EQ(fault, "") << "kind " << int(kind) << " shape " << n;
        }
    }
}

// Two cells whose shared edge is stored twice become seven edges, one of
// them carrying both fills.
TEST(NormalisedShapes, SharedEdgeOfTwoCellsIsMerged) {
    SwfShape s;
    s.fills = {SwfFill::Solid(1, 0, 0), SwfFill::Solid(2, 0, 0)};
    Path(s, Rect(0, 0, 40, 40, true), true, 1);
    Path(s, Rect(40, 0, 40, 40, true), true, 2);
    VqShape merged(1);
    ASSERT_TRUE(ReadGenerated(s, merged, false));
    EXPECT_EQ(ScanLineFault(merged), "");
    ASSERT_EQ(merged.EdgeCount(), 7);
    int both = 0;
    for (VqShapeEdge* e = merged.EdgeHead(); e; e = e->next) both += e->fill0 && e->fill1;
    EXPECT_EQ(both, 1);
}

TEST(FixFillSides, PathsDrawnWithEitherSideAreMadeConsistent) {
    std::mt19937 rng(99);
    int faultsBefore = 0;
    for (Kind kind : {Kind::Rectangles, Kind::Rings, Kind::CurvedRects}) {
        for (int n = 0; n < 60; ++n) {
            SwfShape s = Generate(kind, rng, true);
            VqShape before(1), after(1);
            ASSERT_TRUE(ReadGenerated(s, before, false));
            ASSERT_TRUE(ReadGenerated(s, after, true));
            if (!ScanLineFault(before).empty()) ++faultsBefore;
            EXPECT_EQ(ScanLineFault(after), "") << "kind " << int(kind) << " shape " << n;
        }
    }
    EXPECT_GT(faultsBefore, 60);  // the generated sides really were wrong
}

// The check that spares consistent shapes the fix-up's walk says yes to
// every consistent shape and no to every one the walk would change.
TEST(FixFillSides, TheCheckAgreesWithTheScanLines) {
    std::mt19937 rng(7);
    int agreed = 0, refused = 0;
    for (Kind kind : {Kind::Rectangles, Kind::Rings, Kind::Cells, Kind::CurvedRects}) {
        for (int n = 0; n < 40; ++n) {
            for (bool wrong : {false, true}) {
                SwfShape s = Generate(kind, rng, wrong);
                VqShape shape(1);
                ASSERT_TRUE(ReadGenerated(s, shape, false));
                const bool consistent = ScanLineFault(shape).empty();
                const bool agrees = VqFillSidesAgree(shape.live);
                if (consistent && !wrong) {
                    EXPECT_TRUE(agrees) << "kind " << int(kind) << " shape " << n;
                }
                if (!consistent) {
                    EXPECT_FALSE(agrees) << "kind " << int(kind) << " shape " << n;
                }
                agreed += agrees;
                refused += !agrees;
            }
        }
    }
    EXPECT_GT(agreed, 100);
    EXPECT_GT(refused, 60);
}

TEST(FixFillSides, CrossingsTouchesAndOverlapsAreLeftToTheWalk) {
    VqFillStyle b{};
    struct Case {
        const char* what;
        std::vector<VqShapeEdge> edges;
        bool agrees;
    } cases[] = {
        {"a square, inside on the right of travel",
         {Straight(0, 0, 100, 0, nullptr, A), Straight(100, 0, 100, 100, nullptr, A),
          Straight(100, 100, 0, 100, nullptr, A), Straight(0, 100, 0, 0, nullptr, A)},
         true},
        {"the same square with one side's fills swapped",
         {Straight(0, 0, 100, 0, nullptr, A), Straight(100, 0, 100, 100, A, nullptr),
          Straight(100, 100, 0, 100, nullptr, A), Straight(0, 100, 0, 0, nullptr, A)},
         false},
        {"two triangles side by side sharing a corner",
         {Straight(0, 0, 50, 100, nullptr, A), Straight(50, 100, -50, 100, nullptr, A),
          Straight(-50, 100, 0, 0, nullptr, A), Straight(0, 0, -100, -100, nullptr, &b),
          Straight(-100, -100, 100, -100, nullptr, &b), Straight(100, -100, 0, 0, nullptr, &b)},
         true},
        {"a bow tie: its two long sides cross",
         {Straight(0, 0, 100, 100, nullptr, A), Straight(100, 100, 100, 0, nullptr, A),
          Straight(100, 0, 0, 100, nullptr, A), Straight(0, 100, 0, 0, nullptr, A)},
         false},
        {"a corner of one triangle on the side of another",
         {Straight(0, 0, 100, 100, nullptr, A), Straight(100, 100, 0, 100, nullptr, A),
          Straight(0, 100, 0, 0, nullptr, A), Straight(50, 50, 100, 0, nullptr, &b),
          Straight(100, 0, 100, 50, nullptr, &b), Straight(100, 50, 50, 50, nullptr, &b)},
         false},
    };
    for (Case& c : cases) {
        VqEdgeList list;
        VqLinkEdges(list, c.edges.data(), int32_t(c.edges.size()));
        ASSERT_TRUE(VqPrepareEdges(list));
        EXPECT_EQ(VqFillSidesAgree(list), c.agrees) << c.what;
    }
}

TEST(FixFillSides, HorizontalEdgesGetTheSideOfTheirNeighbours) {
    // A square drawn clockwise with its fill on the outside: after the
    // fix-up the inside is right of every edge's direction of travel.
    VqShapeEdge edges[] = {Straight(0, 0, 100, 0, A, nullptr), Straight(100, 0, 100, 100, A, nullptr),
                           Straight(100, 100, 0, 100, A, nullptr), Straight(0, 100, 0, 0, A, nullptr)};
    VqEdgeList list;
    VqLinkEdges(list, edges, 4);
    ASSERT_TRUE(VqPrepareEdges(list) && VqFixFillSides(list));
    // After orienting, the top edge runs left to right: its inside (below) is on its right, fill1.
    EXPECT_EQ(edges[0].fill1, A);
    EXPECT_EQ(edges[0].fill0, nullptr);
    EXPECT_EQ(edges[2].fill0, A);  // the bottom one: inside above, on its left
    EXPECT_EQ(edges[2].fill1, nullptr);
}

TEST(FixFillSides, SquaresSpanningTheWholeCoordinateRange) {
    // Corners at both ends of the 32-bit range: differences, products and
    // the quarter turn of the vertical pass must not overflow. The inside
    // is right of travel; the second square has its top and bottom sides
    // swapped.
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    for (bool swapped : {false, true}) {
        VqFillStyle* const topLeft = swapped ? A : nullptr;
        VqFillStyle* const topRight = swapped ? nullptr : A;
        VqShapeEdge edges[] = {Straight(lo, lo, hi, lo, topLeft, topRight), Straight(hi, lo, hi, hi, nullptr, A),
                               Straight(hi, hi, lo, hi, topLeft, topRight), Straight(lo, hi, lo, lo, nullptr, A)};
        VqEdgeList list;
        VqLinkEdges(list, edges, 4);
        ASSERT_TRUE(VqPrepareEdges(list));
        EXPECT_EQ(VqFillSidesAgree(list), !swapped);
        ASSERT_TRUE(VqFixFillSides(list));
        EXPECT_TRUE(VqFillSidesAgree(list)) << "swapped " << swapped;
    }
}

// The fix-up's walk as plainly as it can be written: every walked scan
// line's segments found, placed and sorted afresh. The fix-up keeps them
// from line to line; it must come to the same fills.
struct PlainSegment {
    VqShapeEdge* source;
    int64_t x0, y0, x1, y1;
    bool reversed;
    int32_t index;
    int64_t x;
};

void PlainPieces(VqShapeEdge* e, std::vector<PlainSegment>& out) {
    auto add = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        if (x0 != x1 || y0 != y1) out.push_back({e, x0, y0, x1, y1, false, int32_t(out.size()), 0});
    };
    if (e->straight) return add(e->x0, e->y0, e->x1, e->y1);
    auto mid = [](int64_t a, int64_t b) { return (a + b) / 2; };
    std::vector<std::array<int64_t, 6>> pieces{{e->x0, e->y0, e->cx, e->cy, e->x1, e->y1}};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<std::array<int64_t, 6>> halves;
        for (const auto& p : pieces) {
            const int64_t m0x = mid(p[0], p[2]), m0y = mid(p[1], p[3]), m1x = mid(p[2], p[4]), m1y = mid(p[3], p[5]);
            const int64_t mx = mid(m0x, m1x), my = mid(m0y, m1y);
            halves.push_back({p[0], p[1], m0x, m0y, mx, my});
            halves.push_back({mx, my, m1x, m1y, p[4], p[5]});
        }
        pieces = halves;
    }
    for (const auto& p : pieces) {
        const int64_t m0x = mid(p[0], p[2]), m0y = mid(p[1], p[3]), m1x = mid(p[2], p[4]), m1y = mid(p[3], p[5]);
        add(p[0], p[1], m0x, m0y);
        add(m0x, m0y, m1x, m1y);
        add(m1x, m1y, p[4], p[5]);
    }
}

__extension__ typedef __int128 PlainWide;

PlainWide PlainCross(const PlainSegment& a, const PlainSegment& b) {
    return PlainWide(a.x1 - a.x0) * (b.y1 - b.y0) - PlainWide(b.x1 - b.x0) * (a.y1 - a.y0);
}

void PlainPass(std::vector<PlainSegment>& segs, const std::vector<int32_t>& listed, bool first) {
    for (int32_t i : listed) {
        PlainSegment& s = segs[i];
        if (s.y0 > s.y1) std::swap(s.x0, s.x1), std::swap(s.y0, s.y1), s.reversed = !s.reversed;
    }
    std::vector<int64_t> tops;
    for (int32_t i : listed) tops.push_back(segs[i].y0);
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    auto fillOf = [](const PlainSegment& s, bool nearSide) {
        return nearSide != s.reversed ? s.source->fill1 : s.source->fill0;
    };
    for (int64_t y : tops) {
        std::vector<PlainSegment> line;
        bool walk = first;
        for (int32_t i : listed) {
            const PlainSegment& s = segs[i];
            if (s.y0 == y && s.x0 == s.x1) walk = true;
            if (s.y0 <= y && s.y1 > y) line.push_back(s);
        }
        if (!walk) continue;
        for (PlainSegment& s : line) s.x = int64_t(s.x0 + PlainWide(y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0));
        std::sort(line.begin(), line.end(), [](const PlainSegment& a, const PlainSegment& b) {
            if (a.x != b.x) return a.x < b.x;
            const PlainWide c = PlainCross(a, b);
            return c != 0 ? c < 0 : a.index < b.index;
        });
        VqFillStyle* current = nullptr;
        for (size_t k = 0; k < line.size(); ++k) {
            if (fillOf(line[k], true) == current) {
                current = fillOf(line[k], false);
                continue;
            }
            size_t found = 0;
            for (size_t l = k + 1; l < line.size() && line[l].x == line[k].x && !found; ++l)
                if (PlainCross(line[k], line[l]) >= 0 && fillOf(line[l], true) == current) found = l;
            if (found) {
                std::swap(line[k], line[found]);
            } else {
                std::swap(line[k].source->fill0, line[k].source->fill1);
            }
            current = fillOf(line[k], false);
        }
    }
}

void PlainFixFillSides(VqEdgeList& list) {
    std::vector<PlainSegment> segs;
    for (VqShapeEdge* e = list.head; e; e = e->next)
        if (e->fill0 || e->fill1) PlainPieces(e, segs);
    std::vector<int32_t> listed;
    bool horizontal = false;
    for (const PlainSegment& s : segs) {
        if (s.y0 == s.y1) horizontal = true;
        else listed.push_back(s.index);
    }
    PlainPass(segs, listed, true);
    if (!horizontal) return;
    listed.clear();
    for (PlainSegment& s : segs) {
        if (s.x0 == s.x1) continue;
        s = PlainSegment{s.source, ~s.y0, s.x0, ~s.y1, s.x1, s.reversed, s.index, 0};
        listed.push_back(s.index);
    }
    PlainPass(segs, listed, false);
}

// Tangles of small polygons on a coarse grid, so that pieces cross, meet
// at corners, lie on top of each other and run level or upright, with
// either fill, both or one on each side: sides no walk can make agree.
// Fixed on this thread and spread over workers in runs of a few lines.
TEST(FixFillSides, TheWalkComesToTheFillsOfAPlainOne) {
    std::mt19937 rng(2027);
    int changed = 0;
    for (int n = 0; n < 150; ++n) {
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        VqFillStyle* const fills[] = {nullptr, A, B};
        std::vector<VqShapeEdge> edges;
        const int grid = pick(0, 1) ? 40 : 7, polygons = pick(1, 12);
        for (int p = 0; p < polygons; ++p) {
            const int32_t x0 = pick(0, 8) * grid, y0 = pick(0, 8) * grid;
            int32_t x = x0, y = y0;
            VqFillStyle* f0 = fills[pick(0, 2)];
            VqFillStyle* f1 = fills[pick(f0 ? 0 : 1, 2)];
            for (int k = pick(2, 9); k >= 0; --k) {
                const int32_t nx = k == 0 ? x0 : pick(0, 8) * grid, ny = k == 0 ? y0 : pick(0, 8) * grid;
                if (pick(0, 3) == 0) {
                    edges.push_back(Curve(x, y, pick(0, 8) * grid, pick(0, 8) * grid, nx, ny, f0, f1));
                } else {
                    edges.push_back(Straight(x, y, nx, ny, f0, f1));
                }
                x = nx, y = ny;
            }
        }
        std::vector<VqShapeEdge> copies[3] = {edges, edges, edges};
        VqEdgeList lists[3];
        for (int i = 0; i < 3; ++i) {
            VqLinkEdges(lists[i], copies[i].data(), int32_t(copies[i].size()));
            ASSERT_TRUE(VqPrepareEdges(lists[i]));
        }
        std::vector<VqFillStyle*> stored;
        for (VqShapeEdge* e : Live(lists[0])) stored.push_back(e->fill0);
        PlainFixFillSides(lists[0]);
        ASSERT_TRUE(VqFixFillSides(lists[1]));
        ASSERT_TRUE(VqFixFillSides(lists[2], VqFillSideWork{3, 0, 40}));
        const std::vector<VqShapeEdge*> expected = Live(lists[0]);
        for (int i = 1; i < 3; ++i) {
            const std::vector<VqShapeEdge*> fixed = Live(lists[i]);
            ASSERT_EQ(fixed.size(), expected.size());
            for (size_t k = 0; k < fixed.size(); ++k) {
                EXPECT_EQ(fixed[k]->fill0, expected[k]->fill0) << "shape " << n << " edge " << k << " way " << i;
                EXPECT_EQ(fixed[k]->fill1, expected[k]->fill1) << "shape " << n << " edge " << k << " way " << i;
            }
        }
        for (size_t k = 0; k < expected.size(); ++k) changed += expected[k]->fill0 != stored[k];
    }
    EXPECT_GT(changed, 500);  // the walks had sides to swap
}

// Parallelograms in a row, slanted alike, a twip or three apart and a few
// twips up or down from each other, so that neighbouring sides run side
// by side closer than the walk's whole twips can tell apart; each drawn
// either way round with its fill on either side.
SwfShape CloseParallelograms(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SwfShape s;
    s.fills = {SwfFill::Solid(1, 0, 0), SwfFill::Solid(2, 0, 0)};
    const int32_t w = pick(4, 40), h = pick(10, 90), slant = pick(-9, 9);
    int32_t x = 0;
    for (int i = pick(2, 8); i > 0; --i) {
        const int32_t y = pick(-6, 6);
        const bool cw = pick(0, 1) != 0;
        Points p = {{x, y}, {x + w, y}, {x + w + slant, y + h}, {x + slant, y + h}};
        if (!cw) std::reverse(p.begin(), p.end());
        Path(s, p, cw, pick(1, 2), pick(0, 1) != 0);
        x += w + pick(1, 3);
    }
    return s;
}

// Which of a shape's fill styles f is, counted over all its arrays; 0 for none.
int FillNumber(const VqShape& shape, const VqFillStyle* f) {
    int before = 0;
    for (const VqFillStyleArray* a : shape.fillStyles) {
        if (f >= a->styles && f < a->styles + a->count) return before + int(f - a->styles) + 1;
        before += a->count;
    }
    return f ? -1 : 0;
}

// Shapes whose pieces do not cross, drawn with either side: walking only
// as many lines as cross each segment once comes to the fills a walk of
// every line comes to whenever those agree; where they do not, to fills
// that agree, or to the same ones.
TEST(FixFillSides, WalkingFewLinesComesToTheFillsOfEveryLine) {
    std::mt19937 rng(31);
    int shapes = 0, agreeing = 0, mended = 0;
    auto check = [&](const SwfShape& s, const std::string& what) {
        VqShape every(1), few(1), plain(1);
        ASSERT_TRUE(ReadGenerated(s, every, false) && ReadGenerated(s, few, false) && ReadGenerated(s, plain, false));
        VqFillSideWork allLines;
        allLines.fewLines = false;
        ASSERT_TRUE(VqFixFillSides(every.live, allLines));
        ASSERT_TRUE(VqFixFillSides(few.live));
        PlainFixFillSides(plain.live);
        const bool agrees = VqFillSidesAgree(every.live);
        const std::vector<VqShapeEdge*> e = Live(every.live), f = Live(few.live), p = Live(plain.live);
        ASSERT_EQ(e.size(), f.size());
        ASSERT_EQ(e.size(), p.size());
        int differ = 0;
        for (size_t k = 0; k < e.size(); ++k) {
            const int e0 = FillNumber(every, e[k]->fill0), e1 = FillNumber(every, e[k]->fill1);
            EXPECT_TRUE(e0 == FillNumber(plain, p[k]->fill0) && e1 == FillNumber(plain, p[k]->fill1))
                << what << " edge " << k;
            differ += e0 != FillNumber(few, f[k]->fill0) || e1 != FillNumber(few, f[k]->fill1);
        }
        if (agrees) {
            EXPECT_EQ(differ, 0) << what;
        } else if (differ > 0) {
            EXPECT_TRUE(VqFillSidesAgree(few.live)) << what;
        }
        ++shapes;
        agreeing += agrees;
        mended += !agrees && differ > 0;
    };
    for (Kind kind : {Kind::Rectangles, Kind::Rings, Kind::Cells, Kind::CurvedRects})
        for (int n = 0; n < 40; ++n) check(Generate(kind, rng, true), "kind " + std::to_string(int(kind)) + " shape " + std::to_string(n));
    for (int n = 0; n < 150; ++n) check(CloseParallelograms(rng), "parallelograms " + std::to_string(n));
    EXPECT_GT(agreeing, shapes / 2);
    std::printf("%d shapes, %d agreeing after every line, %d mended by few lines\n", shapes, agreeing, mended);
}

// Scattered octagons whose walk of every line needs far more segment
// visits than a small budget allows, so that it stops part of the way:
// the few lines fit in it, and the sides come out agreeing.
TEST(FixFillSides, FewLinesFitABudgetEveryLineRunsOutOf) {
    const SwfShape s = ScatteredOctagons(900);
    VqShape every(1), few(1);
    ASSERT_TRUE(ReadGenerated(s, every, false) && ReadGenerated(s, few, false));
    VqFillSideWork budget;
    budget.workBudget = 20000;
    VqFillSideWork allLines = budget;
    allLines.fewLines = false;
    ASSERT_TRUE(VqFixFillSides(every.live, allLines));
    ASSERT_TRUE(VqFixFillSides(few.live, budget));
    EXPECT_FALSE(VqFillSidesAgree(every.live));
    EXPECT_TRUE(VqFillSidesAgree(few.live));
}

// The shapes, glyphs and morph start shapes of movies no one here wrote
// whose sides agree, with the fills of edges swapped at random: walked on
// every line, where that makes them agree, and walked on few lines, they
// come back to the fills they had, the only ones that agree. (A few
// glyphs come out of the walk of every line not agreeing.)
TEST(FixFillSides, CorpusShapesWithSidesSwappedComeBackEitherWay) {
    if (CorpusDir("").empty()) GTEST_SKIP() << "../shared/corpus is not present";
    std::mt19937 rng(11);
    int shapes = 0, swapped = 0, mended = 0;
    auto check = [&](const VqShape& shape, const std::string& what) {
        std::vector<VqShapeEdge> original;
        for (VqShapeEdge* e = shape.live.head; e; e = e->next) original.push_back(*e);
        std::vector<VqShapeEdge> copies[2] = {original, original};
        VqEdgeList lists[2];
        VqLinkEdges(lists[0], copies[0].data(), int32_t(original.size()));
        if (original.empty() || !VqFillSidesAgree(lists[0])) return;
        for (size_t k = 0; k < original.size(); ++k) {
            if (rng() % 3 != 0) continue;
            std::swap(copies[0][k].fill0, copies[0][k].fill1);
            copies[1][k] = copies[0][k];
            swapped += copies[0][k].fill0 != copies[0][k].fill1;
        }
        VqLinkEdges(lists[0], copies[0].data(), int32_t(original.size()));
        VqLinkEdges(lists[1], copies[1].data(), int32_t(original.size()));
        VqFillSideWork allLines;
        allLines.fewLines = false;
        ASSERT_TRUE(VqFixFillSides(lists[0], allLines));
        ASSERT_TRUE(VqFixFillSides(lists[1]));
        // An edge that is a single point (morph shapes keep them, to match
        // their end shapes edge for edge) lies on no scan line: any fills
        // agree on it, and the fix-up leaves them as they come.
        auto same = [&](const std::vector<VqShapeEdge>& a, const std::vector<VqShapeEdge>& b) {
            for (size_t k = 0; k < a.size(); ++k) {
                const VqShapeEdge& e = original[k];
                const bool point = e.x0 == e.x1 && e.y0 == e.y1 && e.cx == e.x0 && e.cy == e.y0;
                if (!point && (a[k].fill0 != b[k].fill0 || a[k].fill1 != b[k].fill1)) return false;
            }
            return true;
        };
        const bool everyAgrees = VqFillSidesAgree(lists[0]);
        if (everyAgrees) {
            EXPECT_TRUE(same(copies[0], original)) << what;
        }
        EXPECT_TRUE(same(copies[1], original) || (!everyAgrees && same(copies[1], copies[0]))) << what;
        mended += !everyAgrees && same(copies[1], original);
        ++shapes;
    };
    for (const std::string& path : CorpusMovies()) {
        const Bytes file = ReadFileBytes(path);
        MemoryStream stream(file);
        VqLoadedMovie movie;
        VqSwfReader reader;
        if (!reader.LoadMovie(stream, movie)) continue;
        for (int32_t id = 0; id < movie.dictionary.SlotCount(); ++id) {
            const VqChar* c = movie.dictionary.GetChar(uint32_t(id));
            const std::string what =
                std::filesystem::path(path).filename().string() + " character " + std::to_string(id);
            if (c && c->kind == kCharShape) check(*static_cast<const VqShape*>(c), what);
            if (c && c->kind == kCharMorph) check(static_cast<const VqMorph*>(c)->start, what + " start");
            if (c && c->kind == kCharFont) {
                const VqFont& font = *static_cast<const VqFont*>(c);
                for (int32_t g = 0; g < font.glyphs.Count(); ++g)
                    if (font.glyphs[g]) check(*font.glyphs[g], what + " glyph " + std::to_string(g));
            }
        }
    }
    EXPECT_GT(shapes, 200);
    EXPECT_GT(swapped, 1000);
    std::printf("%d shapes, %d edges swapped, %d mended by few lines\n", shapes, swapped, mended);
}

// Thin upright triangles whose tops lie apart and whose long sides reach
// far down: each line crosses the long sides of every triangle above it,
// so the walk runs out of its budget of segment visits part of the way
// through. Spread over workers, it stops at the same line.
TEST(FixFillSides, SpreadOverWorkersTheWalkStopsWhereItStopsAlone) {
    std::mt19937 rng(5);
    std::vector<VqShapeEdge> edges;
    for (int32_t t = 0; t < 9000; ++t) {
        const int32_t top = t * 3, x = int32_t(rng() % 2000000);
        // Drawn with the fill on the outside (a clockwise path with fill0),
        // each to be turned at its top's line; a level base.
        edges.push_back(Straight(x, top, x + 30, 1000000, A, nullptr));
        edges.push_back(Straight(x + 30, 1000000, x - 30, 1000000, A, nullptr));
        edges.push_back(Straight(x - 30, 1000000, x, top, A, nullptr));
    }
    std::vector<VqShapeEdge> copies[2] = {edges, edges};
    VqEdgeList lists[2];
    for (int i = 0; i < 2; ++i) {
        VqLinkEdges(lists[i], copies[i].data(), int32_t(copies[i].size()));
        ASSERT_TRUE(VqPrepareEdges(lists[i]));
    }
    ASSERT_TRUE(VqFixFillSides(lists[0], VqFillSideWork{0, 0, 1 << 16}));
    ASSERT_TRUE(VqFixFillSides(lists[1], VqFillSideWork{4, 0, 5000}));
    const std::vector<VqShapeEdge*> alone = Live(lists[0]), spread = Live(lists[1]);
    ASSERT_EQ(alone.size(), spread.size());
    int differ = 0, fixedHere = 0, leftAlone = 0;
    for (size_t k = 0; k < alone.size(); ++k) {
        differ += alone[k]->fill0 != spread[k]->fill0 || alone[k]->fill1 != spread[k]->fill1;
        if (k % 3 == 0) (alone[k]->fill1 == nullptr ? leftAlone : fixedHere) += 1;
    }
    EXPECT_EQ(differ, 0);
    // The budget ran out: the triangles above where it did were turned,
    // the ones below were not.
    EXPECT_GT(fixedHere, 100);
    EXPECT_GT(leftAlone, 100);
}

// The sort the sweeps order their segments with, against a stable
// comparison sort: keys over the whole signed range, keys that share their
// upper bytes (whose passes are skipped), keys all one, a single item.
TEST(RadixSort, OrdersByTheKeyAndKeepsTiesInOrder) {
    std::mt19937 rng(11);
    const struct {
        const char* what;
        int32_t count, low, high;
    } cases[] = {{"the whole range", 5000, INT32_MIN, INT32_MAX},
                 {"a narrow range across zero", 5000, -300, 300},
                 {"one key", 300, 7, 7},
                 {"one item", 1, -5, -5}};
    for (const auto& c : cases) {
        std::vector<int32_t> keys;
        std::vector<uint64_t> words, scratch(size_t(c.count));
        for (int32_t i = 0; i < c.count; ++i) {
            keys.push_back(std::uniform_int_distribution<int32_t>(c.low, c.high)(rng));
            words.push_back(VqRadixKey(keys.back(), i));
        }
        VqRadixSortByHigh(words.data(), scratch.data(), c.count);
        std::vector<int32_t> expected(size_t(c.count));
        for (int32_t i = 0; i < c.count; ++i) expected[size_t(i)] = i;
        std::stable_sort(expected.begin(), expected.end(), [&keys](int32_t a, int32_t b) { return keys[a] < keys[b]; });
        for (int32_t i = 0; i < c.count; ++i) ASSERT_EQ(int32_t(uint32_t(words[size_t(i)])), expected[size_t(i)]) << c.what << " at " << i;
    }
}

}  // namespace
