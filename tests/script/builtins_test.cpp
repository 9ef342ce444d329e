// The built-in classes' tricky rules, by table: sort flags and comparison
// functions, String methods at out-of-range arguments per version,
// Number.toString with a radix, parseInt and parseFloat, Date in UTC and
// in a zone, timers, and the bounds hostile scripts meet.
#include "script/builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/vm.h"
#include "tests/script/script_fixture.h"

namespace {

using TestHost = TraceHost;

// A machine of one version, and calls into its built-ins by name.
class Machine {
public:
    // Settings is static because it runs in the initialiser list, before vm_ exists. The defaults,
    // 64 MiB and 2000 ms, are roomy enough for ordinary calls; tests of the limits pass smaller
    // ones.
    explicit Machine(uint8_t version, size_t heapLimit = size_t(64) << 20, uint32_t timeLimitMs = 2000)
        : vm_(&host, version, Settings(heapLimit, timeLimitMs)) {
        // A constructor cannot use ASSERT, so the result is kept in ok and each test asserts it
        // before touching the machine.
        ok = vm_.Init();
    }
    static VqScriptSettings Settings(size_t heapLimit, uint32_t timeLimitMs) {
        VqScriptSettings s;
        s.heapLimitBytes = heapLimit;
        s.timeLimitMs = timeLimitMs;
        return s;
    }
    VqScriptVM& vm() { return vm_; }
    VqValue Str(const char* text) { return vm_.StringValue(text); }
    static VqValue Num(double d) { return VqValue::Number(d); }
    // A value along a dotted path from the global object ("Array.prototype.sort").
    VqValue Path(const char* path) {
        // The walk starts at the global object and replaces at with each member found, so
        // "Array.prototype.sort" takes three lookups: Array, then its prototype, then sort. It
        // reads the live objects, so a member a test has overwritten is seen as overwritten.
        VqValue at = VqValue::Object(vm_.Global());
        std::string p = path;
        size_t start = 0;
        // The bound is <= because the last name has no dot after it: for "isNaN", dot becomes 5
        // and start 6, which ends the loop after one lookup.
        while (start <= p.size()) {
            size_t dot = p.find('.', start);
            if (dot == std::string::npos) dot = p.size();
            VqValue next;
            // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that
            // returns a value. A failed lookup is recorded and the walk goes on.
            EXPECT_TRUE(vm_.GetMember(at, vm_.Atom(p.c_str() + start, int32_t(dot - start)), next));
            at = next;
            start = dot + 1;
        }
        return at;
    }
    // Returns the run's outcome instead of checking it, so that tests can expect Threw or Aborted
    // as well as Done.
    VqRunResult Call(const VqValue& fn, const VqValue& self, std::initializer_list<VqValue> args, VqValue& out) {
        // Copied into a vector because an initializer_list gives only const elements.
        std::vector<VqValue> list(args);
        return vm_.Call(fn, self, list.data(), int32_t(list.size()), out);
    }
    // fn's result as text (arrays joined with commas).
    std::string Text(const VqValue& v) {
        // Starts as null so that a failed conversion gives "?" in place of a read through an unset
        // pointer. The text is built from the stored length, not up to a zero byte.
        VqScriptString* s = nullptr;
        EXPECT_TRUE(vm_.ToString(v, s));
        return s ? std::string(s->chars, size_t(s->length)) : std::string("?");
    }
    // For calls that must end as Done. Any other outcome is recorded under the function's name,
    // and the text of whatever out then holds is still returned, so the comparison in the test
    // runs too.
    std::string CallText(const char* fn, const VqValue& self, std::initializer_list<VqValue> args) {
        VqValue out;
        EXPECT_EQ(Call(Path(fn), self, args, out), VqRunResult::Done) << fn;
        return Text(out);
    }
    VqValue Array(std::initializer_list<VqValue> items) {
        std::vector<VqValue> list(items);
        VqObject* a = VqNewArrayOf(vm_, list.data(), int32_t(list.size()));
        EXPECT_NE(a, nullptr);
        // Rooted for the life of the machine: the tests hold the array only in C++ variables, and
        // they go on allocating between calls.
        vm_.AddRoot(a);
        return VqValue::Object(a);
    }
    // Declared before vm_, which is given its address: members are built in order of declaration
    // and destroyed in reverse, so the host outlives the machine.
    TestHost host;
    bool ok = false;

private:
    VqScriptVM vm_;
};

// The number as the engine itself writes it. VqFormatNumber returns the length, and the string is
// cut to that.
std::string FormatNumber(double d) {
    char text[64];
    const int32_t n = VqFormatNumber(d, text, sizeof text);
    return std::string(text, size_t(n));
}

// ---- Array.sort and sortOn ----

TEST(ArrayBuiltins, SortFlags) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    // The flags add up: 18 is 16 with 2 and 17 is 16 with 1. Descending is the exact reverse of
    // the matching ascending row, so 16 gives 9,10,B,a,b and 18 gives b,a,B,10,9. With flags 0,
    // "10" comes before "9" because "1" is below "9", and capitals come before small letters.
    struct Case {
        uint32_t flags;
        const char* expected;
    } const cases[] = {
        {0, "10,9,B,a,b"},   // by UTF-8 text
        {1, "10,9,a,b,B"},   // case-insensitive: b and B in the order the reference leaves them
        {2, "b,a,B,9,10"},   // descending
        {16, "9,10,B,a,b"},  // numbers as numbers, before the strings
        {18, "b,a,B,10,9"}, {17, "9,10,a,b,B"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, since the sort works in place and its result depends on the
        // order it starts from.
        VqValue a = m.Array({m.Num(10), m.Num(9), m.Str("b"), m.Str("B"), m.Str("a")});
        VqValue out;
        ASSERT_EQ(m.Call(m.Path("Array.prototype.sort"), a, {m.Num(c.flags)}, out), VqRunResult::Done);
        EXPECT_EQ(m.Text(a), c.expected) << "flags " << c.flags;
        EXPECT_TRUE(out.IsObject() && out.object == a.object) << "sort returns the array itself";
    }
}

// The comparisons the reference's quicksort makes, as a comparison function
// sees them: pivot first, then the element.
std::string gCalls;
// A comparison function that records its calls. If either argument fails to convert it returns
// false, which hands the failure on to the caller.
bool Logging(VqCall& c) {
    VqScriptString *a, *b;
    if (!c.vm.ToString(c.Arg(0), a) || !c.vm.ToString(c.Arg(1), b)) return false;
    // The two operands are run together and closed with a space, so comparing a with c adds "ac ".
    gCalls += std::string(a->chars) + b->chars + " ";
    // compare may return any positive or negative number, so it is brought down to -1, 0 or 1.
    const int r = std::string(a->chars).compare(b->chars);
    c.result = VqValue::Number(r < 0 ? -1 : r > 0 ? 1 : 0);
    return true;
}

TEST(ArrayBuiltins, ComparisonOrderIsTheReferences) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    // The first row traced: with a as pivot, the scan from the left stops at once at the greater c
    // (ac), and the scan from the right runs down past d, b and c (ad ab ac). Then c is the pivot
    // of c,b,d: from the left cb goes on and cd stops, and from the right d is passed again and b
    // stops the scan. A change to the pivot, the scan order or the stop conditions alters these
    // strings even when the sorted result stays right.
    struct Case {
        std::vector<const char*> items;
        double flags;
        const char* calls;
        const char* result;
    } const cases[] = {
        {{"a", "c", "b", "d"}, 4, "ac ad ab ac cb cd cb ", "a,b,c,d"},
        // Equal elements do not stop the sort; UNIQUESORT's answer comes after.
        {{"a", "c", "b", "d", "c"}, 4, "ac ac ad ab ac cb cd cc cd cb dc ", "0"},
        {{"a", "c", "b", "d", "C"}, 4, "ac aC aC ab ac ad ab aC bd bc bd dc ", "C,a,b,c,d"},
        // DESCENDING sorts ascending, then turns the result round.
        {{"a", "c", "b", "d"}, 2, "ac ad ab ac cb cd cb ", "d,c,b,a"},
    };
    // One function serves all the rows, so it is rooted once, before the arrays are made.
    VqFunction* logging = m.vm().NewNative(Logging);
    m.vm().AddRoot(logging);
    for (const Case& c : cases) {
        std::vector<VqValue> items;
        for (const char* t : c.items) items.push_back(m.Str(t));
        // Made directly and not through Machine::Array, which takes only a braced list, while a
        // row's items are in a vector.
        VqObject* a = VqNewArrayOf(m.vm(), items.data(), int32_t(items.size()));
        m.vm().AddRoot(a);
        // The log is global, so it has to be emptied before each sort.
        gCalls.clear();
        VqValue out;
        ASSERT_EQ(
            m.Call(m.Path("Array.prototype.sort"), VqValue::Object(a), {VqValue::Object(logging), m.Num(c.flags)}, out),
            VqRunResult::Done);
        EXPECT_EQ(gCalls, c.calls);
        // The returned value is checked and not the array, because the UNIQUESORT row with a
        // repeated c answers 0 instead of an array.
        EXPECT_EQ(m.Text(out), c.result);
    }
}

