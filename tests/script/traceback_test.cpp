// Traceback texts: where an error happened and how each caller is named.
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::ABC;
using test::ABx;
using test::ProtoBuilder;

// Checks error texts by running small functions assembled instruction by instruction and comparing
// what the error handler captured with the expected traceback. SetUp makes one failing C function
// reachable as a global and as a table field, and the tests load it in different ways to see which
// name the traceback gives it. Run pushes a closure, calls it and hands back the last captured
// text. The line numbers passed to Op and to ProtoBuilder exist only to reappear in that text, so
// they differ wherever a mix-up should show. Texts are matched exactly, down to tabs and line
// ends, so a change in message wording must be repeated here.
int RaiseBad(LuaState* L) {
    L->RaiseError("bad");
}
// Hands the failing function to the caller as a call result, so that no load instruction in the
// caller names it.
int ReturnBad(LuaState* L) {
    L->PushCFunction(RaiseBad);
    return 1;
}

class LuaTracebackTest : public ::testing::Test {
protected:
    LuaState& L() { return s.state; }
    // The same C function is stored as the global boom and as lib.boom, and the global key holds
    // the string "boom". A difference in the reported name can therefore come only from how the
    // caller loaded the function.
    void SetUp() override {
        L().RegisterGlobalFunction("boom", RaiseBad);
        L().RegisterGlobalFunction("getter", ReturnBad);
        LuaTable& lib = s.global().NewTable();
        lib.Set(LuaValue::String(s.global().NewStringFromText("boom")),
                LuaValue::CFunction(s.global().InternCFunction(RaiseBad)));
        test::SetGlobal(L(), "lib", LuaValue::Table(lib.index));
        test::SetGlobal(L(), "key", LuaValue::String(s.global().NewStringFromText("boom")));
    }
    // The call must return 1, its result when an error was raised. A given name goes to
    // CallFunctionNamed and shows up in the traceback as the name of the outermost function.
    std::string Run(LuaValue function, const char* name = nullptr) {
        L().Push(function);
        EXPECT_EQ(name ? L().CallFunctionNamed(name, 0, 0) : L().CallFunction(0), 1);
        return test::CapturedErrors::Last();
    }
    test::OpenedState s;
};

