// Conformance of the language where it differs from its classic ancestor: numbers, division,
// declarations, assignment forms, strict globals, table marks, loops, texts and the time limit.
#include "conformance_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using conformance::Case;

// GoogleTest builds a new fixture for each test, so each test gets its own Runner and script
// state. The cases inside one test share that state: Run resets the stack and the captured texts
// but not the globals, so a value one case stores in `g` is still there for the next. A case that
// depends on a global should therefore assign it first.
class LanguageTest : public ::testing::Test {
protected:
    // Tests go through this member to declare globals with run.opened and to add includable files
    // with run.files.
    conformance::Runner run;

    // Lets a test pass its cases as a braced list. Expected texts are compared byte for byte,
    // including the spelling of messages and the "\r\n" endings, so changing the wording of a
    // message means changing it here as well.
    void Check(const std::vector<Case>& cases) { run.Check(cases); }
};

TEST_F(LanguageTest, NumbersAre32BitFloats) {
    Check({
        {"float sum", "return 0.1 + 0.2 == 0.3", "true"},
        {"24-bit mantissa", "return 16777216 + 1", "16777216"},
        {"float rounding", "return 1 / 3", "0.333333343"},
        {"large", "return 1e38 * 10", "inf"},
        {"power", "return 2 ^ 10", "1024"},
        {"negative power", "return 2 ^ -1", "0.5"},
        {"unary minus", "local x = 3 return -x", "-3"},
        {"numeral with exponent", "return 1.5e3", "1500"},
    });
}

// A zero divisor gives nil rather than inf, nan or an error, and negative zero counts as zero. The
// compound form stores that nil in its target. The last case shows that division of whole numbers
// keeps its fraction.
TEST_F(LanguageTest, DivisionByZeroGivesNil) {
    Check({
        {"one by zero", "return 1 / 0", "nil"},
        {"zero by zero", "return 0 / 0", "nil"},
        {"by negative zero", "local z = -0 return 5 / z", "nil"},
        {"compound", "local x = 5 x /= 0 return x", "nil"},
        {"ordinary", "return 7 / 2", "3.5"},
    });
}

// A `keep` variable is initialized once for a closure and holds its value between calls. In the
// counting case the third call of `a` gives 3 and the first call of `b`, a separate closure, gives
// 1, so 3 * 10 + 1 is 31. An inner function changes the same variable: k goes from 5 to 6 and the
// outer function sees 6. Names without a value start as nil, while surplus values are rejected at
// the first one too many. Even -1 is refused, because the initializer must be a constant and the
// minus sign is reported.
TEST_F(LanguageTest, VarAndKeepDeclarations) {
    Check({
        {"var is local", "var x, y = 1, 2 return x + y", "3"},
        {"var function", "var function f(a) return a * 2 end return f(4)", "8"},
        {"keep counts per closure",
         "local function make() return function() keep n = 0 n += 1 return n end end\n"
         "local a = make() a() a() local b = make() return a() * 10 + b()",
         "31"},
        {"keep shared with inner function",
         "local function outer() keep k = 5 local function inner() k = k + 1 return k end inner() return k "
         "end\n"
         "return outer()",
         "6"},
        {"local hides keep", "local function f() keep k = 1 local k = 7 return k end return f()", "7"},
        {"keep without value", "local function f() keep a, b = 1 return b end return f()", "nil"},
        {"keep string and boolean",
         "local function f() keep s, t = \"x\", true if t then return s .. \"!\" end end return f()",
         "\"x!\""},
        {"keep negative", "local function f() keep x = -1 end",
         "error: Compile Error on line 1 in test, 'keep' variables can only be initialized to constant "
         "values near "
         "'-'\r\n"},
        {"keep too many values", "local function f() keep a, b = 1, 2, 3 end",
         "error: Compile Error on line 1 in test, more intializers then 'keep' variables near '3'\r\n"},
    });
}