TEST(ArrayBuiltins, UniqueAndIndexedSortsLeaveTheArray) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    // Flag 4 asks for unique elements: the second c makes the sort answer 0, and the array must
    // keep its first order.
    VqValue a = m.Array({m.Str("c"), m.Str("a"), m.Str("c")});
    EXPECT_EQ(m.CallText("Array.prototype.sort", a, {m.Num(4)}), "0");
    EXPECT_EQ(m.Text(a), "c,a,c");
    // Flag 8 returns positions in place of elements. In c,a,b the order a, b, c lies at 1, 2, 0;
    // with 2 added it is c, b, a, at 0, 2, 1.
    VqValue b = m.Array({m.Str("c"), m.Str("a"), m.Str("b")});
    EXPECT_EQ(m.CallText("Array.prototype.sort", b, {m.Num(8)}), "1,2,0");
    EXPECT_EQ(m.CallText("Array.prototype.sort", b, {m.Num(8 | 2)}), "0,2,1");
    EXPECT_EQ(m.Text(b), "c,a,b");
    // With no two elements equal, flag 4 gives the sorted array in place of 0.
    EXPECT_EQ(m.CallText("Array.prototype.sort", b, {m.Num(4)}), "a,b,c");
}

// The second argument less the first: for 3 and 5 the answer is 2, positive, so 5 goes before 3.
// The answers reach beyond -1 and 1, so the sort must go by their sign.
bool Descending(VqCall& c) {
    double x = 0, y = 0;
    if (!c.vm.ToNumber(c.Arg(0), x) || !c.vm.ToNumber(c.Arg(1), y)) return false;
    c.result = VqValue::Number(y - x);
    return true;
}

// Answers at random, so two calls with the same pair may disagree and no consistent order exists
// for the sort to find.
bool Liar(VqCall& c) {
    c.result = VqValue::Number(double(VqScriptRandom(c.vm) < 0.5 ? -1 : 1));
    return true;
}

// Raises a script exception: Throw sets the value and returning false tells the machine that the
// call failed.
bool Thrower(VqCall& c) {
    c.vm.Throw(c.vm.StringValue("no"));
    return false;
}

