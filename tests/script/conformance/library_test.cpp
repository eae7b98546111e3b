// Conformance of the built-in library called from scripts: results, and the fixed messages for
// wrong argument counts and types of every function.
#include "conformance_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using conformance::Case;

// Each test gets a new Runner, but the cases of one test share its script state. The tests compare
// library results and messages as Runner describes them: strings appear in quotes, numbers with up
// to nine significant digits, and an expected text ending in "..." is matched only as a prefix.
class LibraryConformanceTest : public ::testing::Test {
protected:
    conformance::Runner run;
};

TEST_F(LibraryConformanceTest, FunctionsGiveTheirResults) {
    // String positions start at 0: "ca" is found at 2 in "abcabc", and section takes 3 characters
    // from position 2. regmatch must match the whole text, while string.replace treats its search
    // text literally and does not scan its own replacements again. table.copy copies nested tables
    // but keeps sharing within the copy. table.unpack also returns the keyed value, so 7 + 8 + 9
    // is 24, and it stops at 18 values. In the stack case pop gives 6 and last gives 1, not the
    // remaining value 5, hence 61.
    run.Check({
        {"pointer_make", "return pointer_make(255, 0, 128, 1)", "Handle 0xFF008001"},
        {"pick_return", "return pick_return(2, \"a\", \"b\", \"c\")", "\"b\""},
        {"pick_return first", "return pick_return(1, \"a\")", "\"a\""},
        {"pick_return past the end", "return pick_return(3, \"a\")", "nil"},
        {"get_type_name", "return get_type_name({}) .. get_type_name(nil) .. get_type_name(print)",
         "\"TableNilNil\""},
        {"get_type_name function", "return get_type_name(get_type_name)", "\"Function\""},
        {"throw_error", "throw_error(\"stop here\")", "error: stop here in C Function..."},
        {"math.abs", "return math.abs(-3)", "3"},
        {"math.mod", "return math.mod(-7, 3)", "-1"},
        {"math.sin", "return math.sin(90)", "1"},
        {"math.cos", "return math.cos(60)", "0.49999997"},
        {"math.tan", "return math.tan(45)", "1"},
        {"math.tan pole", "return math.tan(90)", "-22877332"},
        {"math.asin", "return math.asin(1)", "90"},
        {"math.asin outside", "return math.asin(2)", "nil"},
        {"math.acos", "return math.acos(1)", "0"},
        {"math.atan", "return math.atan(1)", "45"},
        {"math.sqrt", "return math.sqrt(2)", "1.41421354"},
        {"math.sqrt negative", "return math.sqrt(-1)", "nil"},
        {"math.min", "return math.min(3, \"x\", 5)", "0"},
        {"math.max", "return math.max(3, 9, 5)", "9"},
        {"math.clamp", "return math.clamp(12, 0, 10)", "10"},
        {"math.ceil", "return math.ceil(-1.5)", "-1"},
        {"math.floor", "return math.floor(-1.5)", "-2"},
        {"math.round", "return math.round(1.5)", "2"},
        {"math.mag", "return math.mag(3, 4, 12)", "13"},
        {"number.from", "return number.from(\"42.5 apples\")", "42.5"},
        {"number.from nothing", "return number.from(\"apples\")", "0"},
        {"number.is", "return number.is(1) and not number.is(\"1\")", "true"},
        {"string.is", "return string.is(\"1\") and not string.is(1)", "true"},
        {"string.length", "return string.length(\"hello\")", "5"},
        {"string.left", "return string.left(\"abc\", 5)", "\"abc\""},
        {"string.right", "return string.right(\"abc\", 2)", "\"bc\""},
        {"string.advance", "return string.advance(\"abc\", 1)", "\"bc\""},
        {"string.find", "return string.find(\"abc\", \"z\")", "-1"},
        {"string.find found", "return string.find(\"abcabc\", \"ca\")", "2"},
        {"string.section", "return string.section(\"abcdef\", 2, 3)", "\"cde\""},
        {"string.regmatch", "return string.regmatch(\"unit_12\", \"[a-z]+_[0-9]+\")", "true"},
        {"string.regmatch partial", "return string.regmatch(\"unit_12x\", \"[a-z]+_[0-9]+\")", "false"},
        {"string.regreplace", "return string.regreplace(\"a1b2\", \"[0-9]\", \"<$&>\")", "\"a<1>b<2>\""},
        {"string.regmatch bad pattern", "return string.regmatch(\"a\", \"(\")",
         "error: Regular expression error ..."},
        {"string.replace", "return string.replace(\"a.b.c\", \".\", \"::\")", "\"a::b::c\""},
        {"string.replace growing", "return string.replace(\"aa\", \"a\", \"aa\")", "\"aaaa\""},
        {"string.replace nil text", "return string.replace(nil, \"a\", \"b\")", "\"\""},
        {"string.replace empty search", "return string.replace(\"abc\", \"\", \"x\")", "\"abc\""},
        {"table.is", "return table.is({}) and not table.is(1)", "true"},
        {"table.count", "return table.count({1, nil, 3, x = 1})", "3"},
        {"table.countitems", "return table.countitems({x = 1, y = 2})", "2"},
        {"table.copy", "local t = {a = {1}} local c = table.copy(t) c.a[1] = 5 return t.a[1] .. c.a[1]",
         "\"15\""},
        {"table.copy keeps sharing",
         "local s = {} local c = table.copy({s, s}) return c[1] == c[2] and c[1] ~= s", "true"},
        {"table.unpack", "local a, b, c = table.unpack({7, 8, x = 9}) return a + b + c", "24"},
        {"table.unpack limit",
         "local t = {} for i = 1, 30 do t[i] = i end local r = {table.unpack(t)} return table.count(r)",
         "18"},
        {"table.markreadonly", "local t = {} table.markreadonly(t) t[1] = 2",
         "error: Can not index read-only type Table on line 1 in test\r\n"},
        {"table.markstrick", "local t = {} table.markstrick(t) return t.x",
         "error: Attempt to access non-existant member in table with strick members..."},
        {"table.pair", "local n = 0 for k, v in table.pair({5, 6, x = 7}) do n = n * 10 + v end return n",
         "567"},
        {"class.stack",
         "local s = class.stack() s:push(5) s:push(6) local top = s:pop() return top * 10 + s:last()", "61"},
        {"class.stack empty pop", "local s = class.stack() return s:pop()", "nil"},
        {"class.stack dot call", "local s = class.stack() s.push(5)",
         "error: Self Parameter incorrect type wanted stack got Number did you forget to use ':' instead of "
         "'.' in C "
         "Function..."},
    });
}