// The local case runs 1 + 2 = 3, 3 * 3 = 9, 9 - 1 = 8, 8 / 2 = 4, so a wrong operator or a lost
// store changes the result. The field case mixes both spellings of one key: 1 + 4 = 5, then 5 * 2
// = 10. A compound assignment takes a single target. In the constructor, empty separators add no
// elements: t[2] is 2 and the count is 2, together 4.
TEST_F(LanguageTest, CompoundAssignmentAndNotEqual) {
    Check({
        {"local", "local x = 1 x += 2 x *= 3 x -= 1 x /= 2 return x", "4"},
        {"global", "g = 5 g += 1 return g", "6"},
        {"field", "local t = {a = 1} t.a += 4 t[\"a\"] *= 2 return t.a", "10"},
        {"upvalue", "local x = 1 local function f() x += 10 end f() return x", "11"},
        {"not equal", "return 1 != 2", "true"},
        {"not equal false", "return \"a\" != \"a\"", "false"},
        {"tilde equal", "return 1 ~= 1", "false"},
        {"two targets", "local a, b = 1, 2 a, b += 1",
         "error: Compile Error on line 1 in test, syntax error near '+'\r\n"},
        {"constructor separators", "local t = {;1;;2} return t[2] + table.count(t)", "4"},
    });
}

TEST_F(LanguageTest, PreprocessorDirectives) {
    // A directive on a file's first line is not one: the included files start with a blank line.
    run.files.Add("lib/util.fus", "\n#once\nlocal function twice(x) return x * 2 end\nu = twice(u)\n");
    run.files.Add("lib/bad.fus", "\nlocal x = (1\n");
    // The included file assigns `u`, which must be declared first because globals are strict.
    // Starting from 1 makes repeated inclusion visible: running the file once gives 2, twice would
    // give 4.
    test::SetGlobal(run.opened.state, "u", LuaValue::Number(1));
    Check({
        {"define", "\n#define LIMIT 10\nreturn LIMIT * 2", "20"},
        {"include once", "\n#include <lib/util.fus>\n#include <lib/util.fus>\nreturn u", "2"},
        {"include missing", "\n#include \"missing.fus\"\nreturn 1",
         "error: Compile Error on line 2 in test, Couldn't open included file near '#include'\r\n"},
        {"bad include delimiter", "\n#include <>\nreturn 1",
         "error: Compile Error on line 2 in test, Expected '>' to end Include near '#include'\r\n"},
        {"pushed file name", "\n#pushfilename Gen\nlocal x = = 1",
         "error: Compile Error on line 1 in Gen, unexpected symbol near '='\r\n"},
        {"popped file name", "\n#pushfilename Gen\n\n#popfilename\nlocal x = = 1",
         // The enclosing file's count resumes with the pushed lines + 1 added, then counts the
         // directive's own line end.
         "error: Compile Error on line 6 in test, unexpected symbol near '='\r\n"},
        {"unknown directive", "\n#pragma x\nreturn 1",
         "error: Compile Error on line 2 in test, Invalide Preprocessor Directive near 'pragma'\r\n"},
        {"first line is no directive", "#define X 1\nreturn 1",
         "error: Compile Error on line 1 in test, unexpected symbol near '#'\r\n"},
    });
}

// Reading an undeclared global gives nil, but assigning one is a run-time error. `g` is accepted
// because Runner declares it. Storing nil does not remove the declaration, so the assignment of 3
// after it still works. In the last case the failing line is that of the assignment inside `f`,
// and the caller is added as a further traceback line.
TEST_F(LanguageTest, GlobalsAreStrict) {
    Check({
        {"undeclared assignment", "x = 5",
         "error: Attempt to set non-existant global variable on line 1 in test\r\n"},
        {"undeclared read", "return undeclared", "nil"},
        {"declared assignment", "g = 7 return g", "7"},
        {"declared nil stays declared", "g = nil g = 3 return g", "3"},
        {"assignment in a function", "local function f()\n  y = 1\nend\nf()",
         "error: Attempt to set non-existant global variable on line 2 in test\r\n\t in main body of script "
         "\"test\"\r\n"},
    });
}