TEST(ArrayBuiltins, ComparisonFunctions) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    VqValue sort = m.Path("Array.prototype.sort");
    VqValue a = m.Array({m.Num(3), m.Num(1), m.Num(2), m.Num(5), m.Num(4)});
    VqFunction* desc = m.vm().NewNative(Descending);
    VqValue out;
    // Sorts a in place; the next call starts from this 5,4,3,2,1 and has to turn it into
    // 1,2,3,4,5.
    ASSERT_EQ(m.Call(sort, a, {VqValue::Object(desc)}, out), VqRunResult::Done);
    EXPECT_EQ(m.Text(a), "5,4,3,2,1");
    // DESCENDING turns the function's order round.
    ASSERT_EQ(m.Call(sort, a, {VqValue::Object(desc), m.Num(2)}, out), VqRunResult::Done);
    EXPECT_EQ(m.Text(a), "1,2,3,4,5");
    // A function that lies still leaves each element once.
    std::vector<VqValue> many;
    // Each element's value is its starting index, so after the sort the value itself says which
    // element it is.
    for (int i = 0; i < 200; ++i) many.push_back(m.Num(i));
    VqObject* big = VqNewArrayOf(m.vm(), many.data(), int32_t(many.size()));
    m.vm().AddRoot(big);
    ASSERT_EQ(m.Call(sort, VqValue::Object(big), {VqValue::Object(m.vm().NewNative(Liar))}, out), VqRunResult::Done);
    // Counts how often each value turns up. A 0 at the end would mean an element was lost, and a 2
    // that one was copied over another.
    std::vector<int> seen(200, 0);
    for (int i = 0; i < 200; ++i) {
        VqValue v;
        ASSERT_TRUE(VqGetIndex(m.vm(), big, i, v));
        // Checked before the value is used as an index into seen: a hole or an undefined left by
        // the sort must fail here, not index the vector.
        ASSERT_TRUE(v.IsNumber());
        ++seen[size_t(v.number)];
    }
    for (int n : seen) EXPECT_EQ(n, 1);
    // One that throws ends the sort with the array as it was.
    VqValue c = m.Array({m.Num(2), m.Num(1)});
    // Threw and not Aborted: an exception from the comparison function reaches the caller of sort
    // as an exception.
    EXPECT_EQ(m.Call(sort, c, {VqValue::Object(m.vm().NewNative(Thrower))}, out), VqRunResult::Threw);
    EXPECT_EQ(m.Text(c), "2,1");
}

TEST(ArrayBuiltins, SortOnFieldsAndOptions) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    // Makes one record with a name and an age. It is rooted before its properties are set, because
    // the names and values for them are allocated after it.
    auto record = [&](const char* name, double age) {
        VqObject* o = m.vm().NewObject(nullptr);
        m.vm().AddRoot(o);
        EXPECT_TRUE(m.vm().SetProperty(o, m.vm().Atom("name"), m.Str(name)));
        EXPECT_TRUE(m.vm().SetProperty(o, m.vm().Atom("age"), m.Num(age)));
        return VqValue::Object(o);
    };
    VqValue a = m.Array({record("bo", 10), record("al", 9), record("Cy", 10)});
    VqValue sortOn = m.Path("Array.prototype.sortOn");
    VqValue out;
    // Reads the names in the array's present order. sortOn reorders the array itself, so a is read
    // and not out.
    auto names = [&]() {
        std::string s;
        for (int i = 0; i < 3; ++i) {
            VqValue e, n;
            EXPECT_TRUE(VqGetIndex(m.vm(), a.object, i, e));
            EXPECT_TRUE(m.vm().GetMember(e, m.vm().Atom("name"), n));
            s += (i ? "," : "") + m.Text(n);
        }
        return s;
    };
    ASSERT_EQ(m.Call(sortOn, a, {m.Str("name")}, out), VqRunResult::Done);
    // By plain text "Cy" comes first, as a capital C is below the small letters; with flag 1
    // below, case no longer counts and it goes last.
    EXPECT_EQ(names(), "Cy,al,bo");
    ASSERT_EQ(m.Call(sortOn, a, {m.Str("name"), m.Num(1)}, out), VqRunResult::Done);
    EXPECT_EQ(names(), "al,bo,Cy");
    // By age as numbers, then name descending.
    ASSERT_EQ(m.Call(sortOn, a, {m.Array({m.Str("age"), m.Str("name")}), m.Array({m.Num(16), m.Num(2)})}, out),
              VqRunResult::Done);
    // The options array pairs with the fields array: 16 goes with age and 2 with name. Age 9 puts
    // al first, bo and Cy tie at 10, and the descending name puts bo before Cy because small b is
    // above capital C.
    EXPECT_EQ(names(), "al,bo,Cy");
}

TEST(ArrayBuiltins, LengthAndEditing) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    VqValue out;
    // A length no array can have makes an empty one.
    ASSERT_EQ(m.Call(m.Path("Array"), VqValue(), {m.Num(4294967295.0)}, out), VqRunResult::Done);
    EXPECT_EQ(m.Text(out), "");
    // The calls below share this array and each starts from what the last one left, so their order
    // matters.
    VqValue a = m.Array({m.Num(1), m.Num(2), m.Num(3), m.Num(4), m.Num(5)});
    // A start of -2 counts from the end: 5 - 2 = 3, so one element, the 4, goes out at index 3 and
    // x and y go in there. The removed elements are the result.
    EXPECT_EQ(m.CallText("Array.prototype.splice", a, {m.Num(-2), m.Num(1), m.Str("x"), m.Str("y")}), "4");
    EXPECT_EQ(m.Text(a), "1,2,3,x,y,5");
    // On the six elements, -3 and -1 become 3 and 5, with the end left out: indexes 3 and 4, which
    // are x and y.
    EXPECT_EQ(m.CallText("Array.prototype.slice", a, {m.Num(-3), m.Num(-1)}), "x,y");
    // unshift answers the new length, 7, while shift below answers the element it removed, the
    // same 0, so the array is back to six.
    EXPECT_EQ(m.CallText("Array.prototype.unshift", a, {m.Num(0)}), "7");
    EXPECT_EQ(m.CallText("Array.prototype.shift", a, {}), "0");
    EXPECT_EQ(m.CallText("Array.prototype.join", a, {m.Str("-")}), "1-2-3-x-y-5");
    // An explicit undefined separator is the text of undefined.
    EXPECT_EQ(m.CallText("Array.prototype.join", m.Array({m.Num(1), m.Num(2)}), {VqValue()}), "1undefined2");
    // An array argument is spread one element at a time and a plain value is added as it is.
    EXPECT_EQ(m.CallText("Array.prototype.concat", m.Array({m.Num(1)}), {m.Array({m.Num(2), m.Num(3)}), m.Num(4)}),
              "1,2,3,4");
    EXPECT_EQ(m.CallText("Array.prototype.reverse", a, {}), "5,y,x,3,2,1");
}

