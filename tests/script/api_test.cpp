// The binding API's argument checks, optional arguments, table builders and value transfers.
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using test::CapturedErrors;
using test::OpenedState;

// Drives the script state's C++ interface directly and compares the results, the stack contents
// and the error texts. Argument checks run inside a real C function call made by Check, which
// turns a failure into its message; the other tests push values and call functions on the state
// themselves. Every test gets a fresh opened state from the fixture, while captured errors and the
// main state pointer are shared, so they are cleared or reset around their use.
class ApiTest : public ::testing::Test {
protected:
    OpenedState s;

    // Runs `body` as a C function called with `args`; returns the error text up to its traceback,
    // or "" when the body returned.
    std::string Check(std::vector<LuaValue> args, std::function<void(LuaState&)> body) {
        // The pushed function must be a lambda without captures, so it finds the body through this
        // static pointer. The pointer is replaced on every call, so a Check started inside a body
        // would redirect it.
        static std::function<void(LuaState&)>* current;
        current = &body;
        // Removes whatever an earlier call left behind, so the function and its arguments are
        // alone on the stack.
        s.state.SetTopIndex(0);
        s.state.PushCFunction([](LuaState* state) {
            (*current)(*state);
            return 0;
        });
        // The function is already below, so the arguments go on top in order and args[0] becomes
        // argument 1.
        for (LuaValue v : args)
            s.state.Push(v);
        // Makes sure the text read after a failure belongs to this call.
        CapturedErrors::texts().clear();
        if (s.state.CallFunction(static_cast<int>(args.size())) == 0) return "";
        std::string text = CapturedErrors::Last();
        // If the traceback marker is absent, find returns npos and substr keeps the whole text.
        return text.substr(0, text.find(" in C Function"));
    }
    LuaValue Str(const char* text) { return LuaValue::String(s.global().NewStringFromText(text)); }
};

// In ArgTypeError the first number is a zero-based argument index and the second is the number
// printed: (1, 1) looks at the second argument, "x", yet reports parameter 1. FieldTypeError looks
// at argument 3, not the top, which is why a single number yields Nil. The expected texts,
// spelling included, are compared exactly.
TEST_F(ApiTest, ArgumentChecksReportTheFixedMessages) {
    const LuaValue n = LuaValue::Number(1);
    struct Case {
        std::vector<LuaValue> args;
        std::function<void(LuaState&)> check;
        const char* expected;
    } cases[] = {
        {{n, n, n},
         [](LuaState& L) { L.CheckArgCount(2, 1); },
         "Incorrect number of paramters wanted 1 got 2"},
        {{n, n}, [](LuaState& L) { L.CheckArgCount(2, 1); }, ""},
        {{n},
         [](LuaState& L) { L.CheckArgCount2(2, 2, 3, 3); },
         "Incorrect number of paramters wanted 2 or 3 got 1"},
        {{n, n, n}, [](LuaState& L) { L.CheckArgCount2(2, 2, 3, 3); }, ""},
        {{n},
         [](LuaState& L) { L.CheckMinArgCount(3, 2); },
         "Incorrect number of paramters wanted atleast 2 got 0"},
        {{n, n, n, n}, [](LuaState& L) { L.CheckMinArgCount(3, 2); }, ""},
        {{n, Str("x")},
         [](LuaState& L) { L.ArgTypeError(1, 1, "Number"); },
         "Paramter 1 incorrect type wanted Number got String"},
        {{n},
         [](LuaState& L) { L.ArgTypeError(4, 4, "Number"); },
         "Paramter 4 incorrect type wanted Number got Nil"},
        {{n},
         [](LuaState& L) { L.ArgTypeError2(0, 2, "String", "Nil"); },
         "Paramter 2 incorrect type wanted String or Nil got Number"},
        {{n},
         [](LuaState& L) { L.SelfTypeError("Unit"); },
         "Self Parameter incorrect type wanted Unit got Number did you forget to use ':' instead of '.'"},
        {{},
         [](LuaState& L) { L.SelfTypeError("Unit"); },
         "Self Parameter incorrect type wanted Unit got Nil did you forget to use ':' instead of '.'"},
        {{n, n, Str("x")},
         [](LuaState& L) { L.FieldTypeError("Name", "Number"); },
         "Paramter incorrect for \"Name\"type wanted Number got String"},
        {{n},
         [](LuaState& L) { L.FieldTypeError("Name", "Number"); },
         "Paramter incorrect for \"Name\"type wanted Number got Nil"},
        {{}, [](LuaState& L) { L.NoMemberError("Unit", "Speed"); }, "Unit has no member named \"Speed\""},
        {{n}, [](LuaState& L) { L.OperationError(L.ValueAt(1), "index"); }, "Can not index type Number"},
    };
    // A case whose check passes expects the empty string that Check returns for success.
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.args, c.check), c.expected);
}

