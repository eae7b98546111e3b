// The built-in library called through the binding API: results, argument errors and read-only tables.
#include "script_test_support.h"

#include "script/library.h"
#include "script/string.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using test::OpenedState;

// A value to pass, written compactly in the case tables.
struct Arg {
    // The kind says which other member counts: number for Number and Boolean, text for String,
    // neither for Nil and NewTable. The factories below fill what their kind needs and leave the
    // rest at the defaults.
    enum Kind { Nil, Number, String, Boolean, NewTable } kind;
    float number = 0;
    const char* text = nullptr;
    static Arg N(float x) { return {Number, x}; }
    // Only the pointer is kept, so the characters must outlive the call that uses the argument.
    // Literals do; a c_str() needs its std::string alive until then.
    static Arg S(const char* s) { return {String, 0, s}; }
    // A boolean travels in the number member as 1 or 0, and PushArg turns it back with a
    // comparison against 0.
    static Arg B(bool b) { return {Boolean, b ? 1.0f : 0.0f}; }
    // Holds no table itself: PushArg creates a new empty one each time it meets this argument. A
    // test that needs particular contents, or the same table twice, has to push the table by hand.
    static Arg T() { return {NewTable}; }
    static Arg Z() { return {Nil}; }
};

// Finds library functions by dotted path, calls them from the host and turns the outcome into text
// for the case tables. GoogleTest builds a new fixture for each test, so tables and strings made
// in one test are not seen by another, while all rows of one case table share a state.
class LibraryTest : public ::testing::Test {
protected:
    OpenedState s;

    // Walks a dotted path down from the globals. For "math.sin" the first round finds the dot at 4
    // and fetches "math", then start becomes 5 and the second round fetches "sin" and stops. Every
    // part before the last must name a table, because its payload is used as a table index without
    // a check. A last part that does not exist gives Nil.
    LuaValue Lookup(const std::string& path) {
        LuaValue value = s.state.globals;
        size_t start = 0;
        // The exit is the break after the last part. Allowing start to equal the size means a path
        // ending in a dot still looks up an empty last part.
        while (start <= path.size()) {
            size_t dot = path.find('.', start);
            std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            value = s.global()
                        .Table(value.payload)
                        ->Get(LuaValue::String(s.global().NewStringFromText(part.c_str())));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return value;
    }

    void PushArg(const Arg& a) {
        switch (a.kind) {
        case Arg::Nil:
            s.state.PushNil();
            break;
        case Arg::Number:
            s.state.PushNumber(a.number);
            break;
        case Arg::String:
            s.state.PushString(a.text);
            break;
        case Arg::Boolean:
            s.state.PushBoolean(a.number != 0);
            break;
        case Arg::NewTable:
            s.state.PushNewTable();
            break;
        }
    }

    // Calls the library function at `path`; returns the status and leaves all results on the stack
    // from `firstResult` on.
    int Call(const std::string& path, const std::vector<Arg>& args) {
        // Dropping the previous call's values makes this call's results start at index 1, so
        // FrameCount() is also their number.
        s.state.SetTopIndex(0);
        // The function goes below its arguments, and the argument count passed to the call tells
        // where it lies.
        s.state.Push(Lookup(path));
        for (const Arg& a : args)
            PushArg(a);
        // Errors pile up in a shared list, so it is emptied here to make Last() speak of this call
        // and not of an earlier row.
        test::CapturedErrors::texts().clear();
        // A wanted count of -1 keeps however many results the function returns; table.unpack and
        // the empty results in the case table depend on that.
        return s.state.CallFunctionNamed(nullptr, static_cast<int>(args.size()), -1);
    }

    // The results as text: numbers with %g, strings quoted, others by type name; errors as "error: <text>".
    std::string Describe(const std::string& path, const std::vector<Arg>& args) {
        if (Call(path, args) != 0) {
            std::string text = test::CapturedErrors::Last();
            // Cuts off the C function traceback, so "custom failure in C Function\r\n..." becomes
            // "error: custom failure". If the marker is absent, find gives npos and the whole text
            // stays.
            return "error: " + text.substr(0, text.find(" in C Function"));
        }
        // No results at all give an empty text, while a returned empty string gives two quote
        // characters, so the tables can tell the two apart.
        std::string out;
        for (int n = 1; n <= s.state.FrameCount(); ++n) {
            if (!out.empty()) out += ", ";
            LuaValue v = s.state.ValueAt(n);
            char buffer[64];
            switch (v.tag) {
            case LuaTagNumber:
                // %g keeps six significant digits, which hides the last-bit rounding of float
                // results: a sine of 30 degrees that is off by a hair still reads 0.5.
                std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v.AsNumber()));
                out += buffer;
                break;
            case LuaTagString:
                out += "\"" + test::StringOf(s.state, v) + "\"";
                break;
            case LuaTagBoolean:
                out += v.payload ? "true" : "false";
                break;
            case LuaTagHandle:
                // Eight hex digits with leading zeros, so each byte of the handle keeps its place
                // in the expected text.
                std::snprintf(buffer, sizeof buffer, "Handle 0x%08X", v.payload);
                out += buffer;
                break;
            default:
                // Nil, tables and functions are shown by type name only, so a row expecting
                // "Table" says nothing about the contents.
                out += s.state.TypeName(v.tag);
            }
        }
        return out;
    }
};