TEST(ArrayBuiltins, HugeLengthsEndWithinTheLimits) {
    // Joining, reversing and shifting an array of 2^31-1 holes ends within
    // the time limit or at the heap's; either way the script is abandoned.
    for (const char* method : {"join", "reverse", "shift", "sort"}) {
        // A fresh machine for each method, with 32 MiB and 300 ms: small enough to end each call
        // quickly, whichever limit is met first.
        Machine m(7, size_t(32) << 20, 300);
        ASSERT_TRUE(m.ok);
        // Made empty and then given its length, so the array claims 2^31-1 elements without any of
        // them being stored.
        VqObject* a = m.vm().NewArray(0);
        ASSERT_NE(a, nullptr);
        m.vm().AddRoot(a);
        m.vm().SetArrayLength(a, INT32_MAX);
        // The check allows 5000 ms where the limit is 300: it asks that the call end soon, not
        // that it end on the millisecond, which a busy machine could miss.
        const uint32_t start = VqSystemClock().TickCount();
        VqValue out;
        EXPECT_EQ(m.Call(m.Path((std::string("Array.prototype.") + method).c_str()), VqValue::Object(a), {}, out),
                  VqRunResult::Aborted)
            << method;
        EXPECT_LT(VqSystemClock().TickCount() - start, 5000u) << method;
        // Ending the script is not enough: the heap must not have gone past its limit on the way.
        EXPECT_LE(m.vm().heap.LiveBytes(), size_t(32) << 20) << method;
    }
}

TEST(ArrayBuiltins, ArrayHoldingItselfEndsAtTheCallDepth) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    VqValue a = m.Array({m.Num(1)});
    // Index 1 is one past the end, so this also grows the array. Joining it needs the text of
    // element 1, which is the same array, so each level starts another join.
    ASSERT_TRUE(VqSetIndex(m.vm(), a.object, 1, a));
    VqValue out;
    // Aborted and not Threw: running out of depth ends the script, unlike an exception.
    EXPECT_EQ(m.Call(m.Path("Array.prototype.join"), a, {}, out), VqRunResult::Aborted);
    VqTArray<VqScriptVM::Unsupported> unsupported;
    VqTArray<VqScriptVM::ScriptError> errors;
    // One call hands over both lists, so both have to be given although only the errors are looked
    // at here.
    m.vm().TakeReport(unsupported, errors);
    // Fatal, because the next line reads errors[0].
    ASSERT_GE(errors.Count(), 1);
    EXPECT_NE(std::string(errors[0].message).find("recursion"), std::string::npos) << errors[0].message;
}

// ---- String ----

TEST(StringBuiltins, MethodsByVersion) {
    struct Case {
        uint8_t version;
        const char* method;
        // UTF-8 text. The literals with \xC3\xA4 are split before the b because a hex escape takes
        // every hex digit that follows, and b is one.
        const char* text;
        // Numbers only; an empty list calls the method with no arguments at all, as the indexOf
        // rows do.
        std::vector<double> args;
        // How the ranges work out: substring(10, -5) clamps -5 to 0 and swaps the ends, giving the
        // first ten characters, while slice(3, 1) does not swap and is empty. slice(-3, -1) of
        // Hello is 2 to 4, "ll". For the two-byte character, version 5 reads its second byte at
        // index 1, 0xA4 = 164, and version 6 reads one character, 0xE4 = 228, at index 0.
        const char* expected;
    } const cases[] = {
        {7, "substring", "Hello World", {11, -5}, ""},  // a start at the end gives nothing
        {7, "substring", "Hello World", {10, -5}, "Hello Worl"},
        {7, "substring", "Hello World", {5, -5}, "Hello"},
        {7, "substring", "Hello World", {-3, 5}, "Hello"},
        {7, "substr", "Hello", {-3}, "llo"},
        {7, "substr", "Hello", {1, 2}, "el"},
        {7, "slice", "Hello", {-3, -1}, "ll"},
        {7, "slice", "Hello", {3, 1}, ""},
        {7, "charAt", "Hello", {-1}, ""},
        {7, "charAt", "Hello", {4}, "o"},
        {7, "charCodeAt", "Hello", {5}, "NaN"},
        {7, "indexOf", "Hello", {}, "-1"},
        {7, "lastIndexOf", "Hello", {}, "-1"},
        // From SWF 6 strings count characters, before it bytes.
        {6,
         "charAt",
         "\xC3\xA4"
         "b",
         {1},
         "b"},
        {5,
         "charCodeAt",
         "\xC3\xA4"
         "b",
         {1},
         "164"},
        {6,
         "charCodeAt",
         "\xC3\xA4"
         "b",
         {0},
         "228"},
    };
    for (const Case& c : cases) {
        // A machine for each row, as the version is fixed when it is built.
        Machine m(c.version);
        ASSERT_TRUE(m.ok);
        VqValue fn = m.Path((std::string("String.prototype.") + c.method).c_str());
        std::vector<VqValue> args;
        for (double d : c.args) args.push_back(VqValue::Number(d));
        VqValue out;
        ASSERT_EQ(m.vm().Call(fn, m.Str(c.text), args.data(), int32_t(args.size()), out), VqRunResult::Done);
        EXPECT_EQ(m.Text(out), c.expected) << "SWF " << int(c.version) << " " << c.method << " of " << c.text;
    }
}

