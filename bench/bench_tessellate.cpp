// The scan-line tessellator on generated scenes at 800 by 600 pixels:
// trapezoids per second and edges per second from 1,000 to 1,000,000 edges.
// The scene is a grid of circles of quadratic curves and rotated squares
// that share nothing; "Groups" gives each shape its own edge group, as a
// display list of many shapes does, "OneGroup" puts every edge in one.
// "Stripes" is one group of tall curved stripes side by side, so that every
// scan line crosses half of all the edges at once. "Mosaic" is one group of
// cells that share their sides, as drawings made of adjacent coloured
// regions are: every region on a scan line touches the next. Its corners
// are moved at random, and a run sweeps a different mosaic of its size each
// time: swept over and over with nothing between, one of a thousand edges
// has every branch of the sweep learnt by the processor (it then takes half
// the time a new one takes), which a frame, with the GL's work between two
// sweeps of a shape, does not get, nor did the larger mosaics, too long to
// learn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "render/gl/tessellator.h"
#include "swf/shape.h"
#include "tests/support/gen_shapes.h"
#include "tests/support/soft_raster.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
VqFillStyle gFills[2];

// Counts what it is given, so that only the tessellator is timed.
class CountingEmitter : public VqTrapezoidEmitter {
public:
    bool EmitTrapezoid(const VqMatrix&, const VqCxform*, const VqTrapezoid& t) override {
        ++count;
        area += t.bottom - t.top;
        return true;
    }
    int64_t count = 0;
    double area = 0;
};

// n edges: alternately circles of 8 curves and squares of 4 lines turned by
// 30 degrees, laid out on a grid that covers the whole stage (in twips).
void BuildScene(GenShape& shape, int64_t edges, bool oneGroup) {
    const int64_t shapes = std::max<int64_t>(1, edges / 6);
    const double cell = std::sqrt(double(kWidth) * kHeight * 400 / double(shapes));
    const int64_t columns = std::max<int64_t>(1, int64_t(kWidth * 20 / cell));
    shape.edges.reserve(size_t(edges) + 8);
    std::vector<size_t> starts;
    for (int64_t i = 0; int64_t(shape.edges.size()) < edges; ++i) {
        const int32_t x = int32_t((double(i % columns) + 0.5) * cell);
        const int32_t y = int32_t((double(i / columns) + 0.5) * cell);
        const int32_t r = std::max<int32_t>(2, int32_t(cell * 0.4));
        starts.push_back(shape.edges.size());
        if (i % 2) {
            shape.Circle(x, y, r, &gFills[0]);
        } else {
            std::vector<std::pair<int32_t, int32_t>> corners;
            for (int k = 0; k < 4; ++k) {
                const double a = M_PI / 6 + k * M_PI / 2;
                corners.push_back({x + int32_t(r * std::cos(a)), y + int32_t(r * std::sin(a))});
            }
            shape.Polygon(corners, &gFills[1]);
        }
    }
    shape.Finish(true);
    if (!oneGroup) {
        for (size_t s : starts) shape.edges[s].groupStart = 1;
    }
}

