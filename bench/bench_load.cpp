// Load throughput of a large generated movie, plain and compressed, beside
// a bare zlib inflate of the same body measured in the same run: x_inflate
// is the load's time over the inflate's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>

#include "swf/load_target.h"
#include "swf/reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int kFrames = 60000;
constexpr int kPlacements = 32;

const Bytes& Movie(bool compressed) {
    static const Bytes plain = LargeMovie(kFrames, false, kPlacements);
    static const Bytes packed = LargeMovie(kFrames, true, kPlacements);
    return compressed ? packed : plain;
}

double InflateSeconds();

void Load(benchmark::State& state, bool compressed) {
    const Bytes& file = Movie(compressed);
    double loading = 0, inflating = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        MemoryStream stream(file);
        auto* movie = new VqLoadedMovie;
        auto* reader = new VqSwfReader;
        bool ok = reader->LoadMovie(stream, *movie);
        benchmark::DoNotOptimize(ok);
        if (!ok || movie->root->frameCount != kFrames) state.SkipWithError("load failed");
        state.PauseTiming();  // freeing the movie is not part of loading it
        loading += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        delete reader;
        delete movie;
        // The counterpart, measured beside each load: a bare inflate of
        // the same body.
        inflating += InflateSeconds();
        state.ResumeTiming();
    }
    state.counters["x_inflate"] = loading / inflating;
    // Throughput counts the uncompressed movie, as the engine sees it.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Movie(false).size()));
    state.counters["MB"] = double(Movie(false).size()) / 1e6;
}

void BM_LoadPlain(benchmark::State& state) { Load(state, false); }

double InflateSeconds() {
    static Bytes out(Movie(false).size());
    const Bytes& packed = Movie(true);
    const auto start = std::chrono::steady_clock::now();
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef*>(packed.data() + 8);
    zs.avail_in = uInt(packed.size() - 8);
    zs.next_out = out.data() + 8;
    zs.avail_out = uInt(out.size() - 8);
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reading the body alone (header, then the whole body read or inflated into
// the growing buffer), without the tag walk.
void ReadBody(benchmark::State& state, bool compressed) {
    const Bytes& file = Movie(compressed);
    for (auto _ : state) {
        MemoryStream stream(file);
        VqSwfReader reader;
        VqRect stage;
        float rate;
        uint16_t count;
        bool ok = reader.ReadHeader(stream, stage, rate, count);
        if (!ok || reader.Size() != Movie(false).size()) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Movie(false).size()));
}

void BM_ReadBodyPlain(benchmark::State& state) { ReadBody(state, false); }
void BM_ReadBodyCompressed(benchmark::State& state) { ReadBody(state, true); }
void BM_LoadCompressed(benchmark::State& state) { Load(state, true); }

// What inflating the body alone costs: the floor for a compressed load.
void BM_InflateOnly(benchmark::State& state) {
    const Bytes& packed = Movie(true);
    Bytes out(Movie(false).size());
    for (auto _ : state) {
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<Bytef*>(packed.data() + 8);
        zs.avail_in = uInt(packed.size() - 8);
        zs.next_out = out.data() + 8;
        zs.avail_out = uInt(out.size() - 8);
        int rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

}  // namespace

BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBodyPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBodyCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