// Every library function with the wrong number of arguments, then with a wrong type.
TEST_F(LibraryConformanceTest, WrongArgumentsGiveTheFixedMessages) {
    // Each row describes a function with one fixed argument count. pick_return, which is called
    // above with both two and four arguments, has no such count and no row.
    struct Signature {
        const char* function;
        const char* goodArguments; // a valid call's arguments
        // Must equal the number of values in goodArguments, because the expected text claims that
        // the call with one more argument got count + 1.
        int count;
        // Null for functions that accept a value of any type and for class.stack, which takes no
        // arguments. The message must be given whenever this is, since it is read without a check
        // of its own.
        const char* wrongTypeCall; // a call whose first bad argument is reported below
        const char* wrongTypeMessage;
    } signatures[] = {
        {"pointer_make", "1, 2, 3, 4", 4, "pointer_make(1, 2, \"3\", 4)",
         "Paramter 3 incorrect type wanted Number got String"},
        {"throw_error", "\"x\"", 1, "throw_error(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"get_type_name", "1", 1, nullptr, nullptr},
        {"math.abs", "1", 1, "math.abs(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.mod", "1, 2", 2, "math.mod(1, nil)", "Paramter 2 incorrect type wanted Number got Nil"},
        {"math.sin", "1", 1, "math.sin({})", "Paramter 1 incorrect type wanted Number got Table"},
        {"math.cos", "1", 1, "math.cos(true)", "Paramter 1 incorrect type wanted Number got Boolean"},
        {"math.tan", "1", 1, "math.tan(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.asin", "1", 1, "math.asin(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.acos", "1", 1, "math.acos(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.atan", "1", 1, "math.atan(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.sqrt", "1", 1, "math.sqrt(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.clamp", "1, 2, 3", 3, "math.clamp(1, 2, \"3\")",
         "Paramter 3 incorrect type wanted Number got String"},
        {"math.ceil", "1", 1, "math.ceil(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.floor", "1", 1, "math.floor(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"math.round", "1", 1, "math.round(\"1\")", "Paramter 1 incorrect type wanted Number got String"},
        {"number.from", "\"1\"", 1, "number.from(1)", "Paramter 1 incorrect type wanted String got Number"},
        {"number.is", "1", 1, nullptr, nullptr},
        {"string.is", "1", 1, nullptr, nullptr},
        {"string.length", "\"a\"", 1, "string.length(1)",
         "Paramter 1 incorrect type wanted String got Number"},
        {"string.left", "\"a\", 1", 2, "string.left(\"a\", \"1\")",
         "Paramter 2 incorrect type wanted Number got String"},
        {"string.right", "\"a\", 1", 2, "string.right(1, 1)",
         "Paramter 1 incorrect type wanted String got Number"},
        {"string.advance", "\"a\", 1", 2, "string.advance(\"a\", {})",
         "Paramter 2 incorrect type wanted Number got Table"},
        {"string.find", "\"a\", \"b\"", 2, "string.find(\"a\", 1)",
         "Paramter 2 incorrect type wanted String got Number"},
        {"string.section", "\"a\", 1, 1", 3, "string.section(\"a\", 1, \"1\")",
         "Paramter 3 incorrect type wanted Number got String"},
        {"string.regmatch", "\"a\", \"a\"", 2, "string.regmatch(\"a\", 1)",
         "Paramter 2 incorrect type wanted String got Number"},
        {"string.regreplace", "\"a\", \"a\", \"b\"", 3, "string.regreplace(\"a\", \"a\", 1)",
         "Paramter 3 incorrect type wanted String got Number"},
        {"string.replace", "\"a\", \"a\", \"b\"", 3, "string.replace(\"a\", 1, \"b\")",
         "Paramter 2 incorrect type wanted String got Number"},
        {"table.is", "1", 1, nullptr, nullptr},
        {"table.count", "{}", 1, "table.count(1)", "Paramter 1 incorrect type wanted Table got Number"},
        {"table.countitems", "{}", 1, "table.countitems(\"t\")",
         "Paramter 1 incorrect type wanted Table got String"},
        {"table.copy", "{}", 1, "table.copy(nil)", "Paramter 1 incorrect type wanted Table got Nil"},
        {"table.pair", "{}", 1, "table.pair(1)", "Paramter 1 incorrect type wanted Table got Number"},
        {"table.markreadonly", "{}", 1, "table.markreadonly(1)",
         "Paramter 1 incorrect type wanted Table got Number"},
        {"table.markstrick", "{}", 1, "table.markstrick(1)",
         "Paramter 1 incorrect type wanted Table got Number"},
        {"table.unpack", "{}", 1, "table.unpack(1)", "Paramter 1 incorrect type wanted Table got Number"},
        {"class.stack", "", 0, nullptr, nullptr},
    };
    std::vector<Case> cases;
    std::vector<std::string> sources; // Case holds pointers into these
    // This is required for correctness, not speed. If the vector grew, its strings would move, and
    // the characters of a short string can be stored inside the string object, so pointers already
    // held by a Case would dangle. A signature adds at most two texts, one with an extra argument
    // and one with a wrong type, so twice the number of signatures is enough.
    sources.reserve(2 * std::size(signatures));
    for (const Signature& s : signatures) {
        // Built without `return`, so a call that succeeds is described as "nil" whatever the
        // function gives back. Only the absence of an error matters here.
        std::string good = std::string(s.function) + "(" + s.goodArguments + ")";
        // A valid call runs (throw_error's purpose is to fail, with its own text).
        std::string result = run.Run(good.c_str());
        // The std::string makes this a comparison of texts; two `const char*` would compare
        // addresses. rfind with position 0 can match only at the start, so it works as a prefix
        // test, and an "error:" later in a result would not count.
        if (s.function == std::string("throw_error"))
            EXPECT_EQ(result.rfind("error: x in C Function", 0), 0u) << good;
        else
            EXPECT_NE(result.rfind("error:", 0), 0u) << good << ": " << result;
        // One argument more than wanted.
        std::string extra = std::string(s.function) + "(" + s.goodArguments + (s.count ? ", 1)" : "1)");
        // For math.mod the text is "math.mod(1, 2, 1)", reported as wanted 2 got 3. class.stack
        // has no arguments to follow, so the comma is left out and the text is "class.stack(1)".
        sources.push_back(extra);
        cases.push_back({s.function, sources.back().c_str(),
                         "error: Incorrect number of paramters wanted " + std::to_string(s.count) + " got " +
                             std::to_string(s.count + 1) + " in C Function..."});
        if (s.wrongTypeCall) {
            // The text is copied into `sources` like the other one, although it comes from a
            // literal, which is why the reservation allows for two entries per signature.
            sources.push_back(s.wrongTypeCall);
            // The trailing dots limit the comparison to the message, because the traceback after
            // it names the function and differs from row to row.
            cases.push_back({s.function, sources.back().c_str(),
                             std::string("error: ") + s.wrongTypeMessage + " in C Function..."});
        }
    }
    // The collected cases run only now, while `sources` is still alive to back their pointers.
    run.Check(cases);
}

TEST_F(LibraryConformanceTest, TheFullTextOfALibraryArgumentError) {
    run.Check({
        {"count", "local function f()\n  return string.left(\"abc\")\nend\nf()",
         "error: Incorrect number of paramters wanted 2 got 1 in C Function\r\n\tin field function left a c "
         "function \r\n\tcalled on line 2 by local function f defined on line 1 in script "
         "\"test\"\r\n\tcalled on "
         "line 4 by main body of script \"test\"\r\n"},
    });
}

} // namespace