// One row: a path for Lookup, the arguments in order, and the exact text Describe must give.
struct Case {
    const char* function;
    std::vector<Arg> args;
    const char* expected;
};

using A = Arg;

// The sine and cosine of an infinity are NaN, and both functions must hand that back as a Number,
// while math.tan must give nil. This is kept out of the case table because printf may write a NaN
// with or without a sign; isnan does not care.
TEST_F(LibraryTest, OnlyTangentTurnsAResultThatIsNotANumberIntoNil) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const char* function : {"math.sin", "math.cos"}) {
        for (float x : {nan, infinity, -infinity}) {
            ASSERT_EQ(Call(function, {A::N(x)}), 0);
            ASSERT_EQ(s.state.FrameCount(), 1);
            EXPECT_TRUE(s.state.IsNumber(1)) << function << "(" << x << ")";
            EXPECT_TRUE(std::isnan(s.state.ToNumber(1))) << function << "(" << x << ")";
        }
    }
    for (float x : {nan, infinity}) {
        ASSERT_EQ(Call("math.tan", {A::N(x)}), 0);
        EXPECT_TRUE(s.state.IsNil(1)) << "math.tan(" << x << ")";
    }
}

// Several rows pin down conversions. pointer_make drops the fraction and keeps the low byte of
// each argument, the first one highest: -1, 256.9, 1.9, 0 become FF, 00, 01, 00. Angles are in
// degrees. math.mod takes the sign of the dividend, so -7 by 3 is -1. math.round sends halves
// upward, so 2.5 gives 3 and -2.5 gives -2. math.min counts a string that is no number as 0.
TEST_F(LibraryTest, FunctionsGiveTheirResults) {
    // String positions count from 0: section of "abcdef" at 2 for 3 gives "cde", a start of -4 is
    // taken as 0, and a length past the end is cut. regmatch must cover the whole subject, so a
    // trailing "x" fails. replace does not scan its own output, or "a" to "aa" would never end.
    // pick_return returns its selector for 0 or "x", and Nil when the selector is out of range.
    const Case cases[] = {
        {"pointer_make", {A::N(255), A::N(0), A::N(128), A::N(1)}, "Handle 0xFF008001"},
        {"pointer_make", {A::N(-1), A::N(256.9f), A::N(1.9f), A::N(0)}, "Handle 0xFF000100"},
        {"pick_return", {A::N(2), A::S("a"), A::S("b"), A::S("c")}, "\"b\""},
        {"pick_return", {A::N(1), A::S("a")}, "\"a\""},
        {"pick_return", {A::N(0), A::S("a")}, "0"},
        {"pick_return", {A::S("x"), A::S("a")}, "\"x\""},
        {"pick_return", {A::N(5), A::S("a")}, "Nil"},
        {"pick_return", {A::N(-3), A::S("a")}, "Nil"},
        {"pick_return", {}, "Nil"},
        {"get_type_name", {A::N(1)}, "\"Number\""},
        {"get_type_name", {A::Z()}, "\"Nil\""},
        {"get_type_name", {A::T()}, "\"Table\""},
        {"get_type_name", {A::B(true)}, "\"Boolean\""},
        {"math.abs", {A::N(-2.5f)}, "2.5"},
        {"math.mod", {A::N(-7), A::N(3)}, "-1"},
        {"math.mod", {A::N(7.5f), A::N(2)}, "1.5"},
        {"math.sin", {A::N(90)}, "1"},
        {"math.sin", {A::N(30)}, "0.5"},
        {"math.cos", {A::N(180)}, "-1"},
        {"math.tan", {A::N(45)}, "1"},
        {"math.asin", {A::N(1)}, "90"},
        {"math.asin", {A::N(2)}, "Nil"},
        {"math.acos", {A::N(0)}, "90"},
        {"math.acos", {A::N(-1.5f)}, "Nil"},
        {"math.atan", {A::N(1)}, "45"},
        {"math.sqrt", {A::N(16)}, "4"},
        {"math.sqrt", {A::N(-1)}, "Nil"},
        {"math.min", {A::N(3), A::S("x"), A::N(5)}, "0"},
        {"math.min", {A::N(3), A::N(-2), A::N(5)}, "-2"},
        {"math.max", {A::N(3), A::N(-2), A::N(5)}, "5"},
        {"math.max", {}, "0"},
        {"math.clamp", {A::N(5), A::N(0), A::N(3)}, "3"},
        {"math.clamp", {A::N(-5), A::N(0), A::N(3)}, "0"},
        {"math.ceil", {A::N(1.2f)}, "2"},
        {"math.floor", {A::N(-1.2f)}, "-2"},
        {"math.round", {A::N(2.5f)}, "3"},
        {"math.round", {A::N(-2.5f)}, "-2"},
        {"math.mag", {A::N(3), A::N(4)}, "5"},
        {"math.mag", {A::N(3), A::S("x"), A::N(4)}, "5"},
        {"number.from", {A::S("12.5abc")}, "12.5"},
        {"number.from", {A::S("abc")}, "0"},
        {"number.from", {A::S("  -3e2")}, "-300"},
        {"number.is", {A::N(1)}, "true"},
        {"number.is", {A::S("1")}, "false"},
        {"string.is", {A::S("1")}, "true"},
        {"string.is", {A::N(1)}, "false"},
        {"string.length", {A::S("hello")}, "5"},
        {"string.left", {A::S("abc"), A::N(5)}, "\"abc\""},
        {"string.left", {A::S("abc"), A::N(-1)}, "\"\""},
        {"string.left", {A::S("abc"), A::N(2)}, "\"ab\""},
        {"string.right", {A::S("abc"), A::N(2)}, "\"bc\""},
        {"string.right", {A::S("abc"), A::N(9)}, "\"abc\""},
        {"string.advance", {A::S("abc"), A::N(1)}, "\"bc\""},
        {"string.advance", {A::S("abc"), A::N(7)}, "\"\""},
        {"string.find", {A::S("abc"), A::S("z")}, "-1"},
        {"string.find", {A::S("abcbc"), A::S("bc")}, "1"},
        {"string.section", {A::S("abcdef"), A::N(2), A::N(3)}, "\"cde\""},
        {"string.section", {A::S("abcdef"), A::N(4), A::N(30)}, "\"ef\""},
        {"string.section", {A::S("abcdef"), A::N(-4), A::N(2)}, "\"ab\""},
        {"string.regmatch", {A::S("abc123"), A::S("[a-z]+\\d+")}, "true"},
        {"string.regmatch", {A::S("abc123x"), A::S("[a-z]+\\d+")}, "false"},
        {"string.regreplace", {A::S("a1b22"), A::S("(\\d+)"), A::S("<$1>")}, "\"a<1>b<22>\""},
        {"string.replace", {A::S("a-b-c"), A::S("-"), A::S("+")}, "\"a+b+c\""},
        {"string.replace", {A::S("aaa"), A::S("a"), A::S("aa")}, "\"aaaaaa\""},
        {"string.replace", {A::Z(), A::S("a"), A::S("b")}, "\"\""},
        {"string.replace", {A::S("abc"), A::S(""), A::S("x")}, "\"abc\""},
        {"table.is", {A::T()}, "true"},
        {"table.is", {A::N(1)}, "false"},
        {"table.count", {A::T()}, "0"},
        {"table.countitems", {A::T()}, "0"},
        {"table.unpack", {A::T()}, ""},
        {"table.markreadonly", {A::T()}, ""},
        {"table.markstrick", {A::T()}, ""},
        {"class.stack", {}, "Table"},
    };
    // The function name is added to a failure because the compared texts alone, such as "4" and
    // "5", would not show which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.function, c.args), c.expected) << c.function;
}