// The two marks guard opposite directions. Read-only refuses stores and leaves reads alone, and
// the `math` table behaves the same way. Strict refuses to read a missing key but still lets a
// store create it. A method call on a missing member of a strict table is the exception to the
// read rule: the lookup yields nil, and the error comes from calling it.
TEST_F(LanguageTest, ReadOnlyAndStrictTables) {
    Check({
        {"read-only store", "local t = {} table.markreadonly(t) t.a = 1",
         "error: Can not index read-only type Table on line 1 in test\r\n"},
        {"library table", "math.pi = 3", "error: Can not index read-only type Table on line 1 in test\r\n"},
        {"read-only read", "local t = {a = 2} table.markreadonly(t) return t.a", "2"},
        {"strict read", "local t = {a = 1} table.markstrick(t) return t.b",
         "error: Attempt to access non-existant member in table with strick members on line 1 in test\r\n"},
        {"strict store", "local t = {} table.markstrick(t) t.missing = 1 return t.missing", "1"},
        {"strict method", "local t = {} table.markstrick(t) t:missing()",
         "error: Can not call type Nil on line 1 in test\r\n"},
    });
}

// Looping directly over a table gives the value first, while table.pair gives the key first, so
// swapping the two forms silently swaps the loop variables. Nil elements are passed over without
// ending the loop: {1, nil, 3} sums to 4. The numeric loop visits 1, 4, 7 and 10, which sum to 22.
// A zero step is reported as an error at run time instead of looping forever.
TEST_F(LanguageTest, TableLoopsGiveValueFirst) {
    Check({
        {"value then key", "local s = \"\" for v, k in {\"a\", \"b\"} do s = s .. v .. k end return s",
         "\"a1b2\""},
        {"hash part after array",
         "local s = \"\" for v, k in {10, x = 5} do s = s .. k .. \"=\" .. v .. \";\" end return s",
         "\"1=10;x=5;\""},
        {"pair gives key first",
         "local s = \"\" for k, v in table.pair({\"a\"}) do s = s .. k .. v end return s", "\"1a\""},
        {"skips nil elements", "local n = 0 for v in {1, nil, 3} do n = n + v end return n", "4"},
        {"not a table", "for v in 5 do end", "error: Can not for-in loop type Number on line 1 in test\r\n"},
        {"numeric loop", "local s = 0 for i = 1, 10, 3 do s = s + i end return s", "22"},
        {"zero step", "for i = 1, 3, 0 do end",
         "error: `for' step must be not be zero on line 1 in test\r\n"},
        {"non-number limit", "for i = 1, \"x\" do end",
         "error: `for' limit must be a number on line 1 in test\r\n"},
    });
}

// Concatenating with a string makes the language convert the number itself, so these cases test
// that conversion and not the nine-digit format of Describe: 1/3 has six digits here. Ten billion
// is written out in full, yet -2000000 takes the exponent form. Booleans can be concatenated, nil
// and tables cannot.
TEST_F(LanguageTest, NumberTexts) {
    Check({
        {"third", "return 1/3 .. \"\"", "\"0.333333\""},
        {"large integer", "return 123456 .. \"\"", "\"123456\""},
        {"ten billion", "return 1e10 .. \"\"", "\"10000000000\""},
        {"negative million", "return -2000000 .. \"\"", "\"-2e+06\""},
        {"boolean", "return true .. \"x\"", "\"truex\""},
        {"concat of nil", "return \"a\" .. nil", "error: Can not concatenate type Nil on line 1 in test\r\n"},
        {"concat of table", "return {} .. \"a\"",
         "error: Can not concatenate type Table on line 1 in test\r\n"},
        {"malformed numeral", "return 1e",
         "error: Compile Error on line 1 in test, malformed number near '1e'\r\n"},
    });
}

