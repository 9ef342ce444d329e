// Math: its functions and constants.
#include <cmath>

#include "script/builtins.h"
#include "script/vm.h"

namespace {

// Builds the Math object and its natives. The one-argument functions share Unary, which passes the
// callee's nativeTag to Apply as a MathOp, so the enum values double as the tags given at
// registration; max and min are told apart by tag in the same way. A native leaves its answer in
// c.result and returns true, or returns false when an argument can't be converted.
enum MathOp : int32_t { kAbs, kAcos, kAsin, kAtan, kCeil, kCos, kExp, kFloor, kLog, kRound, kSin, kSqrt, kTan };

double Apply(int32_t op, double x) {
    switch (op) {
        case kAbs:
            return std::fabs(x);
        case kAcos:
            return std::acos(x);
        case kAsin:
            return std::asin(x);
        case kAtan:
            return std::atan(x);
        case kCeil:
            return std::ceil(x);
        case kCos:
            return std::cos(x);
        case kExp:
            return std::exp(x);
        case kFloor:
            return std::floor(x);
        case kLog:
            return std::log(x);
        case kRound:
            return std::floor(x + 0.5);  // halves round up, -2.5 to -2
        case kSin:
            return std::sin(x);
        case kSqrt:
            return std::sqrt(x);
        case kTan:
            return std::tan(x);
        default:
            // A tag outside MathOp gives NaN instead of reading as some other function.
            return NAN;
    }
}

bool Unary(VqCall& c) {
    // No argument is NaN in every version.
    double x = NAN;
    if (c.argc > 0 && !VqArgNumber(c, 0, x)) return false;
    c.result = VqValue::Number(Apply(c.callee->nativeTag, x));
    return true;
}

bool Atan2(VqCall& c) {
    double y = NAN, x = NAN;
    // Each argument is tested by its own index, so atan2(1) leaves x at NaN and the result is NaN.
    if (c.argc > 0 && !VqArgNumber(c, 0, y)) return false;
    if (c.argc > 1 && !VqArgNumber(c, 1, x)) return false;
    c.result = VqValue::Number(std::atan2(y, x));
    return true;
}

bool Pow(VqCall& c) {
    double x = NAN, y = NAN;
    if (c.argc > 0 && !VqArgNumber(c, 0, x)) return false;
    if (c.argc > 1 && !VqArgNumber(c, 1, y)) return false;
    // ECMA-262: 1 to the power NaN or +-Infinity is NaN, unlike C's pow.
    c.result = VqValue::Number(std::isnan(y) || (std::isinf(y) && std::fabs(x) == 1) ? NAN : std::pow(x, y));
    return true;
}

// max and min of two (the reference takes only two); NaN wins.
bool MinMax(VqCall& c) {
    const bool max = c.callee->nativeTag != 0;
    // These start values lose to any other number, so max(3) is 3, while max() gives -Infinity and
    // min() Infinity.
    double r = max ? -INFINITY : INFINITY;
    for (int32_t i = 0; i < c.argc && i < 2; ++i) {
        double x;
        if (!VqArgNumber(c, i, x)) return false;
        // Comparisons with NaN are false, so it needs its own test; testing r too keeps a NaN from
        // the first argument when the second is a number.
        if (std::isnan(x) || std::isnan(r))
            r = NAN;
        else if (max ? x > r : x < r)
            r = x;
    }
    c.result = VqValue::Number(r);
    return true;
}

bool Random(VqCall& c) {
    c.result = VqValue::Number(VqScriptRandom(c.vm));
    return true;
}

}  // namespace

bool VqInitMathBuiltins(VqScriptVM& vm) {
    VqObject* math = vm.NewObject(nullptr);
    // Math is reachable from the global object before its members are defined.
    if (!math || !vm.DefineValue(vm.Global(), "Math", VqValue::Object(math))) return false;
    struct {
        const char* name;
        int32_t op;
    } const unary[] = {
        {"abs", kAbs}, {"acos", kAcos}, {"asin", kAsin},   {"atan", kAtan}, {"ceil", kCeil},
        {"cos", kCos}, {"exp", kExp},   {"floor", kFloor}, {"log", kLog},   {"round", kRound},
        {"sin", kSin}, {"sqrt", kSqrt}, {"tan", kTan},
    };
    // The op stored here comes back in Unary as nativeTag, so a name and its op must stay paired.
    for (const auto& u : unary)
        if (!vm.DefineNative(math, u.name, Unary, u.op, kPropBuiltin)) return false;
    struct {
        const char* name;
        double value;
    } const constants[] = {
        {"E", M_E},         {"LN10", M_LN10}, {"LN2", M_LN2},         {"LOG10E", M_LOG10E},
        {"LOG2E", M_LOG2E}, {"PI", M_PI},     {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2},
    };
    for (const auto& k : constants)
        if (!vm.DefineValue(math, k.name, VqValue::Number(k.value), kPropDontEnum | kPropDontDelete | kPropReadOnly))
            return false;
    // MinMax reads the tag, 1 for max and 0 for min; the other three ignore theirs.
    return vm.DefineNative(math, "atan2", Atan2, 0, kPropBuiltin) &&
           vm.DefineNative(math, "pow", Pow, 0, kPropBuiltin) &&
           vm.DefineNative(math, "max", MinMax, 1, kPropBuiltin) &&
           vm.DefineNative(math, "min", MinMax, 0, kPropBuiltin) &&
           vm.DefineNative(math, "random", Random, 0, kPropBuiltin);
}