// The texts are compared letter for letter, spelling included, so rewording a message in the
// library breaks these rows. An explicit nil counts as an argument: math.clamp(1, 2) fails on the
// count, while math.clamp(1, 2, nil) gets past it and fails on the type of parameter 3.
TEST_F(LibraryTest, WrongArgumentCountsAndTypesGiveTheFixedMessages) {
    // The "got" number is part of each constant, so a row using count3 must pass exactly two
    // arguments, and one using count0 exactly one.
    const char* count0 = "error: Incorrect number of paramters wanted 0 got 1";
    const char* count1 = "error: Incorrect number of paramters wanted 1 got 0";
    const char* count2 = "error: Incorrect number of paramters wanted 2 got 1";
    const char* count3 = "error: Incorrect number of paramters wanted 3 got 2";
    const char* count4 = "error: Incorrect number of paramters wanted 4 got 3";
    // The type found is fixed as well: rows with number1 or number2 need a string in that place,
    // number3 a nil, string1 and string2 a number, and string3 a boolean.
    const char* number1 = "error: Paramter 1 incorrect type wanted Number got String";
    const char* number2 = "error: Paramter 2 incorrect type wanted Number got String";
    const char* number3 = "error: Paramter 3 incorrect type wanted Number got Nil";
    const char* string1 = "error: Paramter 1 incorrect type wanted String got Number";
    const char* string2 = "error: Paramter 2 incorrect type wanted String got Number";
    const char* string3 = "error: Paramter 3 incorrect type wanted String got Boolean";
    const char* table1 = "error: Paramter 1 incorrect type wanted Table got Number";
    // A single number serves three purposes: too few arguments for math.mod, the wrong type for
    // the table functions, and one too many for class.stack.
    const std::vector<Arg> one = {A::N(1)};
    const Case cases[] = {
        {"pointer_make", {A::N(1), A::N(2), A::N(3)}, count4},
        {"pointer_make", {A::N(1), A::S("x"), A::N(3), A::N(4)}, number2},
        {"throw_error", {}, count1},
        {"throw_error", one, string1},
        {"get_type_name", {}, count1},
        {"math.abs", {}, count1},
        {"math.abs", {A::S("x")}, number1},
        {"math.mod", one, count2},
        {"math.mod", {A::N(1), A::S("x")}, number2},
        {"math.sin", {A::S("x")}, number1},
        {"math.cos", {}, count1},
        {"math.tan", {A::S("x")}, number1},
        {"math.asin", {A::S("x")}, number1},
        {"math.acos", {A::S("x")}, number1},
        {"math.atan", {A::S("x")}, number1},
        {"math.sqrt", {A::S("x")}, number1},
        {"math.clamp", {A::N(1), A::N(2)}, count3},
        {"math.clamp", {A::N(1), A::N(2), A::Z()}, number3},
        {"math.ceil", {A::S("x")}, number1},
        {"math.floor", {A::S("x")}, number1},
        {"math.round", {A::S("x")}, number1},
        {"number.from", one, string1},
        {"number.from", {}, count1},
        {"number.is", {}, count1},
        {"string.is", {}, count1},
        {"string.length", one, string1},
        {"string.left", {A::S("a")}, count2},
        {"string.left", {A::S("a"), A::S("x")}, number2},
        {"string.right", {A::N(1), A::N(1)}, string1},
        {"string.advance", {A::S("a"), A::S("x")}, number2},
        {"string.find", {A::S("a"), A::N(1)}, string2},
        {"string.section", {A::S("a"), A::N(1)}, count3},
        {"string.section", {A::S("a"), A::N(1), A::Z()}, number3},
        {"string.regmatch", {A::S("a"), A::N(1)}, string2},
        {"string.regreplace", {A::S("a"), A::S("a"), A::B(true)}, string3},
        {"string.replace", {A::S("a"), A::S("a")}, count3},
        {"string.replace", {A::S("a"), A::S("a"), A::B(true)}, string3},
        {"string.replace", {A::N(1), A::S("a"), A::S("b")}, string1},
        {"table.is", {}, count1},
        {"table.count", one, table1},
        {"table.countitems", {}, count1},
        {"table.copy", one, table1},
        {"table.pair", one, table1},
        {"table.markreadonly", one, table1},
        {"table.markstrick", one, table1},
        {"table.unpack", one, table1},
        {"class.stack", one, count0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.function, c.args), c.expected) << c.function;
}