// Strings and numbers are not converted into each other for arithmetic or comparison. Equality
// between different types is simply false, whereas ordering them is an error naming the left type
// and then the right. Two values of one type without an order get a different message. Strings
// compare by character, and a prefix sorts before the longer text, so "a" is less than "ab". The
// last case fails because `f` stores itself in a global while it is running.
TEST_F(LanguageTest, OperationsOnWrongTypesFail) {
    Check({
        {"string arithmetic", "return \"1\" + 1",
         "error: Can not do arithimetic on type String on line 1 in test\r\n"},
        {"nil arithmetic", "local x return 1 - x",
         "error: Can not do arithimetic on type Nil on line 1 in test\r\n"},
        {"negating a table", "return -{}",
         "error: Can not do arithimetic on type Table on line 1 in test\r\n"},
        {"mixed compare", "return 1 < \"2\"",
         "error: Attempt to compare Number with String on line 1 in test\r\n"},
        {"table compare", "return {} <= {}",
         "error: Attempt to compare two Table values on line 1 in test\r\n"},
        {"string compare", "return \"a\" < \"ab\"", "true"},
        {"string order", "return \"b\" < \"ab\"", "false"},
        {"mixed equality", "return 1 == \"1\"", "false"},
        {"index a number", "local x = 1 return x.y",
         "error: Can not index type Number on line 1 in test\r\n"},
        {"call a string", "local f = \"f\" f()", "error: Can not call type String on line 1 in test\r\n"},
        {"self assignment", "g = 0 local function f() g = f end f()",
         "error: function can not assign self to something else on line 1 in test\r\n\t in main body of "
         "script "
         "\"test\"\r\n"},
    });
}

// Errors raised in a library function have no script line of their own and say "in C Function";
// the script line appears with the caller below. In the nested and recursive cases the addition
// around the call matters: it keeps `return` from making a tail call, so the caller's frame stays.
// In the recursion case this lets the frames pile up until the stack overflows. Its expected text
// ends in "..." because only the start of that long traceback is compared.
TEST_F(LanguageTest, ErrorTextsCarryTheTraceback) {
    Check({
        {"nested script calls",
         "local function inner()\n  local t\n  return t.x\nend\nlocal function outer()\n  return inner() + "
         "1\nend\n"
         "outer()",
         // The failing frame gives the location; each caller's line names the function it was running.
         "error: Can not index type Nil on line 3 in test\r\n\t in local function outer defined on line 5 in "
         "script "
         "\"test\"\r\n\tcalled on line 8 by main body of script \"test\"\r\n"},
        {"error in a library function", "\nmath.sin(\"x\")",
         "error: Paramter 1 incorrect type wanted Number got String in C Function\r\n\tin field function sin "
         "a c function "
         "\r\n\tcalled on line 2 by main body of script \"test\"\r\n"},
        {"throw_error", "local function fail() throw_error(\"boom\") end\nfail()",
         "error: boom in C Function\r\n\tin global function throw_error a c function \r\n\tcalled on line 1 "
         "by local function "
         "fail defined on line 1 in script \"test\"\r\n\tcalled on line 2 by main body of script "
         "\"test\"\r\n"},
        {"recursion limit", "local function r() return 1 + r() end return r()",
         "error: stack overflow on line 1 in test\r\n\t in unknown function Unknown..."},
    });
}

TEST_F(LanguageTest, EndlessLoopsStopAtTheTimeLimit) {
    // Static, so that the lambda below can use it without a capture; a lambda with a capture would
    // not convert to a plain function pointer.
    static uint32_t now;
    LuaClockFunction saved = LuaMillisecondClock;
    // Each reading moves time on by one, so the limit is reached after a fixed number of readings
    // and the test does not depend on the speed of the machine.
    LuaMillisecondClock = [] { return now += 1; };
    // The clock is not reset between cases and is past 100 once the first has hit the limit. The
    // finite loop still completes, so the limit has to be measured from the start of a run.
    run.opened.state.executionTimeLimit = 100;
    Check({
        {"while", "while true do end", "error: Run time limit reached on line 1 in test\r\n"},
        {"repeat in a function", "local function spin()\n  repeat local x = 1 until false\nend\nspin()",
         "error: Run time limit reached on line 2 in test\r\n\t in main body of script \"test\"\r\n"},
        {"finite loop is untouched", "local n = 0 for i = 1, 100 do n = n + 1 end return n", "100"},
    });
    // The clock is global to the process, so leaving the counting one in place would affect later
    // tests. A mismatch in Check does not end the test early, so this line is still reached.
    LuaMillisecondClock = saved;
}

