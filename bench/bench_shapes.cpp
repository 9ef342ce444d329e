// Reading plus normalising one shape of random polygons and curves, per
// edge, at 1,000 to 100,000 edges: the cost per edge should stay flat.
// Beside it, shapes read with and without the fill-side fix-up, the
// difference being what the fix-up costs: a tangle over the stage, whose
// sides no walk can make agree, and scattered octagons drawn either way
// round, whose sides it can.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "graphics/shape_edges.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "tests/support/bench_movies.h"
#include "tests/support/shape_writer.h"

namespace {

// Closed random polygons of 20 edges each, a third of the edges curved,
// with two fills and a line.
Bytes RandomShape(int edges) {
    std::mt19937 rng{uint32_t(edges)};
    std::uniform_int_distribution<int> coord(-2000, 2000);
    SwfShape s;
    s.fills = {SwfFill::Solid(255, 0, 0), SwfFill::Solid(0, 0, 255)};
    s.lines = {SwfLine{}};
    for (int done = 0; done < edges;) {
        int32_t x0 = coord(rng) * 4, y0 = coord(rng) * 4, x = x0, y = y0;
        s.Change({true, x0, y0, 1, 2, 1});
        for (int k = 0; k < 19 && done < edges; ++k, ++done) {
            int32_t nx = coord(rng) * 4, ny = coord(rng) * 4;
            if (k % 3 == 0) {
                int32_t cx = (x + nx) / 2 + coord(rng), cy = (y + ny) / 2 + coord(rng);
                s.Curve(cx - x, cy - y, nx - cx, ny - cy);
            } else {
                s.Line(nx - x, ny - y);
            }
            x = nx, y = ny;
        }
        s.Line(x0 - x, y0 - y);
        ++done;
    }
    return s.WithStyles(3);
}

// Small octagons in the cells of a square grid that grows with them, each
// drawn one way round or the other at random with its fill on the same
// side: paths drawn without regard to which side a fill lies on, which
// the fix-up can make agree.
Bytes ScatteredOctagons(int edges) {
    std::mt19937 rng{uint32_t(edges)};
    std::uniform_int_distribution<int32_t> jitter(-40, 40), turn(0, 44), way(0, 1);
    const int octagons = edges / 8;
    const int side = int(std::ceil(std::sqrt(double(octagons))));
    SwfShape s;
    s.fills = {SwfFill::Solid(30, 120, 200)};
    for (int i = 0; i < octagons; ++i) {
        const int32_t cx = (i % side) * 400 + 200 + jitter(rng), cy = (i / side) * 400 + 200 + jitter(rng);
        const double start = turn(rng) * M_PI / 180;
        std::vector<std::pair<int32_t, int32_t>> points;
        for (int k = 0; k < 8; ++k) {
            const double a = start + k * M_PI / 4;
            points.emplace_back(cx + int32_t(std::lround(150 * std::cos(a))), cy + int32_t(std::lround(150 * std::sin(a))));
        }
        if (way(rng)) std::reverse(points.begin(), points.end());
        s.Polygon(points, 0, 1);
    }
    return s.WithStyles(3);
}

void Read(benchmark::State& state, const Bytes& body, int edges, const VqShapeBodyOptions& options) {
    VqSwfReader reader;
    if (!reader.SetBody(body.data(), uint32_t(body.size()))) state.SkipWithError("no memory");
    for (auto _ : state) {
        reader.SetPosition(0);
        VqShape shape(1);
        if (!VqReadShapeBody(reader, uint32_t(body.size()), shape, options)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(shape.EdgeHead());
    }
    if (options.fixFillSides) {
        // Past its work budget the fix-up leaves the rest of a shape as it
        // was: whether it got through shows here.
        reader.SetPosition(0);
        VqShape shape(1);
        const bool read = VqReadShapeBody(reader, uint32_t(body.size()), shape, options);
        state.counters["sides_agree"] = read && VqFillSidesAgree(shape.live);
    }
    state.SetItemsProcessed(state.iterations() * edges);
    state.counters["ns_per_edge"] = benchmark::Counter(double(state.iterations()) * edges,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ReadTangle(benchmark::State& state) {
    const int edges = int(state.range(0));
    Read(state, TangleShape(edges).WithStyles(3), edges, VqShapeBodyOptions{true, true, true, true, state.range(1) != 0});
}

void ReadOctagons(benchmark::State& state) {
    const int edges = int(state.range(0));
    Read(state, ScatteredOctagons(edges), edges, VqShapeBodyOptions{true, true, true, true, state.range(1) != 0});
}

void ReadAndNormalise(benchmark::State& state) {
    const int edges = int(state.range(0));
    Read(state, RandomShape(edges), edges, VqShapeBodyOptions{true, true, true, true, false});
}

}  // namespace

BENCHMARK(ReadTangle)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOctagons)->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndNormalise)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