// Looks at the raw captured text, since Describe would cut off the part being tested. The host
// makes the call, so the traceback has no script line to name.
TEST_F(LibraryTest, ErrorsFromTheLibraryCarryTheCFunctionTraceback) {
    ASSERT_EQ(Call("throw_error", {A::S("custom failure")}), 1);
    EXPECT_EQ(test::CapturedErrors::Last(),
              "custom failure in C Function\r\n\tin unknown function Unknown a c function \r\n");
}

TEST_F(LibraryTest, BadRegularExpressionsAndOversizedPatternsAreScriptErrors) {
    // rfind with position 0 can only match at the start, so a result of 0 means "begins with".
    // What follows the prefix is left unchecked.
    EXPECT_EQ(
        Describe("string.regmatch", {A::S("abc"), A::S("([a-")}).rfind("error: Regular expression error", 0),
        0u);
    EXPECT_EQ(Describe("string.regreplace", {A::S("abc"), A::S("(("), A::S("x")})
                  .rfind("error: Regular expression", 0),
              0u);
    // Subjects are no longer capped: the match and depth limits bound the work instead.
    std::string long_subject(5000, 'a');
    // The string is a named local, so the pointer held by the argument stays valid through the
    // call.
    EXPECT_EQ(Describe("string.regmatch", {A::S(long_subject.c_str()), A::S("a*")}), "true");
    // 600 characters exceed the limit of 512 for patterns. The subject is a single character, so
    // only the pattern can be what is refused.
    std::string long_pattern(600, 'a');
    EXPECT_EQ(Describe("string.regmatch", {A::S("a"), A::S(long_pattern.c_str())}),
              "error: Regular expression too long (limit=512)");
    // The largest subject still matches without exhausting the stack.
    std::string largest(4096, 'a');
    // Each of the 4096 characters passes through a group with a choice, which costs a backtracking
    // matcher far more per character than the plain a* above.
    EXPECT_EQ(Describe("string.regmatch", {A::S(largest.c_str()), A::S("(a|b)*")}), "true");
}