TEST_F(ApiTest, OptionalArgumentsAcceptNilOrAbsence) {
    // A starting value that no call produces, so the later results show that the string was really
    // assigned.
    std::string text = "unchanged";
    EXPECT_EQ(Check({Str("abc")}, [&](LuaState& L) { L.GetOptionalString(0, 1, text); }), "");
    EXPECT_EQ(text, "abc");
    // An absent argument does not keep the previous "abc"; it clears the string.
    EXPECT_EQ(Check({}, [&](LuaState& L) { L.GetOptionalString(0, 1, text); }), "");
    EXPECT_EQ(text, "");
    // A number is refused here and not converted to text.
    EXPECT_EQ(Check({LuaValue::Number(2)}, [&](LuaState& L) { L.GetOptionalString(0, 1, text); }),
              "Paramter 1 incorrect type wanted String or Nil got Number");

    CLuaObjectRef holder;
    // The string is taken from the second argument, although the error further down calls it
    // parameter 1.
    EXPECT_EQ(Check({LuaValue::Nil(), Str("held")}, [&](LuaState& L) { L.GetOptionalStringRef(holder); }),
              "");
    EXPECT_FALSE(holder.IsEmpty());
    // The result says whether the given text differs from the held one: false for the same text,
    // true for another. A null text matches only an empty holder.
    EXPECT_FALSE(ReadStringProperty(holder, "held"));
    EXPECT_TRUE(ReadStringProperty(holder, "other"));
    EXPECT_TRUE(ReadStringProperty(holder, nullptr));
    EXPECT_EQ(Check({LuaValue::Nil()}, [&](LuaState& L) { L.GetOptionalStringRef(holder); }), "");
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_FALSE(ReadStringProperty(holder, nullptr));
    EXPECT_TRUE(ReadStringProperty(holder, "x"));
    EXPECT_EQ(Check({LuaValue::Nil(), LuaValue::Boolean(true)},
                    [&](LuaState& L) { L.GetOptionalStringRef(holder); }),
              "Paramter 1 incorrect type wanted String or Nil got Boolean");

    CLuaObjectRef function;
    LuaValue cfunction = LuaValue::CFunction(s.global().InternCFunction([](LuaState*) { return 0; }));
    EXPECT_EQ(Check({cfunction}, [&](LuaState& L) { function = L.GetFunctionRef(0, 1); }), "");
    EXPECT_EQ(function.Value().tag, LuaTagCFunction);
    // The error leaves the body before the assignment, so the reference still holds the C function
    // until the next call empties it.
    EXPECT_EQ(Check({Str("f")}, [&](LuaState& L) { function = L.GetFunctionRef(0, 1); }),
              "Paramter 1 incorrect type wanted Function got String");
    EXPECT_EQ(Check({}, [&](LuaState& L) { function = L.GetOptionalFunctionRef(0, 1); }), "");
    EXPECT_TRUE(function.IsEmpty());
    EXPECT_EQ(Check({LuaValue::Number(1)}, [&](LuaState& L) { function = L.GetOptionalFunctionRef(0, 1); }),
              "Paramter 1 incorrect type wanted Function or Nil got Number");
}

// Slot 2 holds a string and slot 3 is missing, and both read as 0. The -1 starting values make
// those zeros visible as written results.
TEST_F(ApiTest, FourNumbersComeFromTheTableInArgumentThree) {
    LuaTable& colour = s.global().NewTable();
    colour.SetInt(1, LuaValue::Number(0.5f));
    colour.SetInt(2, Str("x"));
    colour.SetInt(4, LuaValue::Number(2));
    float a = -1, b = -1, c = -1, d = -1;
    Check({LuaValue::Nil(), LuaValue::Nil(), LuaValue::Table(colour.index)},
          [&](LuaState& L) { L.GetFourNumbers(a, b, c, d); });
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({0.5f, 0, 0, 2}));
    // A number in place of the table gives four zeros, overwriting the 0.5 and 2 from the first
    // call.
    Check({LuaValue::Nil(), LuaValue::Nil(), LuaValue::Number(3)},
          [&](LuaState& L) { L.GetFourNumbers(a, b, c, d); });
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({0, 0, 0, 0}));
}

TEST_F(ApiTest, TableBuildersFillTheTableOnTop) {
    LuaTableBuilder builder;
    // Leaves the new table on the stack and ties the builder to this state.
    s.state.PushNewTable(builder);
    EXPECT_EQ(builder.state, &s.state);
    LuaSetFieldInt(builder, "count", 3);
    LuaSetFieldString(builder, "name", "unit");
    LuaSetFieldBoolean(builder, "alive", true);
    // The three setters must leave only the table behind; the read from index 1 below relies on
    // it.
    ASSERT_EQ(s.state.FrameCount(), 1);
    LuaTable& t = *s.state.ToTable(1);
    auto field = [&](const char* name) { return t.Get(Str(name)); };
    EXPECT_EQ(field("count").AsNumber(), 3.0f);
    EXPECT_EQ(test::StringOf(s.state, field("name")), "unit");
    EXPECT_TRUE(field("alive").IsTrue());
}

