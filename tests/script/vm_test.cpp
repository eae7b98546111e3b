// The virtual machine on hand-assembled functions: arithmetic, globals, tables, comparisons,
// concatenation, loops, closures, class handlers and the time limit.
#include "script_test_support.h"

#include "script/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace test;

// An instruction operand below LuaFirstConstantOperand names a register, and from there up it
// names a constant of the function. RK shifts an index returned by K() into the upper range, so
// RK(k) and plain k in the same operand read different places.
constexpr uint32_t RK(uint32_t k) {
    return LuaFirstConstantOperand + k;
}

// Tests assemble a function with ProtoBuilder, pass its closure to Run or ErrorOf, and then read
// the results or the captured error. Google Test makes a fresh fixture for each test, so globals,
// tables and registered classes made in one test do not reach the next.
class VmTest : public ::testing::Test {
protected:
    OpenedState s;

    // Calls `function` with the given arguments; results stay on the stack from index 1.
    int Run(LuaValue function, std::vector<LuaValue> args = {}, int results = -1) {
        // Emptying the stack first is what puts the results at index 1, but it also drops the
        // results of the previous run, so a test that needs one of them later must copy the
        // LuaValue out before it calls Run again.
        s.state.SetTopIndex(0);
        s.state.Push(function);
        for (LuaValue v : args)
            s.state.Push(v);
        // The captured texts outlast a run, so without this Last() could return the error of an
        // earlier one.
        CapturedErrors::texts().clear();
        return s.state.CallFunctionNamed(nullptr, static_cast<int>(args.size()), results);
    }
    // The error of a failed run, up to the traceback.
    std::string ErrorOf(LuaValue function, std::vector<LuaValue> args = {}) {
        if (Run(function, args) == 0) return "<no error>";
        std::string text = CapturedErrors::Last();
        // If the text has no such part, find gives npos and substr keeps the whole message, so an
        // error without a position can still be compared.
        return text.substr(0, text.find(" on line"));
    }
    LuaValue Str(const char* text) { return LuaValue::String(s.global().NewStringFromText(text)); }
    std::string StringAt(int index) { return StringOf(s.state, s.state.ValueAt(index)); }
};

TEST_F(VmTest, ArithmeticOnFloatsAndDivisionByZeroGivesNil) {
    ProtoBuilder p(s.state);
    uint32_t seven = p.K(7.0f), two = p.K(2.0f), zero = p.K(0.0f);
    // R0 holds 7, and R1 to R6 take 7 + 2 = 9, nil, nil, 2 ^ 2 = 4, 7 / 2 = 3.5 and -7. OP_RETURN
    // carries the number of values plus one, so 7 returns six values from R1; a 0 in that place,
    // used further down, returns everything up to the top.
    p.MaxStack(8)
        .Op(ABx(OP_LOADK, 0, seven))
        .Op(ABC(OP_ADD, 1, 0, RK(two)))
        .Op(ABC(OP_DIV, 2, 0, RK(zero)))
        .Op(ABC(OP_DIV, 3, RK(zero), RK(zero)))
        .Op(ABC(OP_POW, 4, RK(two), RK(two)))
        .Op(ABC(OP_DIV, 5, 0, RK(two)))
        .Op(ABC(OP_UNM, 6, 0, 0))
        .Op(ABC(OP_RETURN, 1, 7, 0));
    ASSERT_EQ(Run(p.NewClosure()), 0);
    ASSERT_EQ(s.state.FrameCount(), 6);
    EXPECT_EQ(s.state.ToNumber(1), 9.0f);
    EXPECT_TRUE(s.state.IsNil(2));
    EXPECT_TRUE(s.state.IsNil(3));
    EXPECT_EQ(s.state.ToNumber(4), 4.0f);
    EXPECT_EQ(s.state.ToNumber(5), 3.5f);
    EXPECT_EQ(s.state.ToNumber(6), -7.0f);
}

TEST_F(VmTest, ArithmeticOnNonNumbersNamesTheOffendingType) {
    struct Case {
        LuaOpCode op;
        bool stringFirst;
        const char* expected;
    } cases[] = {
        {OP_ADD, true, "Can not do arithimetic on type String"},
        {OP_MUL, false, "Can not do arithimetic on type String"},
        {OP_UNM, true, "Can not do arithimetic on type String"},
    };
    // The text "12" shows that arithmetic does not convert a string that looks like a number.
    // Having it once on the left and once on the right shows that the message names the offending
    // operand, not simply the first one.
    for (const Case& c : cases) {
        ProtoBuilder p(s.state);
        uint32_t text = p.K("12"), one = p.K(1.0f);
        uint32_t b = c.stringFirst ? RK(text) : RK(one), rc = c.stringFirst ? RK(one) : RK(text);
        if (c.op == OP_UNM)
            p.Op(ABx(OP_LOADK, 0, text)).Op(ABC(OP_UNM, 0, 0, 0));
        else
            p.Op(ABC(c.op, 0, b, rc));
        p.Op(ABC(OP_RETURN, 0, 2, 0));
        EXPECT_EQ(ErrorOf(p.NewClosure()), c.expected);
    }
}