// Checks the tables as registered, without calling anything. The type is asserted before the
// payload is used as a table index, because the payload of another type would not be one.
TEST_F(LibraryTest, LibraryTablesAreReadOnlyAndListTheirFunctions) {
    for (const char* name : {"math", "number", "string", "table", "class"}) {
        LuaValue table = Lookup(name);
        ASSERT_TRUE(table.IsTable()) << name;
        EXPECT_EQ(s.global().Table(table.payload)->readOnly, 1u) << name;
    }
    EXPECT_EQ(Lookup("math.sin").tag, LuaTagCFunction);
    // The opened state has no globals called print or pairs; iteration goes through table.pair
    // instead.
    EXPECT_TRUE(Lookup("print").IsNil());
    EXPECT_TRUE(Lookup("pairs").IsNil());
    // Equal payloads mean both names lead to the same function, so what is tested for one holds
    // for the other.
    EXPECT_EQ(Lookup("table.count").payload, Lookup("table.countitems").payload);
}

// A table of arraySize elements 10, 20, 30, ...
LuaTable& MakeTable(OpenedState& s, int arraySize) {
    LuaTable& t = s.global().NewTable();
    // Fills the keys 1 to arraySize without gaps, so element n is n * 10; a size of 0 leaves the
    // table empty.
    for (int n = 1; n <= arraySize; ++n)
        t.SetInt(n, LuaValue::Number(static_cast<float>(n * 10)));
    return t;
}