TEST_F(LanguageTest, LoopsThatAllocateCollectAsTheyRun) {
    // Tables, closures and strings made in a loop without calls are collected while it runs, so a
    // long loop cannot grow memory without bound; what the loop keeps survives.
    run.opened.global().SetCollectThreshold(20000);
    // Gives scripts the current number of tables, which lets a case observe collection from the
    // inside. The returned 1 is the number of results pushed.
    test::SetGlobal(run.opened.state, "live_tables",
                    LuaValue::CFunction(run.opened.global().InternCFunction([](LuaState* state) {
                        state->PushNumber(static_cast<float>(state->global->TableCount()));
                        return 1;
                    })));
    // In the first case 20000 tables are made but fewer than 2000 may remain, while the one kept
    // at i = 777 must still hold its value. In the last case the filling loops create no new
    // tables, so the count can drop between `before` and `after` only if a collection ran during
    // the stores.
    Check({
        {"tables",
         "local kept = {} for i = 1, 20000 do local t = {i} if i == 777 then kept = t end end\n"
         "return live_tables() < 2000 and kept[1] == 777",
         "true"},
        {"closures and strings",
         "local s = \"\" for i = 1, 5000 do local f = function() return i end s = \"x\" .. f() end return s",
         "\"x5000\""},
        // Stores that grow a table are allocations too: filling b collects the dropped a, and b
        // and its string keys survive the collections made while they are stored.
        {"stores that grow tables",
         "local a, b = {}, {} for i = 1, 20000 do a[i] = i end a = nil\n"
         "local before = live_tables()\n"
         "for i = 1, 20000 do b[i] = i end\n"
         "local after = live_tables()\n"
         "for i = 1, 2000 do b[\"k\" .. i] = i end\n"
         "return after < before and b[1] == 1 and b[20000] == 20000 and b.k1 == 1 and b.k2000 == 2000",
         "true"},
    });
}

// A class as the engine registers one: fields through handlers, a method table, == by handler.
struct Unit {
    // Receives the object in slot 1 and the key in slot 2. Each branch pushes one value and
    // returns 1, the number of results. NoMemberError has to leave by raising the error, because
    // no result follows it. "Health" simply gives the payload of the value, so an object made with
    // 40 reads as 40.
    static int Get(LuaState* state) {
        std::string key = state->ToString(2);
        if (key == "Health") return state->PushNumber(static_cast<float>(state->ToHandle(1))), 1;
        if (key == "Heal") return state->PushCFunction(Heal), 1;
        state->NoMemberError("Unit", key.c_str());
    }
    // The new value is in slot 3 and must be a number, whatever the field. Nothing is stored, so
    // the assignment case only shows that a number is accepted.
    static int Set(LuaState* state) {
        if (!state->IsNumber(3)) state->FieldTypeError(state->ToString(2), "Number");
        return 0;
    }
    // A method call passes the object as argument 1, so two arguments are needed, but the message
    // leaves the object out. `hero:Heal()` arrives with one argument and is reported as wanted 1,
    // got 0. With 2 as the amount, 40 + 2 gives 42.
    static int Heal(LuaState* state) {
        state->CheckArgCount(2, 1);
        return state->PushNumber(static_cast<float>(state->ToHandle(1)) + state->ToNumber(2)), 1;
    }
    static int Equal(LuaState* state) {
        return state->PushBoolean(state->ToHandle(1) == state->ToHandle(2)), 1;
    }
};