TEST(StringBuiltins, Split) {
    struct Case {
        uint8_t version;
        const char* text;
        const char* separator;  // null: undefined
        // NaN here means that no second argument is passed at all, which is not the same as
        // passing one.
        double limit;           // NaN: not given
        const char* expected;   // pieces joined with |
    } const cases[] = {
        {7, "12345", "23", NAN, "1|45"}, {5, "12345", "23", NAN, "12345"},  // SWF 5 splits at single characters only
        {5, "1,2", ",", NAN, "1|2"},     {7, "abc", "", NAN, "a|b|c"},          {7, "", "", NAN, ""},
        {7, "", ",", NAN, ""},           {7, "abc", nullptr, NAN, "abc"},       {7, "a,b,c", ",", 2, "a|b"},
        {7, "a,b,c", ",", -1, ""},        // a limit of 0 or less: none
        {7, "a,b,c", ",", INFINITY, ""},  // as a 32-bit integer, 0
        {7, "a,,b,", ",", NAN, "a||b|"}, {7, "a--b----c", "--", NAN, "a|b||c"},
    };
    for (const Case& c : cases) {
        Machine m(c.version);
        ASSERT_TRUE(m.ok);
        std::vector<VqValue> args;
        // A null separator is passed as an explicit undefined, so the argument count is still at
        // least one.
        args.push_back(c.separator ? m.Str(c.separator) : VqValue());
        if (!std::isnan(c.limit)) args.push_back(VqValue::Number(c.limit));
        VqValue out;
        ASSERT_EQ(m.vm().Call(m.Path("String.prototype.split"), m.Str(c.text), args.data(), int32_t(args.size()), out),
                  VqRunResult::Done);
        ASSERT_TRUE(out.IsObject());
        // Joined with a character that none of the texts contain, so that empty pieces show:
        // "a,,b," gives a, an empty piece, b and a last empty piece, or a||b|.
        EXPECT_EQ(m.CallText("Array.prototype.join", out, {m.Str("|")}), c.expected)
            << "SWF " << int(c.version) << " '" << c.text << "'.split(" << (c.separator ? c.separator : "undefined")
            << ")";
    }
}

TEST(StringBuiltins, GrowingPastTheHeapEndsTheScript) {
    Machine m(7, size_t(8) << 20);
    ASSERT_TRUE(m.ok);
    // Doubling a string toward 10^9 characters fails once the heap is full.
    VqValue s = m.Str("0123456789abcdef");
    VqRunResult r = VqRunResult::Done;
    // Thirty doublings of 16 characters would be 16 * 2^30, far past the 8 MiB heap, so it is the
    // heap limit that has to end this loop; the count only bounds it if the limit fails to.
    for (int i = 0; i < 30 && r == VqRunResult::Done; ++i) {
        // s is wrapped in an object because a string is not an object that can be rooted by
        // itself. The wrapper keeps it alive during the call, and the earlier strings stay rooted
        // too, which fills the heap sooner.
        m.vm().AddRoot(m.vm().ToObject(s));
        VqValue out;
        r = m.Call(m.Path("String.prototype.concat"), s, {s}, out);
        // s moves on only after a finished call, as out holds no usable string after a failed one.
        if (r == VqRunResult::Done) s = out;
    }
    EXPECT_EQ(r, VqRunResult::Aborted);
    EXPECT_LE(m.vm().heap.LiveBytes(), size_t(8) << 20);
}

// ---- Number ----

TEST(NumberBuiltins, ToStringRadix) {
    // In another radix the fraction is dropped toward zero: 12179 is 2f93 in hex (8192 + 3840 +
    // 144 + 3), and -0.38 becomes "0" without a sign. Radix 10, and 1 and 37, which lie outside 2
    // to 36, give the plain decimal text with its fraction.
    struct Case {
        double value;
        double radix;
        const char* expected;
    } const cases[] = {
        {-12179.877, 2, "-10111110010011"},
        {-12179.877, 3, "-121201002"},
        {-12179.877, 16, "-2f93"},
        {-12179.877, 36, "-9eb"},
        {-12179.877, 10, "-12179.877"},
        {-12179.877, 1, "-12179.877"},
        {-12179.877, 37, "-12179.877"},
        {1230312412, 2, "1001001010101010001001111011100"},
        {1230312412, 36, "kchv4s"},
        {-0.38, 2, "0"},
        {0.94, 16, "0"},
        {255, 16, "ff"},
        {NAN, 16, "NaN"},
        {INFINITY, 2, "Infinity"},
    };
    // One machine is enough, since a number passed as this is not changed by the call.
    Machine m(7);
    ASSERT_TRUE(m.ok);
    for (const Case& c : cases)
        EXPECT_EQ(m.CallText("Number.prototype.toString", m.Num(c.value), {m.Num(c.radix)}), c.expected)
            << c.value << " radix " << c.radix;
}

// ---- parseInt and parseFloat ----