// The table has a gap at 2 and a string key, so a count or walk that stopped at the first missing
// index would see one entry instead of three.
TEST_F(LibraryTest, TableFunctionsCountCopyUnpackAndIterate) {
    LuaTable& t = s.global().NewTable();
    t.SetInt(1, LuaValue::Number(1));
    t.SetInt(3, LuaValue::Number(3));
    t.Set(LuaValue::String(s.global().NewStringFromText("x")), LuaValue::Number(1));
    // Does what Call does, but with a table that already exists, which Arg cannot express. Each
    // use empties the stack, so results must be read before the next one.
    auto callOn = [&](const char* path, LuaTable& table) {
        s.state.SetTopIndex(0);
        s.state.Push(Lookup(path));
        s.state.Push(LuaValue::Table(table.index));
        return s.state.CallFunctionNamed(nullptr, 1, -1);
    };
    ASSERT_EQ(callOn("table.count", t), 0);
    EXPECT_EQ(s.state.ToNumber(1), 3.0f);

    LuaTable& big = MakeTable(s, 30);
    ASSERT_EQ(callOn("table.unpack", big), 0);
    // Only the first 18 of the 30 elements are returned; the last is 18 * 10 = 180, which shows
    // they are taken from the front and in order.
    ASSERT_EQ(s.state.FrameCount(), 18);
    EXPECT_EQ(s.state.ToNumber(18), 180.0f);

    ASSERT_EQ(callOn("table.copy", t), 0);
    LuaTable* copy = s.state.ToTable(1);
    // The copy has to be a different table. Its count of 3 shows that the entry after the gap and
    // the string key came along.
    ASSERT_NE(copy, &t);
    EXPECT_EQ(copy->Count(), 3u);

    // table.pair gives (iterator, t, nil); the iterator walks keys first.
    ASSERT_EQ(callOn("table.pair", t), 0);
    ASSERT_EQ(s.state.FrameCount(), 3);
    EXPECT_EQ(s.state.Type(1), LuaTagCFunction);
    EXPECT_TRUE(s.state.IsNil(3));
    std::vector<std::string> seen;
    LuaValue key;
    // Drives the iterator by hand as a generic for loop would: it passes the table and the
    // previous key, takes back the next key and its value, and stops at a nil key.
    for (;;) {
        s.state.SetTopIndex(0);
        s.state.PushCFunction(LuaTablePairNext);
        s.state.Push(LuaValue::Table(t.index));
        s.state.Push(key);
        ASSERT_EQ(s.state.CallFunctionNamed(nullptr, 2, 2), 0);
        if (s.state.IsNil(1)) break;
        // Taken off the stack now because the next round empties it, and the iterator needs this
        // key to find the one after it.
        key = s.state.ValueAt(1);
        seen.push_back(
            (key.IsString() ? test::StringOf(s.state, key) : std::to_string(s.state.ToInteger(1))) + "=" +
            std::to_string(s.state.ToInteger(2)));
    }
    // The order is part of the check: the integer keys come first, with the gap at 2 skipped, and
    // then the string key.
    EXPECT_EQ(seen, (std::vector<std::string>{"1=1", "3=3", "x=1"}));
}