TEST_F(VmTest, GlobalsMustBeDeclaredBeforeAScriptAssignsThem) {
    SetGlobal(s.state, "declared", LuaValue::Number(1));
    ProtoBuilder p(s.state);
    uint32_t declared = p.K("declared"), missing = p.K("missing"), five = p.K(5.0f);
    p.Op(ABC(OP_LOADNIL, 0, 0, 0))
        .Op(ABx(OP_SETGLOBAL, 0, declared)) // nil keeps the key ...
        .Op(ABx(OP_LOADK, 0, five))
        .Op(ABx(OP_SETGLOBAL, 0, declared)) // ... so it stays assignable
        .Op(ABx(OP_GETGLOBAL, 1, missing))  // an undefined global reads nil
        .Op(ABx(OP_GETGLOBAL, 0, declared))
        .Op(ABC(OP_RETURN, 0, 3, 0));
    ASSERT_EQ(Run(p.NewClosure()), 0);
    EXPECT_EQ(s.state.ToNumber(1), 5.0f);
    EXPECT_TRUE(s.state.IsNil(2));

    ProtoBuilder q(s.state);
    q.Op(ABx(OP_LOADK, 0, q.K(1.0f))).Op(ABx(OP_SETGLOBAL, 0, q.K("missing"))).Op(ABC(OP_RETURN, 0, 1, 0));
    EXPECT_EQ(ErrorOf(q.NewClosure()), "Attempt to set non-existant global variable");
}

TEST_F(VmTest, ReadOnlyAndStrictTablesRefuseScriptAccess) {
    // t refers directly to the table, so the flags are switched from C++ between runs while the
    // same closures are reused.
    LuaTable& t = s.global().NewTable();
    LuaValue table = LuaValue::Table(t.index);
    ProtoBuilder store(s.state);
    store.Parameters(1, false)
        .Op(ABC(OP_SETTABLE, 0, RK(store.K("a")), RK(store.K(1.0f))))
        .Op(ABC(OP_RETURN, 0, 1, 0));
    LuaValue storeFunction = store.NewClosure();
    ProtoBuilder read(s.state);
    read.Parameters(1, false).Op(ABC(OP_GETTABLE, 1, 0, RK(read.K("missing")))).Op(ABC(OP_RETURN, 1, 2, 0));
    LuaValue readFunction = read.NewClosure();
    ProtoBuilder method(s.state);
    method.Parameters(1, false)
        .Op(ABC(OP_SELF, 1, 0, RK(method.K("missing"))))
        .Op(ABC(OP_CALL, 1, 2, 1))
        .Op(ABC(OP_RETURN, 0, 1, 0));
    LuaValue methodFunction = method.NewClosure();

    t.strict = 1;
    EXPECT_EQ(ErrorOf(readFunction, {table}),
              "Attempt to access non-existant member in table with strick members");
    EXPECT_EQ(Run(storeFunction, {table}), 0); // stores are not stopped by the strict flag
    // OP_SELF on the missing name yields nil without the strict-member error, so the failure comes
    // one instruction later, from OP_CALL.
    EXPECT_EQ(ErrorOf(methodFunction, {table}), "Can not call type Nil");

    t.readOnly = 1;
    // The store under the strict flag already created "a", so this shows that overwriting an
    // existing key is refused too, not just adding a new one.
    EXPECT_EQ(ErrorOf(storeFunction, {table}), "Can not index read-only type Table");
    s.state.Push(table);
    s.state.Push(Str("b"));
    s.state.Push(LuaValue::Number(2));
    s.state.SetTable(-3); // the engine's raw store still works
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_EQ(ErrorOf(readFunction, {LuaValue::Number(3)}), "Can not index type Number");
}

// Number keys inside the array part take their own path: the flags must hold there too.
TEST_F(VmTest, ReadOnlyAndStrictFlagsHoldForArrayElements) {
    LuaTable& t = s.global().NewTable();
    // Position 2 lies inside the array part but holds nil, so under the strict flag reading it
    // must fail like a key that was never stored.
    t.array = {LuaValue::Number(7), LuaValue{}};
    LuaValue table = LuaValue::Table(t.index);
    ProtoBuilder store(s.state);
    store.Parameters(1, false)
        .Op(ABC(OP_SETTABLE, 0, RK(store.K(1.0f)), RK(store.K(5.0f))))
        .Op(ABC(OP_RETURN, 0, 1, 0));
    LuaValue storeFunction = store.NewClosure();
    ProtoBuilder read(s.state);
    read.Parameters(2, false).Op(ABC(OP_GETTABLE, 2, 0, 1)).Op(ABC(OP_RETURN, 2, 2, 0));
    LuaValue readFunction = read.NewClosure();

    t.strict = 1;
    ASSERT_EQ(Run(readFunction, {table, LuaValue::Number(1)}), 0);
    EXPECT_EQ(s.state.ValueAt(1).AsNumber(), 7.0f);
    EXPECT_EQ(ErrorOf(readFunction, {table, LuaValue::Number(2)}),
              "Attempt to access non-existant member in table with strick members");
    // Fractions, NaN and huge keys are not array positions.
    for (float key : {1.5f, std::nanf(""), 3e9f, -3e9f})
        EXPECT_EQ(ErrorOf(readFunction, {table, LuaValue::Number(key)}),
                  "Attempt to access non-existant member in table with strick members");
    EXPECT_EQ(Run(storeFunction, {table}), 0);
    EXPECT_EQ(t.array[0].AsNumber(), 5.0f);

    t.readOnly = 1;
    EXPECT_EQ(ErrorOf(storeFunction, {table}), "Can not index read-only type Table");
    // The refused store must fail before it writes: element 1 still has the 5 of the earlier
    // store.
    EXPECT_EQ(t.array[0].AsNumber(), 5.0f);
}