TEST(GlobalBuiltins, ParseInt) {
    // Each text read with no radix, then radix 5, 8, 10 and 16.
    struct Case {
        const char* text;
        // In the order of the radix table below; the two must be kept in step.
        const char* expected[5];
    } const cases[] = {
        {"0x123", {"291", "38", "83", "123", "291"}},
        {"  0x123", {"0", "0", "0", "0", "0"}},
        {" a 0x123", {"NaN", "NaN", "NaN", "NaN", "10"}},
        {"00x123", {"0", "0", "0", "0", "0"}},
        {"+0x123", {"NaN", "NaN", "NaN", "NaN", "NaN"}},
        {" -0x123", {"0", "0", "0", "0", "0"}},
        {"0x-123", {"-291", "-38", "-83", "-123", "-291"}},
        {"  123", {"123", "38", "83", "123", "291"}},
        {"23asdf", {"23", "13", "19", "23", "570"}},
        {"+92", {"92", "NaN", "NaN", "92", "146"}},
        {"+-92", {"NaN", "NaN", "NaN", "NaN", "NaN"}},
        {"A09C", {"NaN", "NaN", "NaN", "NaN", "41116"}},
        {"0123", {"83", "38", "83", "123", "291"}},
        {" 0123", {"123", "38", "83", "123", "291"}},
        {"-0123", {"-83", "-38", "-83", "-123", "-291"}},
        {"- 0123", {"NaN", "NaN", "NaN", "NaN", "NaN"}},
        {"8589934592", {"8589934592", "NaN", "NaN", "8589934592", "573538780562"}},
        {"030.12", {"30", "15", "24", "30", "48"}},  // octal only when octal digits run to the end
        {"030,12", {"30", "15", "24", "30", "48"}},
    };
    // 0 stands for no radix given, and the last argument of VqParseInt says so as well. With a
    // radix given, a 0x at the very start is still skipped: "0x123" in radix 5 reads 123, or 25 +
    // 10 + 3 = 38. After leading spaces the prefix is not recognised and only the 0 is read.
    const int radix[5] = {0, 5, 8, 10, 16};
    for (const Case& c : cases) {
        for (int k = 0; k < 5; ++k) {
            const std::string text = c.text;
            const double v = VqParseInt(text.data(), int32_t(text.size()), radix[k], radix[k] != 0);
            // Compared as text, because NaN is not equal to itself as a number.
            EXPECT_EQ(FormatNumber(v), c.expected[k]) << "'" << c.text << "' radix " << radix[k];
        }
    }
    // Radixes just outside 2 to 36 give NaN, unlike Number.toString, which falls back to decimal.
    EXPECT_TRUE(std::isnan(VqParseInt("10", 2, 1, true)));
    EXPECT_TRUE(std::isnan(VqParseInt("10", 2, 37, true)));
}

TEST(GlobalBuiltins, ParseFloatAndTheRest) {
    // The longest number at the start counts: "1e" stops before an exponent with no digits, "0x10"
    // stops at the x and gives 0, and the word Infinity is not read as a number.
    struct Case {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"1.5", "1.5"}, {"  -1.5e3x", "-1500"}, {".5", "0.5"}, {"5.", "5"},   {"1e", "1"},
        {"e5", "NaN"},  {"Infinity", "NaN"},    {"", "NaN"},   {"0x10", "0"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(FormatNumber(VqParseFloat(text.data(), int32_t(text.size()))), c.expected) << c.text;
    }
    Machine m(7);
    ASSERT_TRUE(m.ok);
    // With no argument the result is undefined, not NaN.
    EXPECT_EQ(m.CallText("parseInt", VqValue(), {}), "undefined");
    // From version 6 on the escapes are of the UTF-8 bytes, so the one accented character becomes
    // two of them.
    EXPECT_EQ(m.CallText("escape", VqValue(), {m.Str("a b+\xC3\xA4")}), "a%20b%2B%C3%A4");
    EXPECT_EQ(m.CallText("unescape", VqValue(), {m.Str("a%20b%C3%A4")}), "a b\xC3\xA4");
    // + is a space; a % without two hex digits takes the next character with it.
    EXPECT_EQ(m.CallText("unescape", VqValue(), {m.Str("$%&'()*+,")}), "$'()* ,");
    EXPECT_EQ(m.CallText("String.fromCharCode", VqValue(), {m.Num(228), m.Num(0x4E2D)}), "\xC3\xA4\xE4\xB8\xAD");
    EXPECT_EQ(m.CallText("isNaN", VqValue(), {m.Str("x")}), "true");
    EXPECT_EQ(m.CallText("isFinite", VqValue(), {m.Str("12")}), "true");
    // Only the platform and the major version are held to; the rest of the text is free to change.
    EXPECT_EQ(m.CallText("getVersion", VqValue(), {}).substr(0, 6), "LNX 9,");
}

TEST(GlobalBuiltins, RegisterClassKeepsTheClassForTheHost) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    // Any function will do as the class; the built-in Error saves making one.
    VqValue cls = m.Path("Error");
    EXPECT_EQ(m.CallText("Object.registerClass", VqValue(), {m.Str("ball"), cls}), "true");
    // An empty name is refused, and so is a class that is not a function, as the number below. The
    // answer is false and not an exception.
    EXPECT_EQ(m.CallText("Object.registerClass", VqValue(), {m.Str(""), cls}), "false");
    EXPECT_EQ(m.CallText("Object.registerClass", VqValue(), {m.Str("box"), m.Num(1)}), "false");
    // The lookup the host makes, by atom: it must give the very object that was registered.
    VqValue found = VqRegisteredClass(m.vm(), m.vm().Atom("ball"));
    EXPECT_TRUE(found.IsObject() && found.object == cls.object);
    // The refused registration must leave nothing behind under its name.
    EXPECT_TRUE(VqRegisteredClass(m.vm(), m.vm().Atom("box")).IsUndefined());
}