TEST_F(LibraryTest, StackTablesPushPopAndCheckTheirSelf) {
    ASSERT_EQ(Call("class.stack", {}), 0);
    // Kept in a C++ variable because each method call below starts by emptying the stack.
    LuaValue stack = s.state.ValueAt(1);
    // Fetches the method from the stack table itself and passes self as an ordinary first
    // argument, which is what a call with ':' does in a script.
    auto method = [&](const char* name, std::vector<LuaValue> args) {
        s.state.SetTopIndex(0);
        s.state.Push(
            s.global().Table(stack.payload)->Get(LuaValue::String(s.global().NewStringFromText(name))));
        for (LuaValue v : args)
            s.state.Push(v);
        test::CapturedErrors::texts().clear();
        return s.state.CallFunctionNamed(nullptr, static_cast<int>(args.size()), -1);
    };
    ASSERT_EQ(method("push", {stack, LuaValue::Number(5)}), 0);
    ASSERT_EQ(method("push", {stack, LuaValue::Number(6)}), 0);
    ASSERT_EQ(method("pop", {stack}), 0);
    EXPECT_EQ(s.state.ToNumber(1), 6.0f);
    ASSERT_EQ(method("last", {stack}), 0);
    // After pushing 5 and 6 and popping one, last gives 1 and not the remaining value 5: it
    // reports a position, not an element.
    EXPECT_EQ(s.state.ToNumber(1), 1.0f);
    ASSERT_EQ(method("pop", {stack}), 0);
    // This second pop meets an empty stack. It must succeed and return nil, not raise an error.
    ASSERT_EQ(method("pop", {stack}), 0);
    EXPECT_TRUE(s.state.IsNil(1));

    EXPECT_EQ(method("push", {LuaValue::Number(5)}), 1);
    // The expected text is exactly 94 characters long, so the cut removes the traceback behind it.
    // A change to the wording must change the number too.
    EXPECT_EQ(
        test::CapturedErrors::Last().substr(0, 94),
        "Self Parameter incorrect type wanted stack got Number did you forget to use ':' instead of '.'");
    // Self is left out of the counts: two values are passed here, yet the message says wanted 0
    // got 1. In the same way, push with only self reads wanted 1 got 0.
    EXPECT_EQ(method("last", {stack, LuaValue::Number(1)}), 1);
    EXPECT_EQ(test::CapturedErrors::Last().rfind("Incorrect number of paramters wanted 0 got 1", 0), 0u);
    EXPECT_EQ(method("push", {stack}), 1);
    EXPECT_EQ(test::CapturedErrors::Last().rfind("Incorrect number of paramters wanted 1 got 0", 0), 0u);
    // A table whose _class is not "stack" is refused as self.
    EXPECT_EQ(method("pop", {LuaValue::Table(s.global().NewTable().index)}), 1);
    EXPECT_EQ(test::CapturedErrors::Last().rfind("Self Parameter incorrect type wanted stack got Table", 0),
              0u);
}

} // namespace