TEST_F(VmTest, NumberKeysReadAndStoreAsTheTableRulesSayAtTheArrayEdges) {
    // The machine's own path for array elements must agree with the table's rules for every key:
    // inside the array part, at its ends, beyond them, fractions, signs, zeros, huge and odd floats.
    const float inf = std::numeric_limits<float>::infinity();
    // 1.0f + 1e-7f rounds to the next float above 1, so it must not hit element 1. From 16777216
    // (2^24) on, floats are 2 apart, which is why 16777218 comes next. 5 is one past the
    // four-element array, and 1e-40 is a tiny non-zero number that must stay a different key from
    // 0.
    const float keys[] = {1.0f, 2.0f,  4.0f,   5.0f,         0.0f,        -0.0f,        -1.0f,
                          0.5f, 1.5f,  3.99f,  1.0f + 1e-7f, 16777215.0f, 16777216.0f,  16777218.0f,
                          3e9f, -3e9f, 1e-40f, inf,          -inf,        std::nanf("")};
    ProtoBuilder read(s.state);
    read.Parameters(2, false).Op(ABC(OP_GETTABLE, 2, 0, 1)).Op(ABC(OP_RETURN, 2, 2, 0));
    LuaValue readFunction = read.NewClosure();
    ProtoBuilder store(s.state);
    store.Parameters(3, false).Op(ABC(OP_SETTABLE, 0, 1, 2)).Op(ABC(OP_RETURN, 0, 1, 0));
    LuaValue storeFunction = store.NewClosure();
    for (float key : keys) {
        LuaTable& t = s.global().NewTable();
        t.array = {LuaValue::Number(10), LuaValue::Number(20), LuaValue{}, LuaValue::Number(40)};
        LuaValue table = LuaValue::Table(t.index);
        // Lookup serves as the reference, and its answer is taken before the machine reads or
        // stores anything under the key.
        const LuaValue before = t.Lookup(LuaValue::Number(key));
        ASSERT_EQ(Run(readFunction, {table, LuaValue::Number(key)}), 0) << key;
        EXPECT_TRUE(LuaRawEqual(s.state.ValueAt(1), before)) << key;
        ASSERT_EQ(Run(storeFunction, {table, LuaValue::Number(key), LuaValue::Number(99)}), 0) << key;
        EXPECT_EQ(t.Lookup(LuaValue::Number(key)).AsNumber(), 99.0f) << key;
        // Only the stored key changed.
        for (float other : keys) {
            // Keys are normalised before they are compared because a store under 0.0 also changes
            // what -0.0 finds. NaN is unequal even to itself, so after a store under NaN it would
            // pass for an untouched key; other == other is false for NaN and leaves it out.
            if (!LuaRawEqual(LuaNormalizeKey(LuaValue::Number(other)),
                             LuaNormalizeKey(LuaValue::Number(key))) &&
                other == other) {
                EXPECT_NE(t.Lookup(LuaValue::Number(other)).AsNumber(), 99.0f) << key << " then " << other;
            }
        }
    }
}

