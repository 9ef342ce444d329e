// The built-in classes at scale, each beside a C++ baseline doing the same
// work: Array.sort of 10^5 numbers and of 10^5 strings, String.split and
// Array.join over 1 MB, 10^5 Date constructions from fields.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "script/builtins.h"
#include "script/vm.h"
#include "tests/script/script_fixture.h"

namespace {

constexpr int kCount = 100000;
constexpr int kBytes = 1 << 20;

struct Machine {
    Machine() : vm(&host, 8) { ok = vm.Init(); }
    VqValue Member(VqValue on, const char* name) {
        VqValue out;
        vm.GetMember(on, vm.Atom(name), out);
        return out;
    }
    // Follows two or three names down from the global object, so Path("Array", "prototype",
    // "sort") gives the function itself, ready for Call.
    VqValue Path(const char* a, const char* b, const char* c = nullptr) {
        VqValue v = Member(Member(VqValue::Object(vm.Global()), a), b);
        return c ? Member(v, c) : v;
    }
    // Declared before vm, which is built with its address: members are destroyed in reverse order,
    // so the host outlives the machine.
    TraceHost host;
    VqScriptVM vm;
    bool ok = false;
};

// Steps the state in place and returns it, wrapping at 32 bits. A fixed seed gives the same
// sequence on every run, which is how a benchmark and its baseline get equal data; seed 1 gives
// 1015568748 first.
uint32_t Lcg(uint32_t& x) { return x = x * 1664525u + 1013904223u; }

VqObject* NumberArray(Machine& m) {
    std::vector<VqValue> values;
    uint32_t x = 1;
    // Values run from 0 to 142857 (999999 / 7), mostly with a fraction. The first draw,
    // 1015568748, leaves 568748 and gives about 81249.71.
    for (int i = 0; i < kCount; ++i) values.push_back(VqValue::Number(double(Lcg(x) % 1000000) / 7));
    VqObject* a = VqNewArrayOf(m.vm, values.data(), kCount);
    m.vm.AddRoot(a);
    return a;
}

VqObject* StringArray(Machine& m) {
    VqObject* a = m.vm.NewArray(0);
    // Rooted before the fill, so the array and the strings stored so far stay reachable while the
    // loop allocates more.
    m.vm.AddRoot(a);
    uint32_t x = 1;
    for (int i = 0; i < kCount; ++i) {
        char text[16];
        // The remainder fits the eight padded digits, so every string is nine characters long and
        // fits the buffer with its terminator; the first is "s15568748".
        const int n = std::snprintf(text, sizeof text, "s%08u", Lcg(x) % 100000000u);
        VqSetIndex(m.vm, a, i, VqValue::String(m.vm.NewString(text, n)));
    }
    return a;
}

// A Fisher-Yates shuffle through the machine's own index access: each slot from the last down to 1
// swaps with one at or below it. The seed is fixed, so the same swaps are made on every call.
void Shuffle(Machine& m, VqObject* a) {
    uint32_t x = 7;
    for (int i = kCount - 1; i > 0; --i) {
        const int j = int(Lcg(x) % uint32_t(i + 1));
        VqValue vi, vj;
        VqGetIndex(m.vm, a, i, vi);
        VqGetIndex(m.vm, a, j, vj);
        VqSetIndex(m.vm, a, i, vj);
        VqSetIndex(m.vm, a, j, vi);
    }
}

void BM_SortNumbers(benchmark::State& state) {
    Machine m;
    VqObject* a = NumberArray(m);
    VqValue sort = m.Path("Array", "prototype", "sort");
    // ActionScript's Array.NUMERIC option. Without it sort compares numbers by their text, where
    // 10 comes before 9.
    VqValue numeric = VqValue::Number(16);
    for (auto _ : state) {
        state.PauseTiming();
        // Sort works in place, so without this every iteration after the first would be handed
        // sorted input. The shuffle is kept out of the measured time.
        Shuffle(m, a);
        state.ResumeTiming();
        VqValue out;
        m.vm.Call(sort, VqValue::Object(a), &numeric, 1, out);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_SortNumbersBaseline(benchmark::State& state) {
    std::vector<double> values;
    // The seed and formula of NumberArray, so both sides sort the same values, though here they
    // start in the order drawn, not shuffled.
    uint32_t x = 1;
    for (int i = 0; i < kCount; ++i) values.push_back(double(Lcg(x) % 1000000) / 7);
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting destroys the order, so each iteration takes a new copy, made while the timer is
        // stopped.
        std::vector<double> copy = values;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_SortStrings(benchmark::State& state) {
    Machine m;
    VqObject* a = StringArray(m);
    VqValue sort = m.Path("Array", "prototype", "sort");
    for (auto _ : state) {
        state.PauseTiming();
        Shuffle(m, a);
        state.ResumeTiming();
        VqValue out;
        // No options are passed, so sort uses its default comparison by text, which is what the
        // baseline's std::string ordering does for these ASCII strings.
        m.vm.Call(sort, VqValue::Object(a), nullptr, 0, out);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_SortStringsBaseline(benchmark::State& state) {
    std::vector<std::string> values;
    uint32_t x = 1;
    for (int i = 0; i < kCount; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "s%08u", Lcg(x) % 100000000u);
        values.emplace_back(text);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> copy = values;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// 1 MB of words of 1 to 16 letters, separated by commas.
std::string Text() {
    std::string s;
    uint32_t x = 3;
    while (int(s.size()) < kBytes) {
        const int n = 1 + int(Lcg(x) % 16);
        for (int i = 0; i < n; ++i) s.push_back(char('a' + Lcg(x) % 26));
        s.push_back(',');
    }
    // The last word and its comma can overshoot by up to 16 bytes; the cut makes the text exactly
    // kBytes long, possibly in the middle of a word.
    s.resize(kBytes);
    return s;
}

// split then join in one native call: the outermost call collects before
// it returns, so the pieces must stay inside one.
bool SplitThenJoin(VqCall& c) {
    VqValue split, join, pieces;
    VqScriptVM& vm = c.vm;
    // Argument 0 is the text and argument 1 the separator, which serves both calls. Returns false
    // when a method is missing or does not finish.
    if (!vm.GetMember(c.Arg(0), vm.Atom("split"), split) || !VqAsFunction(split)) return false;
    if (vm.CallFunction(VqAsFunction(split), c.Arg(0), c.args + 1, 1, pieces, nullptr, false) != VqRunResult::Done)
        return false;
    // The array of pieces is held only by this local variable, so it needs a root while join is
    // looked up and run.
    VqScriptVM::TempRoot keep(vm, pieces);
    if (!vm.GetMember(pieces, vm.Atom("join"), join) || !VqAsFunction(join)) return false;
    return vm.CallFunction(VqAsFunction(join), pieces, c.args + 1, 1, c.result, nullptr, false) == VqRunResult::Done;
}

void BM_SplitJoin(benchmark::State& state) {
    Machine m;
    const std::string text = Text();
    VqValue s = VqValue::String(m.vm.NewString(text.data(), int32_t(text.size())));
    // Roots are objects, so the string is held through its wrapper object. Text and separator must
    // both last through all iterations.
    m.vm.AddRoot(m.vm.ToObject(s));
    VqValue comma = m.vm.StringValue(",");
    m.vm.AddRoot(m.vm.ToObject(comma));
    VqValue run = VqValue::Object(m.vm.NewNative(SplitThenJoin));
    m.vm.AddRoot(run.object);
    VqValue args[2] = {s, comma};
    for (auto _ : state) {
        VqValue joined;
        m.vm.Call(run, VqValue(), args, 2, joined);
        benchmark::DoNotOptimize(joined.type);
    }
    // Each iteration counts the text twice, once for the split and once for the join, which gives
    // back a text of the same length: 2097152 bytes in all.
    state.SetBytesProcessed(state.iterations() * kBytes * 2);
}

void BM_SplitJoinBaseline(benchmark::State& state) {
    const std::string text = Text();
    for (auto _ : state) {
        std::vector<std::string> pieces;
        size_t from = 0;
        for (;;) {
            const size_t at = text.find(',', from);
            // Without a further comma the rest of the text is the last piece, even when empty, so
            // n commas give n + 1 pieces: "ab,c" gives "ab" and "c", and "ab," gives "ab" and "".
            pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 1;
        }
        std::string joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            // The comma goes before every piece but the first, so the join restores the text
            // exactly.
            if (i) joined.push_back(',');
            joined += pieces[i];
        }
        benchmark::DoNotOptimize(joined.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytes * 2);
}

void BM_DateConstruct(benchmark::State& state) {
    Machine m;
    VqFunction* date = VqAsFunction(m.Member(VqValue::Object(m.vm.Global()), "Date"));
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // Every field stays in range: years 1990 to 2029, months from 0, and days 1 to 28,
            // which exist in every month. For i = 45 this is 1995, month 9 (October), day 18,
            // 21:45:45.
            VqValue args[6] = {VqValue::Number(1990 + i % 40), VqValue::Number(i % 12), VqValue::Number(1 + i % 28),
                               VqValue::Number(i % 24),        VqValue::Number(i % 60), VqValue::Number(i % 60)};
            VqValue made;
            m.vm.Construct(date, args, 6, made);
            benchmark::DoNotOptimize(made.object);
            // The dates are garbage as soon as they are made, so the collector gets a chance at 0,
            // 4096 and so on up to 98304, 25 times an iteration. This is inside the timed loop, so
            // its cost counts.
            if (i % 4096 == 0) m.vm.MaybeCollect();
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_DateConstructBaseline(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // Made anew for each date because mktime normalizes the fields it is given and writes
            // them back.
            struct tm t = {};
            // Years count from 1900 here, so 90 is 1990 and the dates match those of the script
            // benchmark.
            t.tm_year = 90 + i % 40;
            t.tm_mon = i % 12;
            t.tm_mday = 1 + i % 28;
            t.tm_hour = i % 24;
            t.tm_min = i % 60;
            t.tm_sec = i % 60;
            // Negative makes mktime work out for itself whether daylight saving time applies to
            // the local time given.
            t.tm_isdst = -1;
            benchmark::DoNotOptimize(mktime(&t));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

// Benchmarks run in the order registered, so each one is reported right above its baseline.
BENCHMARK(BM_SortNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumbersBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStringsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitJoinBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateConstruct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateConstructBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