TEST_F(LuaTracebackTest, CFunctionsAreNamedByHowTheCallerLoadedThem) {
    struct Case {
        const char* how;
        void (*build)(ProtoBuilder&);
        const char* named;
    } cases[] = {
        {"global",
         [](ProtoBuilder& b) { b.Op(ABx(OP_GETGLOBAL, 0, b.K("boom")), 3).Op(ABC(OP_CALL, 0, 1, 1), 3); },
         "global function boom"},
        {"local",
         [](ProtoBuilder& b) {
             // The instructions equal those of the global case. Only the local entry is added, and
             // its name wins over the global's.
             b.Op(ABx(OP_GETGLOBAL, 0, b.K("boom")), 3).Op(ABC(OP_CALL, 0, 1, 1), 3).Local("myBoom", 1, 3);
         },
         "local function myBoom"},
        {"field",
         [](ProtoBuilder& b) {
             // The key is a constant operand, so its text can be read from the instruction itself.
             b.Op(ABx(OP_GETGLOBAL, 0, b.K("lib")), 3)
                 .Op(ABC(OP_GETTABLE, 0, 0, ProtoBuilder::RK(b.K("boom"))), 3)
                 .Op(ABC(OP_CALL, 0, 1, 1), 3);
         },
         "field function boom"},
        {"field with a computed key",
         [](ProtoBuilder& b) {
             // The key sits in register 1 and is known only at run time, so the name becomes "?"
             // although the lookup does find boom.
             b.Op(ABx(OP_GETGLOBAL, 0, b.K("lib")), 3)
                 .Op(ABx(OP_GETGLOBAL, 1, b.K("key")), 3)
                 .Op(ABC(OP_GETTABLE, 0, 0, 1), 3)
                 .Op(ABC(OP_CALL, 0, 1, 1), 3);
         },
         "field function ?"},
        {"method",
         [](ProtoBuilder& b) {
             // OP_SELF puts the function in r0 and the table in r1, which is why the call has B =
             // 2, meaning one argument.
             b.Op(ABx(OP_GETGLOBAL, 1, b.K("lib")), 3)
                 .Op(ABC(OP_SELF, 0, 1, ProtoBuilder::RK(b.K("boom"))), 3)
                 .Op(ABC(OP_CALL, 0, 2, 1), 3);
         },
         "method function boom"},
        {"copied register",
         [](ProtoBuilder& b) {
             // The call goes through r2, so the name is found only by following the move back to
             // the load of r1.
             b.Op(ABx(OP_GETGLOBAL, 1, b.K("boom")), 3)
                 .Op(ABC(OP_MOVE, 2, 1, 0), 3)
                 .Op(ABC(OP_CALL, 2, 1, 1), 3);
         },
         "global function boom"},
        {"result of a call",
         [](ProtoBuilder& b) {
             b.Op(ABx(OP_GETGLOBAL, 0, b.K("getter")), 2)
                 .Op(ABC(OP_CALL, 0, 1, 2), 2)
                 .Op(ABC(OP_CALL, 0, 1, 1), 3);
         },
         "unknown function Unknown"},
        {"a jump over the load",
         [](ProtoBuilder& b) {
             // The jump skips the load of lib, so r0 still holds boom at the call. Taking the
             // nearest earlier load of r0 would wrongly name lib.
             b.Op(ABx(OP_GETGLOBAL, 0, b.K("boom")), 3)
                 .Op(LuaCreateAsBx(OP_JMP, 0, 1), 3)
                 .Op(ABx(OP_GETGLOBAL, 0, b.K("lib")), 3)
                 .Op(ABC(OP_CALL, 0, 1, 1), 3);
         },
         "global function boom"},
    };
    for (const Case& c : cases) {
        ProtoBuilder builder(L());
        // Three registers suffice, since the highest one used by the rows is r2, in the copied
        // register case.
        builder.MaxStack(3);
        c.build(builder);
        builder.Op(ABC(OP_RETURN, 0, 1, 0), 4);
        std::string expected = std::string("bad in C Function\r\n\tin ") + c.named +
                               " a c function \r\n\tcalled on line 3 by main body of script \"test.fus\"\r\n";
        EXPECT_EQ(Run(builder.NewClosure()), expected) << c.how;
    }
}

TEST_F(LuaTracebackTest, ScriptFramesAreDescribedFromTheOneBelowTheError) {
    // f (defined on line 10 of lib.fus) fails on line 12; the main chunk calls f on line 3.
    ProtoBuilder f(L(), "lib.fus", 10);
    f.Op(ABx(OP_SETGLOBAL, 0, f.K("undeclared")), 12).Op(ABC(OP_RETURN, 0, 1, 0), 13);
    test::SetGlobal(L(), "f", f.NewClosure());
    ProtoBuilder main(L());
    main.Op(ABx(OP_GETGLOBAL, 0, main.K("f")), 3).Op(ABC(OP_CALL, 0, 1, 1), 3).Op(ABC(OP_RETURN, 0, 1, 0), 4);
    EXPECT_EQ(Run(main.NewClosure()), "Attempt to set non-existant global variable on line 12 in lib.fus\r\n"
                                      "\t in main body of script \"test.fus\"\r\n");
    // One level deeper: g calls f; the main chunk calls g under a call name.
    ProtoBuilder g(L(), "test.fus", 20);
    g.Op(ABx(OP_GETGLOBAL, 0, g.K("f")), 21).Op(ABC(OP_CALL, 0, 1, 1), 22).Op(ABC(OP_RETURN, 0, 1, 0), 23);
    LuaValue gFunction = g.NewClosure();
    test::SetGlobal(L(), "g", gFunction);
    ProtoBuilder outer(L(), "outer.fus", 30);
    outer.Op(ABx(OP_GETGLOBAL, 0, outer.K("g")), 31)
        .Op(ABC(OP_CALL, 0, 1, 1), 32)
        .Op(ABC(OP_RETURN, 0, 1, 0), 33);
    EXPECT_EQ(
        Run(outer.NewClosure(), "OnTick"),
        "Attempt to set non-existant global variable on line 12 in lib.fus\r\n"
        "\t in global function g defined on line 20 in script \"test.fus\"\r\n"
        "\tcalled on line 32 by handleized function OnTick defined on line 30 in script \"outer.fus\"\r\n");
}