// GetValueAt compares the value at an index with the top of the main state and pops nothing. With
// 7 and "top" pushed, index -1 matches itself and index 1 does not.
TEST_F(ApiTest, ValuesMoveFromTheMainStateAndCompareThere) {
    LuaEngineMainState = &s.state;
    auto thread = LuaState::NewThread(s.state);
    s.state.PushNumber(7);
    s.state.PushString("top");
    EXPECT_TRUE(s.state.GetValueAt(-1));
    EXPECT_FALSE(s.state.GetValueAt(1));
    // Moves the top of the main state onto the thread, so the main state drops from two values to
    // one.
    thread->PopValue();
    EXPECT_EQ(s.state.FrameCount(), 1);
    EXPECT_EQ(std::string(thread->ToString(1)), "top");
    s.state.PushNumber(7);
    EXPECT_TRUE(thread->GetValueAt(1)); // compares on the main state: 7 == 7
    // The pointer is global and the state belongs to this fixture, so it must not remain set after
    // the test. The checks above are all EXPECTs, which let a failing test still reach this line.
    LuaEngineMainState = nullptr;
}

TEST_F(ApiTest, FreeStacksLeavesAnEmptyStateAndKeepsCapturedValues) {
    auto thread = LuaState::NewThread(s.state);
    thread->PushNumber(5);
    // The captured variable starts out pointing into the thread's stack, at the 5 just pushed.
    LuaUpValue* cell = &s.global().NewUpValue(thread->top - 1);
    // Entered by hand because no closure is created here; FreeStacks finds open captures through
    // this list.
    thread->openUpValues = cell;
    thread->FreeStacks();
    EXPECT_EQ(thread->stack, nullptr);
    EXPECT_EQ(thread->callInfos, nullptr);
    EXPECT_EQ(thread->stackSize, 0u);
    // The value has moved into the cell itself, so it outlives the freed stack.
    EXPECT_EQ(cell->v, &cell->value);
    EXPECT_EQ(cell->value.AsNumber(), 5.0f);
}

TEST_F(ApiTest, CallFunctionKeepsTheResultsItIsAskedFor) {
    s.state.PushCFunction([](LuaState* state) {
        state->PushNumber(1);
        state->PushNumber(2);
        return 2;
    });
    // The function returns two values but three are asked for, so the third is filled with nil.
    ASSERT_EQ(s.state.CallFunction(0, 3), 0);
    ASSERT_EQ(s.state.FrameCount(), 3);
    EXPECT_EQ(s.state.ToNumber(2), 2.0f);
    EXPECT_TRUE(s.state.IsNil(3));
}

TEST_F(ApiTest, StringsAndNumbersConvertInPlaceAndPushByObject) {
    LuaValue number = LuaValue::Number(1.0f / 3.0f);
    // The conversion changes the value itself: it becomes a string whose payload then identifies
    // the string object. A table yields empty text instead.
    EXPECT_STREQ(s.global().NumberToString(number), "0.33333");
    EXPECT_TRUE(number.IsString());
    LuaValue table = LuaValue::Table(s.global().NewTable().index);
    EXPECT_STREQ(s.global().NumberToString(table), "");
    s.state.PushString(*s.global().String(number.payload));
    // Equal payloads show that the same string object was pushed, not a new copy.
    EXPECT_EQ(s.state.ValueAt(-1).payload, number.payload);
}

TEST_F(ApiTest, StringsLongerThanTheStateAllowsFail) {
    s.global().maxStringLength = 8;
    auto replace = [&](const char* text, const char* from, const char* to) {
        s.state.SetTopIndex(0);
        s.state.GetGlobal("string");
        // The function is held as a plain value while the stack is cleared; the global string
        // table still refers to it.
        LuaValue replaceFunction = s.state.ToTable(1)->Get(Str("replace"));
        s.state.SetTopIndex(0);
        s.state.Push(replaceFunction);
        s.state.PushString(text);
        s.state.PushString(from);
        s.state.PushString(to);
        CapturedErrors::texts().clear();
        return s.state.CallFunction(3, 1);
    };
    // With a limit of 8, "axycd" has 5 characters and passes. The next call would make 3 + 9 = 12
    // characters and fails with 1.
    EXPECT_EQ(replace("abcd", "b", "xy"), 0);
    EXPECT_EQ(replace("abcd", "b", "xyzxyzxyz"), 1);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and ignores text after it.
    EXPECT_EQ(CapturedErrors::Last().rfind("string size overflow", 0), 0u);
}

} // namespace