TEST_F(VmTest, ComparisonsOfMixedTypesFail) {
    struct Case {
        LuaValue a, b;
        LuaOpCode op;
        const char* expected;
    } cases[] = {
        {LuaValue::Number(1), Str("2"), OP_LT, "Attempt to compare Number with String"},
        {LuaValue::Table(s.global().NewTable().index), LuaValue::Table(s.global().NewTable().index), OP_LE,
         "Attempt to compare two Table values"},
        {Str("a"), Str("ab"), OP_LT, "true"},
        {Str("b"), Str("ab"), OP_LT, "false"},
        {LuaValue::Number(2), LuaValue::Number(2), OP_LE, "true"},
        {LuaValue::Number(1), Str("1"), OP_EQ, "false"},
        {Str("x"), Str("x"), OP_EQ, "true"},
    };
    for (const Case& c : cases) {
        ProtoBuilder p(s.state);
        // With 1 as its first operand, a comparison that holds runs on to the jump, which skips
        // one instruction and lands on the load of true. One that fails skips the jump and loads
        // false, and the final 1 of that OP_LOADBOOL skips the load of true. R2 holds the answer
        // either way.
        p.Parameters(2, false)
            .MaxStack(4)
            .Op(ABC(c.op, 1, 0, 1))
            .Op(AsBx(OP_JMP, 0, 1))
            .Op(ABC(OP_LOADBOOL, 2, 0, 1))
            .Op(ABC(OP_LOADBOOL, 2, 1, 0))
            .Op(ABC(OP_RETURN, 2, 2, 0));
        std::string result;
        if (Run(p.NewClosure(), {c.a, c.b}) == 0)
            result = s.state.ToBoolean(1) ? "true" : "false";
        else
            result = CapturedErrors::Last().substr(0, CapturedErrors::Last().find(" on line"));
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(VmTest, ConcatenationConvertsNumbersAndBooleans) {
    struct Case {
        std::vector<LuaValue> values;
        const char* expected;
    } cases[] = {
        {{LuaValue::Number(1.0f / 3.0f), Str("x")}, "0.333333x"},
        {{LuaValue::Number(123456), Str("|"), LuaValue::Number(1e10f)}, "123456|10000000000"},
        {{LuaValue::Number(-2000000)}, "-2e+06"},
        {{LuaValue::Boolean(true), Str("x")}, "truex"},
        {{LuaValue::Boolean(false), LuaValue::Number(-0.0f)}, "false-0"},
        {{Str("a"), LuaValue::Table(s.global().NewTable().index)}, "Can not concatenate type Table"},
        {{LuaValue::Number(1), LuaValue{}, Str("x")}, "Can not concatenate type Nil"},
    };
    // Numbers take different forms: 123456 and 1e10 print all their digits, -2000000 gets an
    // exponent, 1/3 is cut to six digits and negative zero keeps its sign. In the failing lists
    // the message names the operand that cannot be joined, wherever it stands.
    for (const Case& c : cases) {
        uint8_t count = static_cast<uint8_t>(c.values.size());
        ProtoBuilder p(s.state);
        // The arguments arrive in R0 to R(count - 1), which is the range OP_CONCAT joins, and the
        // result goes to the next register. Three values are joined from R0 to R2 into R3, so the
        // stack size must be larger than count.
        p.Parameters(count, false)
            .MaxStack(static_cast<uint8_t>(count + 2))
            .Op(ABC(OP_CONCAT, count, 0, count - 1u))
            .Op(ABC(OP_RETURN, count, 2, 0));
        std::vector<LuaValue> args = c.values;
        if (args.size() == 1) args.push_back(Str("")); // a join needs two values
        if (c.values.size() == 1) {
            ProtoBuilder q(s.state);
            q.Parameters(2, false).MaxStack(4).Op(ABC(OP_CONCAT, 2, 0, 1)).Op(ABC(OP_RETURN, 2, 2, 0));
            ASSERT_EQ(Run(q.NewClosure(), args), 0);
            EXPECT_EQ(StringAt(1), c.expected);
            continue;
        }
        std::string result = Run(p.NewClosure(), args) == 0 ? StringAt(1) : ErrorOf(p.NewClosure(), args);
        EXPECT_EQ(result, c.expected);
    }
}

// Numbers are written straight into the result; near the state's length limit only the exact
// length of their text counts.
TEST_F(VmTest, ConcatenationOfNumbersNearTheLengthLimit) {
    const std::string source = "return function(n, m) return 'abc' .. n .. m end";
    struct Case {
        float n, m;
        const char* expected;
    } cases[] = {{12, 345, "abc12345"}, {1.5f, 0, "abc1.50"}, {123, 456, "string size overflow"}};
    for (const Case& c : cases) {
        // The previous pass left the limit at 8, so it is raised before the source is loaded and
        // lowered again for the call under test.
        s.global().maxStringLength = 1000;
        ASSERT_EQ(s.state.LoadBuffer(source.data(), source.size(), "limit.fus"), 0) << CapturedErrors::Last();
        ASSERT_EQ(s.state.CallFunction(0, 1), 0);
        // With 8 allowed, 12 and 345 give "abc12345", exactly 8 characters, and pass, while 123
        // and 456 would need 9 and fail. 1.5 and 0 give the 7 characters of "abc1.50".
        s.global().maxStringLength = 8;
        s.state.PushNumber(c.n);
        s.state.PushNumber(c.m);
        std::string result = s.state.CallFunction(2, 1) == 0 ? StringAt(-1) : CapturedErrors::Last();
        EXPECT_EQ(result.substr(0, std::strlen(c.expected)), c.expected);
        s.state.SetTopIndex(0);
    }
}

// Boolean operands compile to constants; stores, comparisons and errors see the same values.
TEST_F(VmTest, BooleanConstantOperands) {
    // The last comparison, t[1] ~= nil, shows that a stored false is kept as a value and is not
    // taken for an absent entry.
    const std::string source = "local t = {} t[1] = false t.y = true "
                               "return t[1] == false and t.y == true and t[1] ~= nil, t[1], t.y";
    ASSERT_EQ(s.state.LoadBuffer(source.data(), source.size(), "booleans.fus"), 0);
    ASSERT_EQ(s.state.CallFunction(0, 3), 0);
    EXPECT_TRUE(s.state.ToBoolean(-3));
    EXPECT_FALSE(s.state.ToBoolean(-2));
    EXPECT_TRUE(s.state.ToBoolean(-1));
    s.state.SetTopIndex(0);
    const std::string bad = "local x = 1 return x + true";
    ASSERT_EQ(s.state.LoadBuffer(bad.data(), bad.size(), "booleans.fus"), 0);
    EXPECT_EQ(s.state.CallFunction(0, 1), 1);
    EXPECT_NE(CapturedErrors::Last().find("Boolean"), std::string::npos) << CapturedErrors::Last();
}

// One very long concatenation must not leave its buffer behind for the life of the state.
TEST_F(VmTest, ConcatenationBufferShrinksBackAfterALongResult) {
    // Doubling one character 22 times gives 2^22 = 4194304 characters, and the added 'y' makes
    // 4194305. The short join 'a' .. 1 is evaluated after it, so its text also shows that the
    // shared buffer still works once it has held the long result.
    const std::string source = "local s = 'x' for i = 1, 22 do s = s .. s end return s .. 'y', 'a' .. 1";
    ASSERT_EQ(s.state.LoadBuffer(source.data(), source.size(), "long.fus"), 0);
    ASSERT_EQ(s.state.CallFunction(0, 2), 0);
    const LuaString& longest = *s.global().String(s.state.ValueAt(-2).payload);
    EXPECT_EQ(longest.length, (1u << 22) + 1);
    EXPECT_EQ(longest.Text()[longest.length - 1], 'y');
    EXPECT_EQ(StringAt(-1), "a1");
    EXPECT_LE(s.global().concatBuffer.capacity(), LuaConcatBufferKeptBytes);
}

TEST_F(VmTest, NumericForLoopsAndTheirErrors) {
    // sum = 0; for i = 1, 10, step do sum = sum + i end (the loop index is R0)
    auto loop = [&](LuaValue step, LuaValue limit) {
        ProtoBuilder p(s.state);
        uint32_t one = p.K(1.0f), zero = p.K(0.0f);
        // The arguments come in as step in R0 and limit in R1, while OP_FORLOOP wants index, limit
        // and step in R0 to R2. The step is therefore saved in R5 before the index overwrites R0,
        // and the index leaves R2 before the step enters it. R4 holds the sum.
        p.Parameters(2, false)
            .MaxStack(6)
            .Op(ABx(OP_LOADK, 4, zero))
            .Op(ABx(OP_LOADK, 2, one)) // index
            .Op(ABC(OP_MOVE, 3, 1, 0)) // limit
            .Op(ABC(OP_MOVE, 5, 0, 0)) // step
            .Op(ABC(OP_MOVE, 0, 2, 0)) // free R0 .. R2 as index, limit, step
            .Op(ABC(OP_MOVE, 1, 3, 0))
            .Op(ABC(OP_MOVE, 2, 5, 0))
            .Op(ABC(OP_SUB, 0, 0, 2)) // prepare: index - step
            .Op(AsBx(OP_JMP, 0, 1))
            .Op(ABC(OP_ADD, 4, 4, 0)) // body
            .Op(AsBx(OP_FORLOOP, 0, -2))
            .Op(ABC(OP_RETURN, 4, 2, 0));
        return Run(p.NewClosure(), {step, limit});
    };
    ASSERT_EQ(loop(LuaValue::Number(1), LuaValue::Number(10)), 0);
    EXPECT_EQ(s.state.ToNumber(1), 55.0f);
    // The prepared index is 1 - 3 = -2. The jump passes over the body to OP_FORLOOP, which adds 3
    // back before it tests, so the body sees 1, 4, 7 and 10. The limit is inclusive.
    ASSERT_EQ(loop(LuaValue::Number(3), LuaValue::Number(10)), 0);
    EXPECT_EQ(s.state.ToNumber(1), 1.0f + 4 + 7 + 10);
    ASSERT_EQ(loop(LuaValue::Number(-1), LuaValue::Number(10)), 0);
    EXPECT_EQ(s.state.ToNumber(1), 0.0f); // counting down from 1 never reaches 10
    ASSERT_EQ(loop(LuaValue::Number(-1), LuaValue::Number(-2)), 0);
    EXPECT_EQ(s.state.ToNumber(1), 1.0f + 0 - 1 - 2);
    ASSERT_EQ(loop(LuaValue::Number(std::nanf("")), LuaValue::Number(10)), 0);
    EXPECT_EQ(s.state.ToNumber(1), 0.0f); // a NaN step ends the loop at once, without an error
    EXPECT_EQ(loop(LuaValue::Number(0), LuaValue::Number(10)), 1);
    EXPECT_EQ(CapturedErrors::Last().rfind("`for' step must be not be zero", 0), 0u);
    // The string "10" is not converted to a number. The preparing subtraction does not touch the
    // limit, so this error comes from OP_FORLOOP itself.
    EXPECT_EQ(loop(LuaValue::Number(1), Str("10")), 1);
    EXPECT_EQ(CapturedErrors::Last().rfind("`for' limit must be a number", 0), 0u);
}

// for v, k in t do acc_v = acc_v * 100 + v; acc_k = acc_k * 10 + k end, with the accumulators below
// the loop's registers as a compiler places them.
LuaValue TableLoop(LuaState& state) {
    ProtoBuilder p(state);
    uint32_t hundred = p.K(100.0f), ten = p.K(10.0f), zero = p.K(0.0f);
    // R0 is the table argument, R1 and R2 are the accumulators and R3 is the loop's copy of the
    // table; the value arrives in R5 and the key in R6. OP_TFORPREP jumps four ahead to
    // OP_TFORLOOP, so the first entry is fetched before the body runs. While entries remain, the
    // jump after it goes back six to the first multiplication; at the end that jump is skipped.
    p.Parameters(1, false)
        .MaxStack(12)
        .Op(ABx(OP_LOADK, 1, zero))
        .Op(ABx(OP_LOADK, 2, zero))
        .Op(ABC(OP_MOVE, 3, 0, 0))
        .Op(AsBx(OP_TFORPREP, 3, 4))
        .Op(ABC(OP_MUL, 1, 1, RK(hundred)))
        .Op(ABC(OP_ADD, 1, 1, 5))
        .Op(ABC(OP_MUL, 2, 2, RK(ten)))
        .Op(ABC(OP_ADD, 2, 2, 6))
        .Op(ABC(OP_TFORLOOP, 3, 0, 1))
        .Op(AsBx(OP_JMP, 0, -6))
        .Op(ABC(OP_RETURN, 1, 3, 0));
    return p.NewClosure();
}

TEST_F(VmTest, GenericForOverATableGivesValueThenKey) {
    ProtoBuilder maker(s.state);
    uint32_t ten = maker.K(10.0f), twenty = maker.K(20.0f);
    maker.MaxStack(4)
        .Op(ABC(OP_NEWTABLE, 0, 0, 0))
        .Op(ABx(OP_LOADK, 1, ten))
        .Op(ABx(OP_LOADK, 2, twenty))
        .Op(ABx(OP_SETLIST, 0, 1))
        .Op(ABC(OP_RETURN, 0, 2, 0));
    ASSERT_EQ(Run(maker.NewClosure()), 0);
    LuaValue table = s.state.ValueAt(1);
    ASSERT_EQ(s.global().Table(table.payload)->ArraySize(), 2u);

    // The factors make the totals depend on the order: 10 * 100 + 20 = 1020, where the reverse
    // order would give 2010.
    ASSERT_EQ(Run(TableLoop(s.state), {table}), 0);
    EXPECT_EQ(s.state.ToNumber(1), 1020.0f); // values 10 then 20
    EXPECT_EQ(s.state.ToNumber(2), 12.0f);   // keys 1 then 2
    EXPECT_EQ(ErrorOf(TableLoop(s.state), {LuaValue::Number(1)}), "Can not for-in loop type Number");
}

TEST_F(VmTest, KeepVariablesPersistPerClosureAndUpvaluesShareTheirCell) {
    ProtoBuilder counter(s.state, "test.fus", 3);
    uint32_t one = counter.K(1.0f);
    counter.proto().keepNames.push_back(s.global().NewStringFromText("n"));
    counter.Op(ABC(OP_GETKEEP, 0, 0, 0))
        .Op(ABC(OP_ADD, 0, 0, RK(one)))
        .Op(ABC(OP_SETKEEP, 0, 0, 0))
        .Op(ABC(OP_RETURN, 0, 2, 0));
    ProtoBuilder maker(s.state);
    maker.proto().protos.push_back(&counter.proto());
    uint32_t zero = maker.K(0.0f);
    // The instruction after OP_CLOSURE belongs to it: the load of zero gives the keep variable its
    // first value and does not run as a load of its own. Otherwise R0 would hold 0, and the return
    // would hand back a number instead of the closure.
    maker.Op(ABx(OP_CLOSURE, 0, 0)).Op(ABx(OP_LOADK, 0, zero)).Op(ABC(OP_RETURN, 0, 2, 0));
    LuaValue makeCounter = maker.NewClosure();

    ASSERT_EQ(Run(makeCounter), 0);
    LuaValue first = s.state.ValueAt(1);
    for (float expected : {1.0f, 2.0f, 3.0f}) {
        ASSERT_EQ(Run(first), 0);
        EXPECT_EQ(s.state.ToNumber(1), expected);
    }
    // A second closure of the same function has its own keep variable, which starts at 0 again, so
    // its first call gives 1 and not 4.
    ASSERT_EQ(Run(makeCounter), 0);
    ASSERT_EQ(Run(s.state.ValueAt(1)), 0);
    EXPECT_EQ(s.state.ToNumber(1), 1.0f);

    // local x = 5; local f = function() return x end; x = 6; return f
    ProtoBuilder reader(s.state, "test.fus", 2);
    reader.proto().upvalueCount = 1;
    reader.Op(ABC(OP_GETUPVAL, 0, 0, 0)).Op(ABC(OP_RETURN, 0, 2, 0));
    ProtoBuilder outer(s.state);
    outer.proto().protos.push_back(&reader.proto());
    uint32_t five = outer.K(5.0f), six = outer.K(6.0f);
    // The move after OP_CLOSURE is likewise no copy: it ties upvalue 0 of the new closure to R0.
    // The closure later reads 6, not 5, because the cell follows the register until OP_CLOSE
    // detaches it from the frame.
    outer.Op(ABx(OP_LOADK, 0, five))
        .Op(ABx(OP_CLOSURE, 1, 0))
        .Op(ABC(OP_MOVE, 0, 0, 0))
        .Op(ABx(OP_LOADK, 0, six))
        .Op(ABC(OP_CLOSE, 0, 0, 0))
        .Op(ABC(OP_RETURN, 1, 2, 0));
    ASSERT_EQ(Run(outer.NewClosure()), 0);
    ASSERT_EQ(Run(s.state.ValueAt(1)), 0);
    EXPECT_EQ(s.state.ToNumber(1), 6.0f);
    EXPECT_EQ(s.state.openUpValues, nullptr);
}

TEST_F(VmTest, AFunctionCannotStoreItself) {
    // g has to exist beforehand, or the store could fail as one to an undeclared global instead.
    SetGlobal(s.state, "g", LuaValue::Number(0));
    ProtoBuilder f(s.state, "test.fus", 1);
    f.proto().upvalueCount = 1;
    f.Op(ABC(OP_GETUPVAL, 0, 0, 0)).Op(ABx(OP_SETGLOBAL, 0, f.K("g"))).Op(ABC(OP_RETURN, 0, 1, 0));
    ProtoBuilder outer(s.state);
    outer.proto().protos.push_back(&f.proto());
    // The captured register is R0, the one that receives the closure, so upvalue 0 of the function
    // is the function itself, as in a recursive local function.
    outer.Op(ABx(OP_CLOSURE, 0, 0)).Op(ABC(OP_MOVE, 0, 0, 0)).Op(ABC(OP_RETURN, 0, 2, 0));
    ASSERT_EQ(Run(outer.NewClosure()), 0);
    EXPECT_EQ(ErrorOf(s.state.ValueAt(1)), "function can not assign self to something else");
}

TEST_F(VmTest, ScriptCallsTailCallsAndCFunctionsReturnTheirResults) {
    // callee(a, b) returns a - b; caller tail-calls it with (10, 4); main calls caller and a C function.
    ProtoBuilder callee(s.state, "test.fus", 1);
    callee.Parameters(2, false).MaxStack(3).Op(ABC(OP_SUB, 2, 0, 1)).Op(ABC(OP_RETURN, 2, 2, 0));
    SetGlobal(s.state, "callee", callee.NewClosure());
    ProtoBuilder caller(s.state, "test.fus", 2);
    // OP_TAILCALL with 3 passes two arguments, 10 and 4, and the return after it, with 0, hands on
    // whatever the callee gave: 10 - 4 = 6.
    caller.MaxStack(4)
        .Op(ABx(OP_GETGLOBAL, 0, caller.K("callee")))
        .Op(ABx(OP_LOADK, 1, caller.K(10.0f)))
        .Op(ABx(OP_LOADK, 2, caller.K(4.0f)))
        .Op(ABC(OP_TAILCALL, 0, 3, 0))
        .Op(ABC(OP_RETURN, 0, 0, 0));
    SetGlobal(s.state, "caller", caller.NewClosure());
    SetGlobal(s.state, "twice", LuaValue::CFunction(s.global().InternCFunction([](LuaState* state) {
                  state->PushNumber(state->ToNumber(1) * 2);
                  state->PushNumber(state->ToNumber(1) * 3);
                  return 2;
              })));
    ProtoBuilder main(s.state);
    // The 6 stays in R0, and its copy in R2 is the argument of the C function, whose 12 and 18
    // land from R1 on. The 0 in the second call and in the return stands for "up to the top", so
    // 6, 12 and 18 come back.
    main.MaxStack(6)
        .Op(ABx(OP_GETGLOBAL, 0, main.K("caller")))
        .Op(ABC(OP_CALL, 0, 1, 2))
        .Op(ABx(OP_GETGLOBAL, 1, main.K("twice")))
        .Op(ABC(OP_MOVE, 2, 0, 0))
        .Op(ABC(OP_CALL, 1, 2, 0)) // all results
        .Op(ABC(OP_RETURN, 0, 0, 0));
    ASSERT_EQ(Run(main.NewClosure()), 0);
    ASSERT_EQ(s.state.FrameCount(), 3);
    EXPECT_EQ(s.state.ToNumber(1), 6.0f);
    EXPECT_EQ(s.state.ToNumber(2), 12.0f);
    EXPECT_EQ(s.state.ToNumber(3), 18.0f);
    EXPECT_EQ(s.state.callDepth, 0);
}

// A registered class whose handlers report what they were given.
struct WidgetHandlers {
    // Being static, these outlast the state of a test. A string value is read through the state
    // that made it, so they mean something only after a Set in the same test.
    static inline LuaValue lastKey, lastValue;
    static int Get(LuaState* state) {
        state->PushNumber(static_cast<float>(state->ToHandle(1)));
        return 1;
    }
    static int Set(LuaState* state) {
        lastKey = state->ValueAt(2);
        lastValue = state->ValueAt(3);
        return 0;
    }
    static int Call(LuaState* state) {
        state->PushNumber(static_cast<float>(state->FrameCount()));
        return 1;
    }
    static int Equal(LuaState* state) {
        // The test holds only for the object first and the number second, so it also shows whether
        // the operands reached the handler in the right order.
        state->PushBoolean(state->IsHandle(1) && state->IsNumber(2) &&
                           static_cast<float>(state->ToHandle(1)) == state->ToNumber(2));
        return 1;
    }
    static int Less(LuaState* state) {
        state->PushBoolean(state->IsHandle(1));
        return 1;
    }
    static int TwoResults(LuaState* state) {
        state->PushNil();
        state->PushNil();
        return 2;
    }
};

TEST_F(VmTest, RegisteredClassesAnswerThroughTheirHandlers) {
    LuaUserType& widget = s.global().UserTypes().Register("Widget");
    widget.get = WidgetHandlers::Get;
    widget.set = WidgetHandlers::Set;
    widget.call = WidgetHandlers::Call;
    widget.equal = WidgetHandlers::Equal;
    widget.less = WidgetHandlers::Less;
    // A class value carries a tag counted up from LuaTagFirstClass and a payload, here 42, which
    // the handlers read through ToHandle.
    LuaValue w{LuaTagFirstClass + widget.index, 42};

    ProtoBuilder p(s.state);
    uint32_t x = p.K("x"), seven = p.K(7.0f);
    // R1 gets 42 from the get handler, and the call leaves 2 in R2, since the called object is not
    // counted as an argument. OP_SELF goes through the same get handler and puts 42 in R3; it also
    // writes the object to R4, which the return of three values from R1 leaves out.
    p.Parameters(1, false)
        .MaxStack(6)
        .Op(ABC(OP_GETTABLE, 1, 0, RK(x)))
        .Op(ABC(OP_SETTABLE, 0, RK(x), RK(seven)))
        .Op(ABC(OP_MOVE, 2, 0, 0))
        .Op(ABC(OP_MOVE, 3, 1, 0))
        .Op(ABC(OP_MOVE, 4, 1, 0))
        .Op(ABC(OP_CALL, 2, 3, 2)) // w(value, value) gives the argument count
        .Op(ABC(OP_SELF, 3, 0, RK(x)))
        .Op(ABC(OP_RETURN, 1, 4, 0));
    ASSERT_EQ(Run(p.NewClosure(), {w}), 0);
    EXPECT_EQ(s.state.ToNumber(1), 42.0f);
    EXPECT_EQ(s.state.ToNumber(2), 2.0f);
    EXPECT_EQ(s.state.ToNumber(3), 42.0f);
    EXPECT_EQ(StringOf(s.state, WidgetHandlers::lastKey), "x");
    EXPECT_EQ(WidgetHandlers::lastValue.AsNumber(), 7.0f);
    EXPECT_EQ(s.state.callDepth, 0);

    // Comparisons: the left operand's handler first, then the right one's with operands swapped.
    auto compare = [&](LuaOpCode op, LuaValue a, LuaValue b) {
        ProtoBuilder c(s.state);
        c.Parameters(2, false)
            .MaxStack(4)
            .Op(ABC(op, 1, 0, 1))
            .Op(AsBx(OP_JMP, 0, 1))
            .Op(ABC(OP_LOADBOOL, 2, 0, 1))
            .Op(ABC(OP_LOADBOOL, 2, 1, 0))
            .Op(ABC(OP_RETURN, 2, 2, 0));
        EXPECT_EQ(Run(c.NewClosure(), {a, b}), 0);
        return s.state.ToBoolean(1);
    };
    EXPECT_TRUE(compare(OP_EQ, w, LuaValue::Number(42)));
    // The number has no handler, so Equal is called with the widget first; without the swap its
    // IsHandle(1) test would fail.
    EXPECT_TRUE(compare(OP_EQ, LuaValue::Number(42), w));
    EXPECT_FALSE(compare(OP_EQ, w, LuaValue::Number(41)));
    EXPECT_TRUE(compare(OP_LT, w, LuaValue::Number(0)));
    EXPECT_TRUE(compare(OP_LT, LuaValue::Number(0), w));

    LuaUserType& gadget = s.global().UserTypes().Register("Gadget");
    gadget.get = WidgetHandlers::TwoResults;
    LuaValue g{LuaTagFirstClass + gadget.index, 1};
    ProtoBuilder r(s.state);
    r.Parameters(1, false).Op(ABC(OP_GETTABLE, 0, 0, RK(r.K("x")))).Op(ABC(OP_RETURN, 0, 2, 0));
    EXPECT_EQ(ErrorOf(r.NewClosure(), {g}), "Can not !Internal Error! type Gadget");
    ProtoBuilder w2(s.state);
    w2.Parameters(1, false).Op(ABC(OP_SETTABLE, 0, RK(w2.K("x")), RK(w2.K("y")))).Op(ABC(OP_RETURN, 0, 1, 0));
    EXPECT_EQ(ErrorOf(w2.NewClosure(), {g}), "Can not index type Gadget");
    EXPECT_EQ(ErrorOf(r.NewClosure(), {LuaValue::Handle(3)}), "Can not index type Handle");
    EXPECT_EQ(s.state.callDepth, 0);
}

// A clock that moves one millisecond per reading.
uint32_t fakeNow = 0;
uint32_t TickingClock() {
    return ++fakeNow;
}

TEST_F(VmTest, AnEndlessLoopStopsAtTheTimeLimit) {
    // The clock is a global function pointer and not part of the state, so it is put back at the
    // end for the tests that follow.
    LuaClockFunction saved = LuaMillisecondClock;
    LuaMillisecondClock = TickingClock;
    s.state.executionTimeLimit = 50;
    ProtoBuilder p(s.state);
    // A jump of -1 counts from the following instruction and so lands on itself. The 7 is the line
    // given to the instruction, which the error repeats.
    p.Op(AsBx(OP_JMP, 0, -1), 7);
    // Counting from 0, the first reading is 1. A reading of 51 is then 50 later, still within the
    // limit, and 52 is the first to exceed it.
    fakeNow = 0;
    EXPECT_EQ(Run(p.NewClosure()), 1);
    EXPECT_EQ(CapturedErrors::Last(), "Run time limit reached on line 7 in test.fus\r\n");
    // About one clock reading per 16 instructions: 51 readings end it.
    EXPECT_EQ(fakeNow, 52u);
    LuaMillisecondClock = saved;
}

TEST_F(VmTest, TheTailCallCountStopsAtItsLargestValue) {
    // Stands for two billion tail calls made before: the calling frame's count is one short.
    SetGlobal(s.state, "NearLimit", LuaValue::CFunction(s.global().InternCFunction([](LuaState* state) {
                  (state->ci - 1)->tailCalls = std::numeric_limits<int32_t>::max() - 1;
                  return 0;
              })));
    // These are declared first because the script assigns them as globals, and an assignment to an
    // undeclared one is refused.
    for (const char* name : {"f", "g", "result"})
        SetGlobal(s.state, name, LuaValue::Number(0));
    // NearLimit leaves the count of g one below the largest int32_t. The tail call f(3) brings it
    // to that value, and f(2), f(1) and f(0) follow on the same record, where a further increment
    // would overflow. The count must stay where it is and the result still be 7.
    ASSERT_EQ(s.state.DoString("function f(k) if k == 0 then return 7 end return f(k - 1) end\n"
                               "function g() NearLimit() return f(3) end\n"
                               "result = g()",
                               "tail"),
              0)
        << CapturedErrors::Last();
    EXPECT_EQ(s.state.Globals().Get(Str("result")).AsNumber(), 7.0f);
}

TEST_F(VmTest, CallingANonFunctionFails) {
    ProtoBuilder p(s.state);
    p.Op(ABx(OP_LOADK, 0, p.K(1.0f))).Op(ABC(OP_CALL, 0, 1, 1)).Op(ABC(OP_RETURN, 0, 1, 0));
    EXPECT_EQ(ErrorOf(p.NewClosure()), "Can not call type Number");
}

} // namespace