TEST(GlobalBuiltins, AsNativeGivesNewFunctionsForTheOriginals) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    VqValue asNative = m.Path("ASnative"), a, b, out;
    ASSERT_EQ(m.Call(asNative, VqValue(), {m.Num(101), m.Num(5)}, a), VqRunResult::Done);
    ASSERT_EQ(m.Call(asNative, VqValue(), {m.Num(101), m.Num(5)}, b), VqRunResult::Done);
    // Fatal, since the native pointers are read through these just below.
    ASSERT_TRUE(VqAsFunction(a) && VqAsFunction(b));
    // Two calls with the same numbers give two function objects with the same native code behind
    // them, so a property set on one does not show on the other.
    EXPECT_NE(a.object, b.object);
    EXPECT_EQ(VqAsFunction(a)->native, VqAsFunction(m.Path("Object.prototype.hasOwnProperty"))->native);
    // Math.max by its number, whatever Math.max is now.
    ASSERT_TRUE(m.vm().SetMember(m.Path("Math"), m.vm().Atom("max"), m.Num(0)));
    // Math.max is the number 0 by now, so an answer of 7 below can only come from the function
    // found by its numbers.
    ASSERT_EQ(m.Call(asNative, VqValue(), {m.Num(200), m.Num(2)}, a), VqRunResult::Done);
    EXPECT_EQ(m.CallText("ASnative", VqValue(), {m.Num(200), m.Num(2)}), "[type Function]");
    ASSERT_EQ(m.Call(a, VqValue(), {m.Num(3), m.Num(7)}, out), VqRunResult::Done);
    EXPECT_EQ(m.Text(out), "7");
    // One the engine lacks does nothing and is reported.
    ASSERT_EQ(m.Call(asNative, VqValue(), {m.Num(5), m.Num(0)}, a), VqRunResult::Done);
    // The call still ends as Done with undefined, so a script that uses such a function runs on.
    ASSERT_EQ(m.Call(a, VqValue(), {}, out), VqRunResult::Done);
    EXPECT_TRUE(out.IsUndefined());
    VqTArray<VqScriptVM::Unsupported> unsupported;
    VqTArray<VqScriptVM::ScriptError> errors;
    m.vm().TakeReport(unsupported, errors);
    // Exactly one entry: the calls that worked above must not have been reported.
    ASSERT_EQ(unsupported.Count(), 1);
    EXPECT_STREQ(unsupported[0].name, "ASnative(5, 0)");
}

TEST(GlobalBuiltins, Swf5TextIsInTheCodePage) {
    // SWF 5 escapes a character up to 255 as its one byte and makes a code
    // above 255 the two bytes of a double-byte character.
    Machine m(5);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.CallText("escape", VqValue(), {m.Str("\xC3\xA4 ")}), "%E4%20");
    EXPECT_EQ(m.CallText("unescape", VqValue(), {m.Str("%E4")}), "\xC3\xA4");
    // 0x141 gives the bytes 0x01 and 0x41. 0x100 gives 0x01 and a zero byte, and the text ends
    // before the zero, so three bytes are left.
    EXPECT_EQ(m.CallText("String.fromCharCode", VqValue(), {m.Num(0x141), m.Num(0x100)}), "\x01\x41\x01");
}

// ---- Date ----

class DateBuiltins : public ::testing::Test {
protected:
    // Keeps the zone of the process, which these tests change for everything running in it. The
    // text is copied because a later setenv may invalidate the pointer from getenv.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different things to the C library, so a variable that
        // was not there is removed and not set to "".
        if (hadTz_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library read the restored variable; without it the last test's zone could
        // stay in force.
        tzset();
    }
    // Called before the Machine is made, so that the machine does not see the earlier zone.
    static void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    std::string saved_;
    bool hadTz_ = false;
};

TEST_F(DateBuiltins, UtcArithmetic) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    struct Case {
        // Year, month counted from 0, day, then hours, minutes and seconds; the fields left out
        // take their defaults. No zone is set in this test because Date.UTC takes its fields as
        // UTC.
        std::vector<double> fields;
        const char* expected;
    } const cases[] = {
        {{1970, 0, 1}, "0"},
        {{2038, 0, 19, 3, 14, 8}, "2147483648000"},  // one past the 32-bit seconds
        {{2009, 12, 1}, "1262304000000"},            // month 12 is next January
        {{2009, 1, 29}, "1235865600000"},            // Feb 29 of a common year is Mar 1
        {{2000, 1, 29}, "951782400000"},
        {{99, 0, 1}, "915148800000"},  // two-digit years are 19xx
        {{275761, 0, 1}, "NaN"},       // past the range
    };
    for (const Case& c : cases) {
        std::vector<VqValue> args;
        for (double d : c.fields) args.push_back(VqValue::Number(d));
        VqValue out;
        ASSERT_EQ(m.vm().Call(m.Path("Date.UTC"), VqValue(), args.data(), int32_t(args.size()), out),
                  VqRunResult::Done);
        EXPECT_EQ(m.Text(out), c.expected) << c.fields[0] << "-" << c.fields[1];
    }
}

TEST_F(DateBuiltins, FieldsAndSettersAtMonthEnds) {
    Zone("UTC");
    Machine m(7);
    ASSERT_TRUE(m.ok);
    VqValue made;
    VqValue args[] = {VqValue::Number(1233360000000.0)};  // 2009-01-31 00:00 UTC
    // A single number is taken as milliseconds since 1970, not as a year.
    ASSERT_TRUE(m.vm().Construct(VqAsFunction(m.Path("Date")), args, 1, made));
    ASSERT_TRUE(made.IsObject());
    m.vm().AddRoot(made.object);
    EXPECT_EQ(m.CallText("Date.prototype.getUTCDate", made, {}), "31");
    // Days count from Sunday as 0, so 6 is a Saturday.
    EXPECT_EQ(m.CallText("Date.prototype.getUTCDay", made, {}), "6");
    // Jan 31 set to February rolls on to March 3.
    EXPECT_EQ(m.CallText("Date.prototype.setUTCMonth", made, {m.Num(1)}), "1236038400000");
    // The setters change made itself, so each check from here on starts from the date the one
    // before it left.
    EXPECT_EQ(m.CallText("Date.prototype.getUTCMonth", made, {}), "2");
    EXPECT_EQ(m.CallText("Date.prototype.getUTCDate", made, {}), "3");
    // Hour 25 of March 3 runs over into the next day: 1236038400000 + 25 * 3600000 =
    // 1236128400000, which is March 4 at 01:00.
    EXPECT_EQ(m.CallText("Date.prototype.setUTCHours", made, {m.Num(25), m.Num(0)}), "1236128400000");
    EXPECT_EQ(m.CallText("Date.prototype.toString", made, {}), "Wed Mar 4 01:00:00 GMT+0000 2009");
    // A NaN time stays in the object, so its text and its fields are invalid from here on.
    EXPECT_EQ(m.CallText("Date.prototype.setTime", made, {m.Num(NAN)}), "NaN");
    EXPECT_EQ(m.CallText("Date.prototype.toString", made, {}), "Invalid Date");
    EXPECT_EQ(m.CallText("Date.prototype.getFullYear", made, {}), "NaN");
}

