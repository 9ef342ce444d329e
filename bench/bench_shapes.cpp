// Reading plus normalising one shape of random polygons and curves, per
// edge, at 1,000 to 100,000 edges: the cost per edge should stay flat.
// Beside it, shapes read with and without the fill-side fix-up, the
// difference being what the fix-up costs: a tangle over the stage, whose
// sides no walk can make agree, and scattered octagons drawn either way
// round, whose sides it can.
#include <benchmark/benchmark.h>

#include <random>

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

// Octagons drawn either way round, read without and with the fix-up (the
// second argument 0 and 1), and drawn all one way and read with it (2):
// whose sides agree, so that the check alone runs, as for most shapes.
void ReadOctagons(benchmark::State& state) {
    const int edges = int(state.range(0));
    const bool eitherWay = state.range(1) != 2;
    Read(state, ScatteredOctagons(edges / 8, eitherWay).WithStyles(3), edges,
         VqShapeBodyOptions{true, true, true, true, state.range(1) != 0});
}

void ReadAndNormalise(benchmark::State& state) {
    const int edges = int(state.range(0));
    Read(state, RandomShape(edges), edges, VqShapeBodyOptions{true, true, true, true, false});
}

}  // namespace

BENCHMARK(ReadTangle)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOctagons)->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndNormalise)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