TEST_F(LanguageTest, RegisteredClassesAnswerThroughTheirHandlers) {
    LuaUserType& unit = run.opened.global().UserTypes().Register("Unit");
    // Register returns a reference, so these assignments change the registered type itself. No
    // handler for calling or ordering is set, which is why `hero()` and `hero < twin` are expected
    // to fail.
    unit.get = Unit::Get;
    unit.set = Unit::Set;
    unit.equal = Unit::Equal;
    // The tag is the first class tag plus the index of the type, which links the value to its
    // handlers. `twin` carries the same payload, 40, which is what Equal compares.
    test::SetGlobal(run.opened.state, "hero", LuaValue{LuaTagFirstClass + unit.index, 40});
    test::SetGlobal(run.opened.state, "twin", LuaValue{LuaTagFirstClass + unit.index, 40});
    Check({
        {"field", "return hero.Health", "40"},
        {"method", "return hero:Heal(2)", "42"},
        {"type name", "return get_type_name(hero)", "\"Unit\""},
        {"equality handler", "return hero == twin", "true"},
        {"assignment", "hero.Health = 5 return 1", "1"},
        // Handler frames are hidden: the error is placed on the script line that used the field.
        {"field type", "hero.Health = \"x\"",
         "error: Paramter incorrect for \"Health\"type wanted Number got String on line 1 in test\r\n"},
        {"no member", "return hero.Mana", "error: Unit has no member named \"Mana\" on line 1 in test\r\n"},
        {"method count", "return hero:Heal()",
         "error: Incorrect number of paramters wanted 1 got 0 in C Function..."},
        {"not callable", "hero()", "error: Can not call type Unit on line 1 in test\r\n"},
        {"no order", "return hero < twin", "error: Attempt to compare two Unit values on line 1 in test\r\n"},
    });
}

TEST_F(LanguageTest, CoroutinesYieldFromCompiledCode) {
    // wait(x) yields x to the engine; the resumed value becomes wait's result.
    test::SetGlobal(
        run.opened.state, "wait",
        LuaValue::CFunction(run.opened.global().InternCFunction([](LuaState* L) { return L->Yield(1); })));
    // Set before the thread is created and cleared again at the end, because this pointer is
    // global and the state it points to goes away with the fixture.
    LuaEngineMainState = &run.opened.state;
    auto thread = LuaState::NewThread(run.opened.state);
    const char* source = "local total = 0\nfor i = 1, 3 do total = total + wait(i) end\nreturn total";
    ASSERT_EQ(thread->LoadBuffer(source, std::strlen(source), "trigger"), 0);
    std::vector<float> yielded;
    // The first Resume starts the loaded chunk without arguments and returns 0 when the script
    // yields, just as it does when the script finishes.
    ASSERT_EQ(thread->Resume(0), 0);
    // Since both outcomes return 0, the call info tells them apart: it differs from the base while
    // the script is suspended inside a call and equals it once the chunk has ended.
    while (thread->ci != thread->BaseCallInfo()) {
        yielded.push_back(thread->ToNumber(-1));
        // The yielded value is removed first so that 10 is the only thing on the stack and becomes
        // the result of `wait`. Three rounds add 10 each, hence the total of 30, while the yielded
        // values are the loop counters 1, 2 and 3.
        thread->SetTopIndex(0);
        thread->PushNumber(10);
        ASSERT_EQ(thread->Resume(1), 0);
    }
    EXPECT_EQ(yielded, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(thread->ToNumber(-1), 30.0f);
    // With the result removed there is neither a function to start nor a suspended call to
    // continue, so this Resume must fail and report the dead coroutine.
    thread->SetTopIndex(0);
    EXPECT_EQ(thread->Resume(0), 1);
    EXPECT_EQ(test::CapturedErrors::Last(), "Cannot resume dead coroutine");
    LuaEngineMainState = nullptr;
}

} // namespace