// n edges: a grid of cells over the stage whose corners are moved a little
// at random, each cell filled, neighbours sharing their sides (the shape's
// normalisation merges each shared pair into one edge with both fills).
void BuildMosaic(GenShape& shape, int64_t edges, uint32_t variant) {
    const int64_t side = std::max<int64_t>(2, int64_t(std::sqrt(double(edges) / 2)));
    const double cellX = kWidth * 20.0 / double(side), cellY = kHeight * 20.0 / double(side);
    std::vector<std::pair<int32_t, int32_t>> corners;
    uint32_t seed = 12345 + variant * 7919;
    auto jitter = [&seed](double cell) {
        seed = seed * 1103515245u + 12345u;
        return (double((seed >> 8) & 0xffff) / 65535.0 - 0.5) * cell * 0.4;
    };
    for (int64_t j = 0; j <= side; ++j) {
        for (int64_t i = 0; i <= side; ++i) {
            const bool inner = i > 0 && j > 0 && i < side && j < side;
            corners.push_back({int32_t(double(i) * cellX + (inner ? jitter(cellX) : 0)),
                               int32_t(double(j) * cellY + (inner ? jitter(cellY) : 0))});
        }
    }
    shape.edges.reserve(size_t(side * side * 4));
    auto at = [&](int64_t i, int64_t j) { return corners[size_t(j * (side + 1) + i)]; };
    for (int64_t j = 0; j < side; ++j) {
        for (int64_t i = 0; i < side; ++i) {
            shape.Polygon({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, &gFills[(i + j) % 2]);
        }
    }
    shape.Finish(true);
}

// n edges: stripes of two curves (and two horizontal lines) from 10 pixels
// below the top of the stage to 10 above its bottom, at 64 units a pixel
// down and side by side across 800 pixels; returns the units' width in
// pixels.
float BuildStripes(GenShape& shape, int64_t edges) {
    const int64_t stripes = std::max<int64_t>(1, edges / 4);
    const int32_t width = 64, top = 10 * 64, bottom = (kHeight - 10) * 64, middle = (top + bottom) / 2;
    shape.edges.reserve(size_t(stripes) * 4);
    for (int64_t i = 0; i < stripes; ++i) {
        const int32_t x0 = int32_t(i * width), x1 = x0 + width * 3 / 4, bulge = width / 4;
        shape.Curve(x0, top, x0 + bulge, middle, x0, bottom, &gFills[0], nullptr);
        shape.Line(x0, bottom, x1, bottom, &gFills[0], nullptr);
        shape.Curve(x1, bottom, x1 + bulge, middle, x1, top, &gFills[0], nullptr);
        shape.Line(x1, top, x0, top, &gFills[0], nullptr);
    }
    shape.Finish(true);
    return float(kWidth) / float(stripes * width);
}

// ns per edge of each group's smallest run, for the growth of the larger
// ones in the same process.
double gSmallest[4] = {0, 0, 0, 0};

// Mosaics of one size, as many as hold 400,000 edges together (16 at most),
// taken in turn.
constexpr int64_t kMosaicVariantEdges = 400000;
constexpr int64_t kMosaicVariants = 16;

void Tessellate(benchmark::State& state, bool oneGroup, bool stripes = false, bool mosaic = false) {
    std::vector<std::unique_ptr<GenShape>> shapes;
    shapes.push_back(std::make_unique<GenShape>());
    GenShape& shape = *shapes[0];
    VqMatrix m;
    m.scaleX = m.scaleY = 1.0f / 20;
    if (stripes) {
        m.scaleX = BuildStripes(shape, state.range(0));
        m.scaleY = 1.0f / 64;
    } else if (mosaic) {
        const int64_t variants = std::clamp<int64_t>(kMosaicVariantEdges / state.range(0), 1, kMosaicVariants);
        BuildMosaic(shape, state.range(0), 0);
        for (int64_t v = 1; v < variants; ++v) {
            shapes.push_back(std::make_unique<GenShape>());
            BuildMosaic(*shapes.back(), state.range(0), uint32_t(v));
        }
    } else {
        BuildScene(shape, state.range(0), oneGroup);
    }
    VqTessellator tess;
    tess.clip.xMin = 0, tess.clip.yMin = 0, tess.clip.xMax = kWidth, tess.clip.yMax = kHeight;
    tess.SetSampleOffset(0.5f);
    CountingEmitter emitter;
    int64_t screenEdges = 0;
    double seconds = 0;
    size_t turn = 0;
    for (auto _ : state) {
        const GenShape& swept = *shapes[turn++ % shapes.size()];
        const auto start = std::chrono::steady_clock::now();
        for (const VqShapeEdge* group = swept.Head(); group;) {
            const VqShapeEdge* next;
            if (!tess.FillGroup(m, nullptr, group, &next, emitter)) state.SkipWithError("out of memory");
            screenEdges += tess.lastScreenEdges;
            group = next;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double iterations = double(state.iterations());
    state.counters["edges"] = double(shape.edges.size());
    state.counters["trapezoids/s"] = benchmark::Counter(double(emitter.count), benchmark::Counter::kIsRate);
    state.counters["edges/s"] =
        benchmark::Counter(double(shape.edges.size()) * iterations, benchmark::Counter::kIsRate);
    const double perEdge = seconds * 1e9 / (double(shape.edges.size()) * iterations);
    state.counters["ns/edge"] = perEdge;
    // Growth of the time per edge over the 1,000-edge run of the group,
    // beside the growth of log n (2 at 10^6): the figure to hold under.
    double& smallest = gSmallest[mosaic ? 3 : stripes ? 2 : oneGroup ? 1 : 0];
    if (state.range(0) == 1000) smallest = perEdge;
    if (smallest > 0) {
        state.counters["x_1000"] = perEdge / smallest;
        state.counters["log_x"] = std::log(double(state.range(0))) / std::log(1000.0);
    }
    state.counters["screen edges"] = double(screenEdges) / iterations;
    state.counters["trapezoids"] = double(emitter.count) / iterations;
}

void Groups(benchmark::State& state) { Tessellate(state, false); }
void OneGroup(benchmark::State& state) { Tessellate(state, true); }
void Stripes(benchmark::State& state) { Tessellate(state, true, true); }
void Mosaic(benchmark::State& state) { Tessellate(state, true, false, true); }

BENCHMARK(Groups)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OneGroup)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Stripes)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Mosaic)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