// Moves, loads and the number paths of arithmetic, comparisons and loops do not publish their
// position; an error on a later line must still name that line, not the last one that did.
TEST_F(LuaTracebackTest, ErrorsAfterInstructionsThatKeepNoPositionNameTheirOwnLine) {
    using test::AsBx;
    struct Case {
        LuaInstruction failing;
        const char* text;
    } cases[] = {
        {ABC(OP_ADD, 5, 0, 4), "Can not do arithimetic on type Boolean"},
        {ABC(OP_DIV, 5, 4, 0), "Can not do arithimetic on type Boolean"},
        {ABC(OP_UNM, 5, 4, 0), "Can not do arithimetic on type Boolean"},
        {ABC(OP_LT, 1, 0, 4), "Attempt to compare Number with Boolean"},
        {ABC(OP_LE, 1, 0, 4), "Attempt to compare Number with Boolean"},
        {AsBx(OP_FORLOOP, 0, 0), "`for' step must be not be zero"},
        {AsBx(OP_FORLOOP, 2, 0), "`for' limit must be a number"},
    };
    // With r0 = 1, r1 = 1, r2 = 0 and r3 = r4 = true, the arithmetic and comparison rows meet a
    // Boolean in r4. The loop at r0 has limit 1 and step r2 = 0, so its step is refused; the loop
    // at r2 has limit r3 = true, so its limit is.
    for (const Case& c : cases) {
        ProtoBuilder p(L());
        // Line 2: r0 = 1, r1 = 1, r2 = 0, r3 = true, r4 = true, none of which keeps its position.
        const uint32_t one = p.K(1.0f), zero = p.K(0.0f);
        p.MaxStack(8)
            .Op(ABx(OP_GETGLOBAL, 6, p.K("key")), 1)
            .Op(ABx(OP_LOADK, 0, one), 2)
            .Op(ABC(OP_MOVE, 1, 0, 0), 2)
            .Op(ABx(OP_LOADK, 2, zero), 2)
            .Op(ABC(OP_LOADBOOL, 3, 1, 0), 2)
            .Op(ABC(OP_MOVE, 4, 3, 0), 2)
            .Op(ABC(OP_ADD, 5, 0, 1), 2)
            .Op(c.failing, 3)
            .Op(AsBx(OP_JMP, 0, 0), 4)
            .Op(ABC(OP_RETURN, 0, 1, 0), 5);
        std::string text = Run(p.NewClosure());
        // Only the first line of the text is compared; the frames after it are not the subject
        // here.
        EXPECT_EQ(text.substr(0, text.find("\r\n")), std::string(c.text) + " on line 3 in test.fus")
            << c.text;
    }
}

TEST_F(LuaTracebackTest, LinesNameTheirFileByIndex) {
    ProtoBuilder main(L(), "main.fus");
    main.File("included.fus");
    // The last argument of Op is the file index: 0 is main.fus, given to the builder, and 1 is
    // included.fus, added by File.
    main.Op(ABx(OP_SETGLOBAL, 0, main.K("undeclared")), 7, 1).Op(ABC(OP_RETURN, 0, 1, 0), 8, 1);
    EXPECT_EQ(Run(main.NewClosure()),
              "Attempt to set non-existant global variable on line 7 in included.fus\r\n");
    // Without line entries an instruction is line 0 of file 0.
    ProtoBuilder bare(L(), "bare.fus");
    bare.Op(ABx(OP_SETGLOBAL, 0, bare.K("undeclared")));
    // The entries are dropped before the closure is made, so the error has no line information to
    // draw on.
    bare.proto().lineInfo.clear();
    EXPECT_EQ(Run(bare.NewClosure()),
              "Attempt to set non-existant global variable on line 0 in bare.fus\r\n");
}

