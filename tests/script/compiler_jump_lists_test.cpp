// Jump lists in long constructs: an elseif chain, `or`/`and` chains and many breaks cost steps in
// proportion to their length, jump where they must and run as written.
#include "compiler_test_support.h"
#include "script/parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Code = std::vector<std::string>;

struct Compiled {
    LuaProto* proto = nullptr;
    uint64_t linksFollowed = 0;
};

Compiled CompileCounting(LuaGlobalState& global, const std::string& text) {
    test::CapturedErrors errors;
    LuaLexer lexer(global, text.data(), text.size(), "test");
    LuaParser parser(lexer);
    Compiled out;
    try {
        out.proto = &parser.MainChunk();
    } catch (const LuaException&) {
        ADD_FAILURE() << test::CapturedErrors::Last();
    }
    out.linksFollowed = parser.JumpLinksFollowed();
    return out;
}

std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

std::string ElseIfChain(int branches, const std::string& last) {
    return "local a, x\nif a then x = 1\n" + Repeat("elseif a then x = 1\n", branches - 1) + last + "end\n";
}

TEST(CompilerJumpLists, LongConstructsFollowLinksInProportionToTheirLength) {
    struct Case {
        const char* name;
        std::function<std::string(int)> source; // of n branches, terms or breaks
    };
    const Case cases[] = {
        {"elseif chain", [](int n) { return ElseIfChain(n, ""); }},
        {"elseif chain with else", [](int n) { return ElseIfChain(n, "else x = 2\n"); }},
        {"or chain", [](int n) { return "local a, x\nx = a" + Repeat(" or a", n - 1) + "\n"; }},
        {"and chain", [](int n) { return "local a, x\nx = a" + Repeat(" and a", n - 1) + "\n"; }},
        {"comparisons joined by or",
         [](int n) { return "local a, x\nx = a == 1" + Repeat(" or a == 1", n - 1) + "\n"; }},
        {"breaks",
         [](int n) { return "local a\nwhile a do\n" + Repeat("if a then break end\n", n) + "end\n"; }},
    };
    // Walking the growing list at each addition took about n * n / 2 steps (8 million for 4000).
    constexpr int small = 1000;
    constexpr int large = 4000;
    for (const Case& c : cases) {
        test::OpenedState opened;
        uint64_t fewer = CompileCounting(opened.global(), c.source(small)).linksFollowed;
        uint64_t more = CompileCounting(opened.global(), c.source(large)).linksFollowed;
        EXPECT_LE(more, 8u * large) << c.name;
        EXPECT_LE(more, 5u * fewer) << c.name; // four times the length, not sixteen times the steps
    }
}

// The code of an n-branch chain of `elseif a then x = 1`, worked out by hand: each test jumps over
// its branch to the next test, each branch's end jumps to the end of the statement.
Code ExpectedElseIfChain(int branches, bool withElse) {
    Code code{"LOADNIL 0 1 0"};
    const int branchSize = 4; // TEST, JMP, LOADK, JMP
    const int end = 1 + branchSize * branches - (withElse ? 0 : 1) + (withElse ? 1 : 0);
    for (int i = 0; i < branches; ++i) {
        bool last = i == branches - 1;
        code.push_back("TEST 0 0 0");
        code.push_back(last && !withElse ? "JMP 0 1" : "JMP 0 2");
        code.push_back("LOADK 1 0");
        if (!last || withElse) {
            int position = static_cast<int>(code.size());
            code.push_back("JMP 0 " + std::to_string(end - (position + 1)));
        }
    }
    if (withElse) code.push_back("LOADK 1 1");
    code.push_back("RETURN 0 1 0");
    EXPECT_EQ(static_cast<int>(code.size()) - 1, end);
    return code;
}

TEST(CompilerJumpLists, ElseIfChainsJumpToTheNextTestAndToTheEnd) {
    for (int branches : {1, 2, 3, 40, 30000}) {
        for (bool withElse : {false, true}) {
            test::OpenedState opened;
            Compiled compiled =
                CompileCounting(opened.global(), ElseIfChain(branches, withElse ? "else x = 2\n" : ""));
            ASSERT_NE(compiled.proto, nullptr);
            EXPECT_EQ(test::Disassemble(*compiled.proto), ExpectedElseIfChain(branches, withElse))
                << branches << " branches" << (withElse ? " and else" : "");
        }
    }
}

TEST(CompilerJumpLists, OrChainsHandTheirValueOverAtEachTest) {
    // x = a or a or a: each TEST but the last moves a into x and jumps to the end.
    test::OpenedState opened;
    Compiled compiled = CompileCounting(opened.global(), "local a, x\nx = a or a or a or a\n");
    ASSERT_NE(compiled.proto, nullptr);
    EXPECT_EQ(test::Disassemble(*compiled.proto),
              (Code{"LOADNIL 0 1 0", "TEST 1 0 1", "JMP 0 5", "TEST 1 0 1", "JMP 0 3", "TEST 1 0 1",
                    "JMP 0 1", "MOVE 1 0 0", "RETURN 0 1 0"}));
}

TEST(CompilerJumpLists, LongChainsRunTheBranchTheirValueSelects) {
    // Comparisons with constants beyond the operand range, so each test loads its constant.
    constexpr int branches = 2000;
    std::string text = "return function(x)\nlocal r = 0\nif x == 1 then r = 1\n";
    for (int i = 2; i <= branches; ++i)
        text += "elseif x == " + std::to_string(i) + " then r = " + std::to_string(i) + "\n";
    text += "else r = -1\nend\nreturn r\nend\n";
    test::OpenedState opened;
    LuaState& state = opened.state;
    ASSERT_EQ(state.LoadBuffer(text.data(), text.size(), "chain"), 0) << test::CapturedErrors::Last();
    ASSERT_EQ(state.CallFunction(0, 1), 0) << test::CapturedErrors::Last(); // the function at 1
    for (float x : {1.0f, 2.0f, 257.0f, 1999.0f, 2000.0f, 2001.0f, 0.5f}) {
        state.SetTopIndex(1);
        state.PushValue(1);
        state.Push(LuaValue::Number(x));
        ASSERT_EQ(state.CallFunction(1, 1), 0) << test::CapturedErrors::Last();
        float expected = x >= 1 && x <= branches && x == static_cast<float>(static_cast<int>(x)) ? x : -1.0f;
        EXPECT_EQ(state.ValueAt(-1).AsNumber(), expected) << x;
    }
}

} // namespace
