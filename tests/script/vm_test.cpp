#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "script/vm.h"
#include "tests/script/script_fixture.h"

TEST(ScriptValues, NumbersPrintAsTheReferenceDoes) {
    const struct {
        double n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
        {1e15, "1e+15"},
        {1e14, "100000000000000"},
        {0.0001, "0.0001"},
        {0.00001, "1e-5"},
        {123456789012345680000.0, "1.23456789012346e+20"},
        {-2.5e-10, "-2.5e-10"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& c : cases) {
        char text[48];
        VqFormatNumber(c.n, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.n;
    }
}

TEST(ScriptValues, ConversionsFollowTheMovieVersion) {
    struct Case {
        uint8_t version;
        Asm value;  // pushes one value
        const char* expected;  // as string, number and boolean, a line each
    };
    const Case cases[] = {
        {6, Asm().Undefined(), "\n0\nfalse\n"},
        {7, Asm().Undefined(), "undefined\nNaN\nfalse\n"},
        {6, Asm().Null(), "null\n0\nfalse\n"},
        {7, Asm().Null(), "null\nNaN\nfalse\n"},
        // Up to SWF 6 a string is true when it reads as a non-zero number.
        {6, Asm().Str("true"), "true\nNaN\nfalse\n"},
        {7, Asm().Str("true"), "true\nNaN\ntrue\n"},
        {6, Asm().Str("0x1A"), "0x1A\n26\ntrue\n"},
        {5, Asm().Str("0x1A"), "0x1A\nNaN\nfalse\n"},
        {7, Asm().Str("0x-2"), "0x-2\n-2\ntrue\n"},
        // A 0 and octal digits and nothing else is octal from SWF 6.
        {7, Asm().Str("030"), "030\n24\ntrue\n"},
        {7, Asm().Str("-030"), "-030\n-24\ntrue\n"},
        {7, Asm().Str(" 030"), " 030\n30\ntrue\n"},
        {7, Asm().Str("039"), "039\n39\ntrue\n"},
        {5, Asm().Str("030"), "030\n30\ntrue\n"},
        {7, Asm().Str(" 12"), " 12\n12\ntrue\n"},
        {7, Asm().Str("12a"), "12a\nNaN\ntrue\n"},
        {7, Asm().Str(""), "\nNaN\nfalse\n"},
        {7, Asm().Bool(true), "true\n1\ntrue\n"},
        {7, Asm().Num(-0.0), "0\n0\nfalse\n"},
    };
    for (const Case& c : cases) {
        ScriptRig rig(c.version);
        ASSERT_TRUE(rig.ok);
        Asm a;
        a.Str("v").Then(c.value).SetVar();
        a.Get("v").Op(kActionToString).Trace();
        a.Get("v").Op(kActionToNumber).Trace();
        a.Get("v").Op(kActionNot).Op(kActionNot).Trace();
        EXPECT_EQ(rig.Run(a), c.expected) << "version " << int(c.version) << " case " << c.expected;
    }
}

TEST(ScriptValues, ToIntegerWrapsToThirtyTwoBits) {
    ScriptRig rig(7);
    ASSERT_TRUE(rig.ok);
    Asm a;
    for (double d : {3e13, -2.5, 4294967297.0, double(NAN)}) a.Num(d).Op(kActionToInteger).Trace();
    EXPECT_EQ(rig.Run(a), "-346562560\n-2\n1\n0\n");
}

TEST(ScriptValues, EqualityAcrossTypes) {
    struct Case {
        Asm a, b;
        bool equals, strict;
    };
    // An object whose valueOf gives 5.
    Asm five = Asm().Str("valueOf").Function("", {}, Asm().Int(5).Op(kActionReturn)).Int(1).Op(kActionInitObject);
    const Case cases[] = {
        {Asm().Int(1), Asm().Str("1"), true, false},
        {Asm().Null(), Asm().Undefined(), true, false},
        {Asm().Null(), Asm().Int(0), false, false},
        {Asm().Bool(true), Asm().Int(1), true, false},
        {Asm().Str("abc"), Asm().Str("abc"), true, true},
        {Asm().Num(NAN), Asm().Num(NAN), false, false},
        {five, Asm().Int(5), true, false},
        {Asm().Str(""), Asm().Int(0), false, false},  // "" reads as NaN from SWF 5 on
    };
    for (const Case& c : cases) {
        ScriptRig rig(8);
        ASSERT_TRUE(rig.ok);
        Asm a;
        a.Then(c.a).Then(c.b).Op(kActionEquals2).Trace();
        a.Then(c.a).Then(c.b).Op(kActionStrictEquals).Trace();
        const std::string expected = std::string(c.equals ? "true" : "false") + "\n" + (c.strict ? "true" : "false") + "\n";
        EXPECT_EQ(rig.Run(a), expected);
    }
}

TEST(ScriptLanguage, FunctionsClosuresPrototypesAndEnumeration) {
    struct Case {
        const char* what;
        Asm code;
        const char* expected;
    };
    // function counter() { var n = 0; return function () { n = n + 1; return n; }; }
    Asm counter = Asm().Function(
        "counter", {},
        Asm().Str("n").Int(0).Op(kActionDefineLocal)
            .Function("", {}, Asm().Str("n").Get("n").Int(1).Op(kActionAdd2).SetVar().Get("n").Op(kActionReturn))
            .Op(kActionReturn));
    Asm closures = counter;
    closures.Str("c").Int(0).Str("counter").Op(kActionCallFunction).SetVar();
    closures.Int(0).Get("c").Undefined().Op(kActionCallMethod).Op(kActionPop);
    closures.Int(0).Get("c").Undefined().Op(kActionCallMethod).Trace();

    // p = {x: 1}; o = {}; o.__proto__ = p; trace(o.x); p.x = 2; trace(o.x)
    Asm protos;
    protos.Str("p").Str("x").Int(1).Int(1).Op(kActionInitObject).SetVar();
    protos.Str("o").Int(0).Op(kActionInitObject).SetVar();
    protos.Get("o").Str("__proto__").Get("p").Op(kActionSetMember);
    protos.Get("o").Str("x").Op(kActionGetMember).Trace();
    protos.Get("p").Str("x").Int(2).Op(kActionSetMember);
    protos.Get("o").Str("x").Op(kActionGetMember).Trace();

    // o = {}; o.a = 1; o.b = 2; o.c = 3; for (k in o) trace(k): newest first.
    Asm order;
    order.Str("o").Int(0).Op(kActionInitObject).SetVar();
    for (const char* k : {"a", "b", "c"}) order.Get("o").Str(k).Int(1).Op(kActionSetMember);
    order.Get("o").Op(kActionEnumerate2);
    order.Label("loop").Store(0).Null().Op(kActionEquals2).If("done").Reg(0).Trace().Jump("loop");
    order.Label("done").Op(kActionPop);

    // A loop counting down with a backward jump: i = 3; while (i) { trace(i); i--; }
    Asm loop;
    loop.Str("i").Int(3).SetVar();
    loop.Label("top").Get("i").Op(kActionNot).If("end");
    loop.Get("i").Trace().Str("i").Get("i").Op(kActionDecrement).SetVar().Jump("top");
    loop.Label("end");

    // with (o) { trace(x) } where o = {x: "in o"}
    Asm with;
    with.Str("x").Str("outside").SetVar();
    with.Str("x").Str("in o").Int(1).Op(kActionInitObject).With(Asm().Get("x").Trace());
    with.Get("x").Trace();

    // function2 with arguments preloaded into register 1 and its parameter in register 2
    Asm two = Asm().Function2("f", {"a"}, 3, kPreloadArguments,
                              Asm().Reg(1).Str("length").Op(kActionGetMember).Trace().Reg(2).Op(kActionReturn), 2);
    two.Str("b").Str("a").Int(2).Str("f").Op(kActionCallFunction).Trace();

    const Case cases[] = {
        {"closures keep their activation", closures, "2\n"},
        {"prototype chains", protos, "1\n2\n"},
        {"enumeration is newest first", order, "c\nb\na\n"},
        {"backward branches", loop, "3\n2\n1\n"},
        {"with looks in its object first", with, "in o\noutside\n"},
        {"function2 registers", two, "2\na\n"},
    };
    for (const Case& c : cases) {
        ScriptRig rig(8);
        ASSERT_TRUE(rig.ok);
        EXPECT_EQ(rig.Run(c.code), c.expected) << c.what;
    }
}

TEST(ScriptLanguage, ExceptionsCrossFramesAndFinallyRuns) {
    // function thrower() { throw "boom"; }
    // try { trace("in"); thrower(); trace("not reached"); } catch (e) { trace(e); } finally { trace("finally"); }
    Asm thrower = Asm().Function("thrower", {}, Asm().Str("boom").Op(kActionThrow));
    Asm body = Asm().Str("in").Trace().Int(0).Str("thrower").Op(kActionCallFunction).Op(kActionPop).Str("not reached").Trace();
    Asm handler = Asm().Get("e").Trace();
    Asm last = Asm().Str("finally").Trace();
    Asm code = thrower;
    code.Try(body, "e", &handler, &last).Str("after").Trace();
    ScriptRig rig(7);
    ASSERT_TRUE(rig.ok);
    EXPECT_EQ(rig.Run(code), "in\nboom\nfinally\nafter\n");

    // Uncaught, the block ends and the next one runs.
    VqRunResult r;
    EXPECT_EQ(rig.Run(Asm().Str("x").Op(kActionThrow).Str("no").Trace(), &r), "");
    EXPECT_EQ(r, VqRunResult::Threw);
    EXPECT_EQ(rig.Run(Asm().Str("next").Trace()), "next\n");
}

TEST(ScriptLanguage, BranchEdges) {
    struct Case {
        const char* what;
        Asm code;
        const char* expected;
    };
    const Case cases[] = {
        // a jump into the middle of an action ends the block
        {"into an action", Asm().Str("a").Trace().JumpBy(-3).Str("b").Trace(), "a\n"},
        // Push "b" takes 6 bytes, Trace 1 and the end code 1: 8 reach the block's end.
        {"to the block's end", Asm().JumpBy(8).Str("b").Trace(), ""},
        {"over one record", Asm().JumpBy(1).Op(kActionStop).Str("c").Trace(), "c\n"},
    };
    for (const Case& c : cases) {
        ScriptRig rig(8);
        ASSERT_TRUE(rig.ok);
        EXPECT_EQ(rig.Run(c.code), c.expected) << c.what;
    }
}

TEST(ScriptBounds, AnEndlessLoopEndsAtTheTimeLimitAndScriptsStayOff) {
    SteppingClock clock;
    VqScriptSettings settings;
    settings.timeLimitMs = 50;
    ScriptRig rig(8, settings, &clock);
    ASSERT_TRUE(rig.ok);
    VqRunResult r;
    rig.Run(Asm().Label("top").Jump("top"), &r);
    EXPECT_EQ(r, VqRunResult::Aborted);
    EXPECT_TRUE(rig.vm.ScriptsOff());
    EXPECT_EQ(rig.Run(Asm().Str("later").Trace()), "");
}

TEST(ScriptBounds, DeepRecursionAndHeapBombsEndTheScriptOnly) {
    // function f() { f(); } f(); then the next block still runs.
    ScriptRig deep(8);
    ASSERT_TRUE(deep.ok);
    VqRunResult r;
    Asm recurse = Asm().Function("f", {}, Asm().Int(0).Str("f").Op(kActionCallFunction));
    recurse.Int(0).Str("f").Op(kActionCallFunction);
    deep.Run(recurse, &r);
    EXPECT_EQ(r, VqRunResult::Aborted);
    EXPECT_EQ(deep.Run(Asm().Str("next").Trace()), "next\n");

    // s = "xx..."; while (true) s = s + s: the heap's limit ends it.
    VqScriptSettings small;
    small.heapLimitBytes = size_t(16) << 20;
    ScriptRig bomb(8, small);
    ASSERT_TRUE(bomb.ok);
    Asm grow;
    grow.Str("s").Str("xxxxxxxxxxxxxxxx").SetVar();
    grow.Label("top").Str("s").Get("s").Get("s").Op(kActionAdd2).SetVar().Jump("top");
    bomb.Run(grow, &r);
    EXPECT_EQ(r, VqRunResult::Aborted);
    EXPECT_LE(bomb.vm.heap.LiveBytes(), small.heapLimitBytes);
    EXPECT_EQ(bomb.Run(Asm().Str("next").Trace()), "next\n");

    // Garbage made in a loop is collected as it goes: a million short-lived
    // objects fit in a small heap.
    ScriptRig churn(8, small);
    ASSERT_TRUE(churn.ok);
    Asm make;
    make.Str("i").Int(0).SetVar();
    make.Label("top").Str("o").Int(0).Op(kActionInitObject).SetVar();
    make.Str("i").Get("i").Op(kActionIncrement).SetVar();
    make.Get("i").Int(200000).Op(kActionLess2).If("top").Get("i").Trace();
    EXPECT_EQ(churn.Run(make, &r), "200000\n");
    EXPECT_EQ(r, VqRunResult::Done);
    EXPECT_GT(churn.vm.heap.Collections(), 0);
}

TEST(ScriptBounds, ScriptLimitsLowerTheCallDepthButNeverRaiseIt) {
    // function f(n) { trace(n); f(n + 1); } f(0);
    Asm recurse = Asm().Function("f", {"n"}, Asm().Get("n").Trace().Get("n").Op(kActionIncrement).Int(1).Str("f")
                                                 .Op(kActionCallFunction).Op(kActionPop));
    recurse.Int(0).Int(1).Str("f").Op(kActionCallFunction).Op(kActionPop);
    ScriptRig low(8);
    ASSERT_TRUE(low.ok);
    low.vm.SetScriptLimits(3, 0);  // the frame's own block is one level
    EXPECT_EQ(low.Run(recurse), "0\n1\n");
    ScriptRig high(8);
    ASSERT_TRUE(high.ok);
    high.vm.SetScriptLimits(60000, 0);
    std::string expected;
    for (int i = 0; i < 255; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(high.Run(recurse), expected);
}