TEST_F(LuaTracebackTest, TailCallsLoseTheCallersName) {
    // wrap calls h, h tail-calls f, f calls boom: f took h's record, so nothing names it.
    ProtoBuilder f(L(), "lib.fus", 10);
    f.Op(ABx(OP_GETGLOBAL, 0, f.K("boom")), 12).Op(ABC(OP_CALL, 0, 1, 1), 12).Op(ABC(OP_RETURN, 0, 1, 0), 13);
    test::SetGlobal(L(), "f", f.NewClosure());
    ProtoBuilder h(L(), "lib.fus", 40);
    h.Op(ABx(OP_GETGLOBAL, 0, h.K("f")), 41)
        .Op(ABC(OP_TAILCALL, 0, 1, 0), 41)
        .Op(ABC(OP_RETURN, 0, 0, 0), 41);
    test::SetGlobal(L(), "h", h.NewClosure());
    ProtoBuilder wrapper(L(), "wrap.fus", 50);
    wrapper.Op(ABx(OP_GETGLOBAL, 1, wrapper.K("h")), 51)
        .Op(ABC(OP_CALL, 1, 1, 1), 52)
        .Op(ABC(OP_RETURN, 0, 1, 0), 53);
    // Only boom keeps a name, from its load in f. The wrapper is unknown too, because Run calls it
    // without a name.
    EXPECT_EQ(
        Run(wrapper.NewClosure()),
        "bad in C Function\r\n\tin global function boom a c function \r\n"
        "\tcalled on line 12 by unknown function Unknown defined on line 10 in script \"lib.fus\"\r\n"
        "\tcalled on line 52 by unknown function Unknown defined on line 50 in script \"wrap.fus\"\r\n");
    // The error must leave no call record behind, including the one that the tail call took over.
    EXPECT_EQ(L().callDepth, 0);
}

TEST_F(LuaTracebackTest, AnErrorOutsideAnyCallIsInC) {
    // With no protected call around it, the error reaches the test as a LuaException instead of a
    // status of 1.
    EXPECT_THROW(L().RaiseError("alone"), LuaException);
    EXPECT_EQ(test::CapturedErrors::Last(), "alone in C Function\r\n");
    EXPECT_EQ(L().Traceback(), "in C Function");
}

TEST_F(LuaTracebackTest, TypeArithmeticAndCompareMessages) {
    // The type must be registered first, as the for-in row expects its name for a value tagged
    // LuaTagFirstClass.
    s.global().UserTypes().Register("Player");
    struct Case {
        void (*raise)(LuaState&);
        const char* text;
    } cases[] = {
        {[](LuaState& L) { L.TypeError(LuaValue::Number(1), "index"); }, "Can not index type Number"},
        {[](LuaState& L) { L.TypeError(LuaValue::Nil(), "call"); }, "Can not call type Nil"},
        {[](LuaState& L) { L.TypeError(LuaValue::Table(1), "index read-only"); },
         "Can not index read-only type Table"},
        {[](LuaState& L) {
             L.TypeError({LuaTagFirstClass, 0}, "for-in loop");
         },
         "Can not for-in loop type Player"},
        {[](LuaState& L) { L.ArithError(LuaValue::Number(1), LuaValue::Boolean(true)); },
         "Can not do arithimetic on type Boolean"},
        {[](LuaState& L) { L.ArithError(LuaValue::String(1), LuaValue::Number(1)); },
         "Can not do arithimetic on type String"},
        {[](LuaState& L) { L.CompareError(LuaValue::Table(1), LuaValue::Table(2)); },
         "Attempt to compare two Table values"},
        {[](LuaState& L) { L.CompareError(LuaValue::Number(1), LuaValue::String(1)); },
         "Attempt to compare Number with String"},
    };
    // Arithmetic errors name the operand that is not a number, whichever side it is on. Comparison
    // errors name both types in operand order, or say "two" when they are equal.
    for (const Case& c : cases) {
        EXPECT_THROW(c.raise(L()), LuaException);
        EXPECT_EQ(test::CapturedErrors::Last(), std::string(c.text) + " in C Function\r\n");
    }
    // This one is raised without a state, and its text carries no position.
    EXPECT_THROW(LuaInternalError("constant table overflow"), LuaException);
    EXPECT_EQ(test::CapturedErrors::Last(), "Lua Internal Error constant table overflow\r\n");
}

} // namespace
