// The script machine's speed: actions a second for a counting loop with
// named variables, the same loop in registers (DefineFunction2), string
// building, and reads along a prototype chain.
#include <benchmark/benchmark.h>

#include "tests/script/script_fixture.h"

namespace {

constexpr int32_t kIterations = 1000000;

// Runs the block once per benchmark iteration; `actions` is what one run
// executes, counted from the code's shape.
void RunScript(benchmark::State& state, const Asm& code, double actions, uint8_t version = 8) {
    ScriptRig rig(version);
    if (!rig.ok) {
        state.SkipWithError("no machine");
        return;
    }
    const std::vector<uint8_t> bytes = code.Block();
    VqActionBlock* block = VqDecodeActionBlock(bytes.data(), uint32_t(bytes.size()), version);
    for (auto _ : state) {
        const VqRunResult r = rig.vm.RunBlock(block, rig.timeline);
        if (r != VqRunResult::Done) state.SkipWithError("the script did not finish");
    }
    VqReleaseRef(block);
    state.counters["actions/s"] = benchmark::Counter(actions * double(state.iterations()), benchmark::Counter::kIsRate);
}

// i = 0; while (i < N) i = i + 1;  (13 actions a turn)
void BM_NamedLoop(benchmark::State& state) {
    Asm a;
    a.Str("i").Int(0).SetVar();
    a.Label("top").Get("i").Int(kIterations).Op(kActionLess2).Op(kActionNot).If("end");
    a.Str("i").Get("i").Int(1).Op(kActionAdd2).SetVar().Jump("top");
    a.Label("end");
    RunScript(state, a, 13.0 * kIterations);
}

// function f() { var r1 = 0; while (r1 < N) r1++; } f();  (10 actions a turn)
void BM_RegisterLoop(benchmark::State& state) {
    Asm body;
    body.Int(0).Store(1).Op(kActionPop);
    body.Label("top").Reg(1).Int(kIterations).Op(kActionLess2).Op(kActionNot).If("end");
    body.Reg(1).Op(kActionIncrement).Store(1).Op(kActionPop).Jump("top");
    body.Label("end");
    Asm a = Asm().Function2("f", {}, 2, kSuppressThis | kSuppressArguments | kSuppressSuper, body);
    a.Int(0).Str("f").Op(kActionCallFunction).Op(kActionPop);
    RunScript(state, a, 10.0 * kIterations);
}

// s = ""; i = 0; while (i < N) { s = s + "x"; if (s.length > 1000) s = ""; i++ }  (22 actions a turn, about)
void BM_StringBuilding(benchmark::State& state) {
    constexpr int32_t n = kIterations / 10;
    Asm a;
    a.Str("s").Str("").SetVar().Str("i").Int(0).SetVar();
    a.Label("top").Get("i").Int(n).Op(kActionLess2).Op(kActionNot).If("end");
    a.Str("s").Get("s").Str("x").Op(kActionAdd2).SetVar();
    a.Get("s").Str("length").Op(kActionGetMember).Int(1000).Op(kActionGreater).Op(kActionNot).If("keep");
    a.Str("s").Str("").SetVar();
    a.Label("keep").Str("i").Get("i").Op(kActionIncrement).SetVar().Jump("top");
    a.Label("end");
    RunScript(state, a, 26.0 * n);
}

// A chain of five prototypes, the property on the last: read it N times.
void BM_PrototypeChain(benchmark::State& state) {
    Asm a;
    a.Str("o").Str("x").Int(7).Int(1).Op(kActionInitObject).SetVar();
    for (int i = 0; i < 5; ++i) {
        // o = {__proto__: o}
        a.Str("o").Str("__proto__").Get("o").Int(1).Op(kActionInitObject).SetVar();
    }
    a.Int(0).Store(1).Op(kActionPop);
    a.Label("top").Reg(1).Int(kIterations).Op(kActionLess2).Op(kActionNot).If("end");
    a.Get("o").Str("x").Op(kActionGetMember).Op(kActionPop);
    a.Reg(1).Op(kActionIncrement).Store(1).Op(kActionPop).Jump("top");
    a.Label("end");
    RunScript(state, a, 15.0 * kIterations);
}

}  // namespace

BENCHMARK(BM_NamedLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrototypeChain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