TEST_F(DateBuiltins, FieldsStopAtUndefinedAndKeepInfinities) {
    Zone("UTC");
    Machine m(7);
    ASSERT_TRUE(m.ok);
    VqFunction* date = VqAsFunction(m.Path("Date"));
    struct Case {
        // Script values and not doubles, because undefined and null have to be told apart:
        // undefined ends the fields, so the 22 and 43 after it are ignored, while null makes the
        // whole date NaN.
        std::vector<VqValue> args;
        const char* text;
        // What valueOf gives, next to the printed text: an infinite time is kept as it is although
        // it prints as the start of 1970, and a fraction of a millisecond is kept although the
        // text stops at seconds.
        const char* time;
    } const cases[] = {
        // Fields after an undefined one keep their defaults.
        {{m.Num(1983), m.Num(11), VqValue(), m.Num(22), m.Num(43)}, "Thu Dec 1 00:00:00 GMT+0000 1983", "439084800000"},
        {{m.Num(1983), m.Num(11), VqValue::Null()}, "Invalid Date", "NaN"},
        {{m.Num(1983), m.Num(11), m.Num(INFINITY)}, "Sun Jan 1 00:00:00 GMT+0000 1970", "Infinity"},
        {{m.Num(1983), m.Num(-INFINITY), m.Num(1)}, "Sun Jan 1 00:00:00 GMT+0000 1970", "-Infinity"},
        {{m.Num(INFINITY)}, "Sun Jan 1 00:00:00 GMT+0000 1970", "Infinity"},
        {{m.Num(1239752134235.94)}, "Tue Apr 14 23:35:34 GMT+0000 2009", "1239752134235.94"},
    };
    for (const Case& c : cases) {
        VqValue made;
        ASSERT_TRUE(m.vm().Construct(date, c.args.data(), int32_t(c.args.size()), made));
        m.vm().AddRoot(made.object);
        EXPECT_EQ(m.CallText("Date.prototype.toString", made, {}), c.text);
        EXPECT_EQ(m.CallText("Date.prototype.valueOf", made, {}), c.time);
    }
}

TEST_F(DateBuiltins, LocalTimeFollowsTheZone) {
    Zone("Asia/Shanghai");
    // Without zone data the C library falls back to an offset of 0, and the checks below would
    // fail for a reason that has nothing to do with Date. So the offset at time 0 is tested first.
    time_t probe = 0;
    struct tm local;
    if (!localtime_r(&probe, &local) || local.tm_gmtoff != 8 * 3600) GTEST_SKIP() << "no zone data for Asia/Shanghai";
    Machine m(7);
    ASSERT_TRUE(m.ok);
    VqValue made;
    // Six fields read as local time; month 3 is April.
    VqValue args[] = {VqValue::Number(2009), VqValue::Number(3),  VqValue::Number(14),
                      VqValue::Number(23),   VqValue::Number(35), VqValue::Number(34)};
    ASSERT_TRUE(m.vm().Construct(VqAsFunction(m.Path("Date")), args, 6, made));
    m.vm().AddRoot(made.object);
    EXPECT_EQ(m.CallText("Date.prototype.toString", made, {}), "Tue Apr 14 23:35:34 GMT+0800 2009");
    // 23:35 at eight hours ahead is 15:35 in UTC. The offset below is UTC less local time in
    // minutes, so it is negative: -8 * 60 = -480.
    EXPECT_EQ(m.CallText("Date.prototype.getUTCHours", made, {}), "15");
    EXPECT_EQ(m.CallText("Date.prototype.getTimezoneOffset", made, {}), "-480");
}

// ---- timers ----

int gTicks = 0;
// The counter is global because the callback is a plain function with nowhere to keep state. It
// sets no result, and true says that the call succeeded.
bool CountTick(VqCall&) {
    ++gTicks;
    return true;
}

TEST(TimerBuiltins, IntervalsRunOncePerTickAtMost) {
    Machine m(7);
    ASSERT_TRUE(m.ok);
    // Set back here so that the count does not depend on what ran before.
    gTicks = 0;
    VqValue tick = VqValue::Object(m.vm().NewNative(CountTick));
    m.vm().AddRoot(tick.object);
    // The first timer gets the number 1, which clearInterval is given further down.
    const std::string id = m.CallText("setInterval", VqValue(), {tick, m.Num(0)});
    EXPECT_EQ(id, "1");
    // An interval of 0 is due at once, yet each RunTimers call runs it a single time: five calls,
    // five ticks. Without that bound one call could loop without end.
    for (uint32_t t = 0; t < 5; ++t) m.vm().RunTimers(t);
    EXPECT_EQ(gTicks, 5);
    m.CallText("setTimeout", VqValue(), {tick, m.Num(100)});
    // Only the interval runs here, as the timeout is not yet due: 5 + 1 = 6.
    m.vm().RunTimers(50);
    EXPECT_EQ(gTicks, 6);
    m.vm().RunTimers(200);  // the interval and the timeout
    m.vm().RunTimers(300);  // the interval alone
    // 6 + 2 at time 200 + 1 at time 300 = 9. A timeout that ran again at 300 would make it 10.
    EXPECT_EQ(gTicks, 9);
    m.CallText("clearInterval", VqValue(), {m.Num(1)});
    m.vm().RunTimers(400);
    // Still 9: the interval is cleared and the timeout is spent, so nothing is left to run.
    EXPECT_EQ(gTicks, 9);
}

}  // namespace
