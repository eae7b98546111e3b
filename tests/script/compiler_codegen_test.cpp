// Tests of the generated code: the instruction sequences of representative constructs, the
// prototype fields, line entries and source files.
#include "compiler_test_support.h"
#include "script/codegen.h"

#include <gtest/gtest.h>

namespace {

using Code = std::vector<std::string>;

// The compiled prototypes belong to the opened state of the fixture, so the references that
// Compile returns must not be used after the test.
class CompilerCodegen : public ::testing::Test {
protected:
    test::OpenedState opened;
    // A text that does not compile is reported with its error and gives an empty prototype. The
    // caller can then go on and fail its comparisons without reading through a null pointer.
    LuaProto& Compile(const std::string& text) {
        std::string error;
        LuaProto* proto = test::TryCompile(opened.global(), text, &error);
        if (!proto) ADD_FAILURE() << error;
        return proto ? *proto : opened.global().NewProto();
    }
    // A constant is shown as text so that kinds can be compared alike. Numbers go through
    // std::to_string, so 0 reads "0.000000" and expected values must be made the same way. An
    // index past the end throws.
    std::string Constant(const LuaProto& proto, size_t k) {
        LuaValue v = proto.constants.at(k);
        if (v.IsString()) return opened.global().String(v.payload)->Text();
        if (v.IsNumber()) return std::to_string(v.AsNumber());
        return "?";
    }
};

TEST_F(CompilerCodegen, RepresentativeConstructs) {
    // Each row is a complete program. Its last instruction is the RETURN 0 1 0 that ends every
    // function, even behind a return statement in the text.
    struct Case {
        const char* text;
        Code code; // of the main function
    };
    // An operand of 250 or more names a constant, counted from 250. In the while row 251 is
    // constant 1, the 10, and 252 is constant 2, the 1. Jumps count from the next instruction: JMP
    // 0 -3 at index 4 leads to index 2, the ADD. In CALL the second and third numbers are one more
    // than the arguments and results, so CALL 0 1 3 passes none and wants two, and 0 leaves the
    // count open. LOADNIL fills a range of registers, both ends included.
    const Case cases[] = {
        {"local a, b = 1, 2; a = a + b", {"LOADK 0 0", "LOADK 1 1", "ADD 0 0 1", "RETURN 0 1 0"}},
        // The condition moves behind the body: one test per iteration.
        {"local i = 0 while i < 10 do i = i + 1 end",
         {"LOADK 0 0", "JMP 0 1", "ADD 0 0 252", "LT 1 0 251", "JMP 0 -3", "RETURN 0 1 0"}},
        {"for i = 1, 10 do end",
         {"LOADK 0 0", "LOADK 1 1", "LOADK 2 0", "SUB 0 0 2", "JMP 0 0", "FORLOOP 0 -1", "RETURN 0 1 0"}},
        {"for v, k in t do end",
         {"GETGLOBAL 0 0", "LOADNIL 1 3 0", "TFORPREP 0 0", "TFORLOOP 0 0 1", "JMP 0 -2", "RETURN 0 1 0"}},
        {"repeat local x = f() until x",
         // The block's locals end before 'until': x there is the global.
         {"GETGLOBAL 0 0", "CALL 0 1 2", "GETGLOBAL 0 1", "TEST 0 0 0", "JMP 0 -5", "RETURN 0 1 0"}},
        {"if a then x = 1 elseif b then x = 2 else x = 3 end",
         {"GETGLOBAL 0 0", "TEST 0 0 0", "JMP 0 3", "LOADK 0 2", "SETGLOBAL 0 1", "JMP 0 8", "GETGLOBAL 0 3",
          "TEST 0 0 0", "JMP 0 3", "LOADK 0 4", "SETGLOBAL 0 1", "JMP 0 2", "LOADK 0 5", "SETGLOBAL 0 1",
          "RETURN 0 1 0"}},
        {"local a, b, c; c = a and b or c",
         {"LOADNIL 0 2 0", "TEST 0 0 0", "JMP 0 2", "TEST 2 1 1", "JMP 0 0", "RETURN 0 1 0"}},
        {"x = a != b",
         {"GETGLOBAL 0 1", "GETGLOBAL 1 2", "EQ 0 0 1", "JMP 0 1", "LOADBOOL 0 0 1", "LOADBOOL 0 1 0",
          "SETGLOBAL 0 0", "RETURN 0 1 0"}},
        {"x = a ~= b",
         {"GETGLOBAL 0 1", "GETGLOBAL 1 2", "EQ 0 0 1", "JMP 0 1", "LOADBOOL 0 0 1", "LOADBOOL 0 1 0",
          "SETGLOBAL 0 0", "RETURN 0 1 0"}},
        {"x = a >= 1",
         {"GETGLOBAL 0 1", "LE 1 252 0", "JMP 0 1", "LOADBOOL 0 0 1", "LOADBOOL 0 1 0", "SETGLOBAL 0 0",
          "RETURN 0 1 0"}},
        // Unary minus on a number folds into the constant.
        {"local m = -5; local n = not nil; local u = -m",
         {"LOADK 0 1", "LOADBOOL 1 1 0", "UNM 2 0 0", "RETURN 0 1 0"}},
        // Boolean operands are constants: no LOADBOOL before a store or a comparison.
        {"local t, x = {}, 1; t[x] = false; t.y = x == true",
         {"NEWTABLE 0 0 0", "LOADK 1 0", "SETTABLE 0 1 251", "EQ 1 1 253", "JMP 0 1", "LOADBOOL 2 0 1",
          "LOADBOOL 2 1 0", "SETTABLE 0 252 2", "RETURN 0 1 0"}},
        {"local s = 'a' .. 'b' .. 'c'",
         {"LOADK 0 0", "LOADK 1 1", "LOADK 2 2", "CONCAT 0 0 2", "RETURN 0 1 0"}},
        {"t = {1, 2, x = 3; [4] = 5}",
         {"NEWTABLE 0 2 1", "LOADK 1 1", "LOADK 2 2", "SETTABLE 0 253 254", "SETTABLE 0 255 256",
          "SETLIST 0 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}},
        {"t = {;1;;2}",
         {"NEWTABLE 0 2 0", "LOADK 1 1", "LOADK 2 2", "SETLIST 0 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}},
        {"t = {f()}",
         {"NEWTABLE 0 1 0", "GETGLOBAL 1 1", "CALL 1 1 0", "SETLISTO 0 0", "SETGLOBAL 0 0", "RETURN 0 1 0"}},
        {"obj:m(1, 2)",
         {"GETGLOBAL 0 0", "SELF 0 0 251", "LOADK 2 2", "LOADK 3 3", "CALL 0 4 1", "RETURN 0 1 0"}},
        {"f 'x' g {}",
         {"GETGLOBAL 0 0", "LOADK 1 1", "CALL 0 2 1", "GETGLOBAL 0 2", "NEWTABLE 1 0 0", "CALL 0 2 1",
          "RETURN 0 1 0"}},
        {"return f(x)", {"GETGLOBAL 0 0", "GETGLOBAL 1 1", "TAILCALL 0 2 0", "RETURN 0 0 0", "RETURN 0 1 0"}},
        {"local a, b = f()", {"GETGLOBAL 0 0", "CALL 0 1 3", "RETURN 0 1 0"}},
        {"a, b = b, a", {"GETGLOBAL 0 1", "GETGLOBAL 1 0", "SETGLOBAL 1 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}},
        // An earlier target indexed by a local assigned later reads a copy of that local.
        {"local t, i; t[i], i = 20, i + 1",
         {"LOADNIL 0 1 0", "MOVE 2 1 0", "LOADK 3 0", "ADD 1 1 251", "SETTABLE 0 2 3", "RETURN 0 1 0"}},
        // var is local.
        {"var x, y = 1", {"LOADK 0 0", "LOADNIL 1 1 0", "RETURN 0 1 0"}},
        {"do local a; function g() return a end end",
         {"LOADNIL 0 0 0", "CLOSURE 1 0", "MOVE 0 0 0", "SETGLOBAL 1 0", "CLOSE 0 0 0", "RETURN 0 1 0"}},
        {"while true do local a; f(function() return a end); break end",
         {"JMP 0 8", "LOADNIL 0 0 0", "GETGLOBAL 1 0", "CLOSURE 2 0", "MOVE 0 0 0", "CALL 1 2 1",
          "CLOSE 0 0 0", "JMP 0 2", "CLOSE 0 0 0", "JMP 0 -9", "RETURN 0 1 0"}},
    };
    // All rows share one opened state, and the program text is printed on failure to show which
    // row differs.
    for (const Case& c : cases)
        EXPECT_EQ(test::Disassemble(Compile(c.text)), c.code) << c.text;
}

TEST_F(CompilerCodegen, CompoundAssignmentWritesEachKindOfTarget) {
    // The targets are a local, a global, a named field and an indexed item. Apart from the local,
    // each is read into a free register, changed there and stored back. The table and key
    // registers of the read are used again for the store, so the target is worked out only once.
    LuaProto& proto = Compile("local a = 1; a += 2; x -= a; local t = {}; t.y *= 2; t[a] /= x");
    EXPECT_EQ(test::Disassemble(proto),
              (Code{"LOADK 0 0", "ADD 0 0 251", // a local is written directly
                    "GETGLOBAL 1 2", "SUB 1 1 0", "SETGLOBAL 1 2", "NEWTABLE 1 0 0", "GETTABLE 2 1 253",
                    "MUL 2 2 251", "SETTABLE 1 253 2", "GETTABLE 2 1 0", "GETGLOBAL 3 2", "DIV 2 2 3",
                    "SETTABLE 1 0 2", "RETURN 0 1 0"}));
}

TEST_F(CompilerCodegen, KeepVariablesLiveInCellsMadeByTheClosure) {
    LuaProto& main = Compile("function f() keep n = 0; n += 1; return n end");
    // The LOADK behind CLOSURE is not a load into register 0, which holds the new function until
    // SETGLOBAL stores it. It belongs to the closure and gives the first value of keep cell 0,
    // here constant 1.
    EXPECT_EQ(test::Disassemble(main), (Code{"CLOSURE 0 0", "LOADK 0 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}));
    EXPECT_EQ(Constant(main, 1), std::to_string(0.0f));
    const LuaProto& f = *main.protos.at(0);
    // Each use of n reads the cell again and each change writes it back, so the value lasts from
    // one call to the next. 250 is the function's own constant 0, the 1 that is added.
    EXPECT_EQ(test::Disassemble(f), (Code{"GETKEEP 0 0 0", "ADD 0 0 250", "SETKEEP 0 0 0", "GETKEEP 0 0 0",
                                          "RETURN 0 2 0", "RETURN 0 1 0"}));
    ASSERT_EQ(f.KeepCount(), 1u);
    EXPECT_STREQ(opened.global().String(f.keepNames[0])->Text(), "n");

    // Initial values of every constant kind; an inner function shares the keep cell as an upvalue.
    LuaProto& outer = Compile("local function f() keep n, s, b, z = 1, 's', true; "
                              "return function() n += 1; return n end end");
    // One entry follows CLOSURE for each keep variable, and its first number is the cell: 0 gets
    // 1, 1 gets 's', 2 gets true. z has no value in the list and gets nil in cell 3.
    EXPECT_EQ(test::Disassemble(outer), (Code{"CLOSURE 0 0", "LOADK 0 0", "LOADK 1 1", "LOADBOOL 2 1 0",
                                              "LOADNIL 3 3 0", "RETURN 0 1 0"}));
    const LuaProto& withKeeps = *outer.protos.at(0);
    EXPECT_EQ(withKeeps.KeepCount(), 4u);
    // GETKEEP behind CLOSURE likewise loads nothing: it tells the closure to take keep cell 0 as
    // its first upvalue. The function to return is still in register 0.
    EXPECT_EQ(test::Disassemble(withKeeps),
              (Code{"CLOSURE 0 0", "GETKEEP 0 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}));
    // For the inner function the shared cell is an ordinary upvalue, so it uses GETUPVAL and
    // SETUPVAL where the outer one would use the keep instructions.
    EXPECT_EQ(test::Disassemble(*withKeeps.protos.at(0)),
              (Code{"GETUPVAL 0 0 0", "ADD 0 0 250", "SETUPVAL 0 0 0", "GETUPVAL 0 0 0", "RETURN 0 2 0",
                    "RETURN 0 1 0"}));

    // A nil that follows a nil keep initialiser is loaded on its own.
    EXPECT_EQ(test::Disassemble(Compile("local function f() keep k end local a, b")),
              (Code{"CLOSURE 0 0", "LOADNIL 0 0 0", "LOADNIL 1 2 0", "RETURN 0 1 0"}));

    // A local of the same name hides the keep variable inside its scope only.
    LuaProto& shadow = Compile("function f() keep k = 1; do local k = 2; k += 1 end; k += 1 end");
    // Inside the block k is register 0 and is changed directly. After the block that register is
    // free again and serves to hold the keep value between GETKEEP and SETKEEP.
    EXPECT_EQ(
        test::Disassemble(*shadow.protos.at(0)),
        (Code{"LOADK 0 0", "ADD 0 0 251", "GETKEEP 0 0 0", "ADD 0 0 251", "SETKEEP 0 0 0", "RETURN 0 1 0"}));
}

TEST_F(CompilerCodegen, ClosuresCaptureLocalsKeepsAndUpvalues) {
    LuaProto& main = Compile("local a\nlocal function f() keep k; return function() return a, k end end");
    // Behind CLOSURE the captures come first and the keep values after them: MOVE names register 0
    // of the enclosing function, the local a, and LOADNIL sets keep cell 0 to nil.
    EXPECT_EQ(test::Disassemble(main),
              (Code{"LOADNIL 0 0 0", "CLOSURE 1 0", "MOVE 0 0 0", "LOADNIL 0 0 0", "RETURN 0 1 0"}));
    const LuaProto& f = *main.protos.at(0);
    // The inner closure captures a from the upvalues of f and k from its keep cells, in the order
    // in which it first uses them.
    EXPECT_EQ(test::Disassemble(f),
              (Code{"CLOSURE 0 0", "GETUPVAL 0 0 0", "GETKEEP 0 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}));
    // f does not use a itself, but it needs the upvalue to hand it on to the function inside it.
    EXPECT_EQ(f.upvalueCount, 1);
    EXPECT_EQ(f.protos.at(0)->upvalueCount, 2);
}

TEST_F(CompilerCodegen, PrototypeFields) {
    LuaProto& main = Compile("\n\nfunction a.b:c(x, ...)\n return arg\nend");
    EXPECT_EQ(main.lineDefined, -1);
    EXPECT_EQ(main.parameterCount, 0);
    EXPECT_FALSE(main.isVararg);
    ASSERT_EQ(main.sourceFiles.size(), 1u);
    EXPECT_STREQ(opened.global().String(main.sourceFiles[0])->Text(), "test");
    // The path a.b is read step by step, and only the last name, c, is a store into the table
    // found there.
    EXPECT_EQ(test::Disassemble(main),
              (Code{"GETGLOBAL 0 0", "GETTABLE 0 0 251", "CLOSURE 1 0", "SETTABLE 0 252 1", "RETURN 0 1 0"}));
    const LuaProto& method = *main.protos.at(0);
    EXPECT_EQ(method.lineDefined, 3);
    EXPECT_EQ(method.parameterCount, 2); // self and x
    EXPECT_TRUE(method.isVararg);
    // Registers 0 and 1 are self and x, so arg is register 2, and RETURN 2 2 gives back that one
    // value.
    EXPECT_EQ(test::Disassemble(method), (Code{"RETURN 2 2 0", "RETURN 0 1 0"}));
    ASSERT_EQ(method.localVariables.size(), 3u);
    EXPECT_STREQ(opened.global().String(method.localVariables[2].name)->Text(), "arg");
    // Three locals are alive at once, so a smaller stack could not hold them.
    EXPECT_GE(method.maxStackSize, 3);
}

TEST_F(CompilerCodegen, LineEntries) {
    // The low 24 bits of an entry are the line. The bits above them hold the source file and must
    // be masked off before comparing.
    auto lines = [](const LuaProto& proto) {
        std::vector<uint32_t> result;
        for (size_t pc = 0; pc < proto.lineInfo.size(); ++pc)
            result.push_back(proto.lineInfo[pc] & 0xffffff);
        return result;
    };
    // A call gets the line where its arguments began; a function statement's store the line of
    // 'function'; FORLOOP the line of 'for'.
    LuaProto& calls = Compile("f(\n1,\n2)\nfunction\ng()\nend\nfor i = 1, 2 do\nx = i\nend");
    EXPECT_EQ(test::Disassemble(calls),
              (Code{"GETGLOBAL 0 0", "LOADK 1 1", "LOADK 2 2", "CALL 0 3 1", "CLOSURE 0 0", "SETGLOBAL 0 3",
                    "LOADK 0 1", "LOADK 1 2", "LOADK 2 1", "SUB 0 0 2", "JMP 0 1", "SETGLOBAL 0 4",
                    "FORLOOP 0 -2", "RETURN 0 1 0"}));
    EXPECT_EQ(lines(calls), (std::vector<uint32_t>{1, 2, 3, 1, 6, 4, 7, 7, 7, 7, 7, 8, 7, 9}));
    EXPECT_EQ(calls.protos.at(0)->lineDefined, 4);
}

TEST_F(CompilerCodegen, ConstructorsFlushEvery32Items) {
    std::string text = "t = {";
    for (int i = 1; i <= 40; ++i)
        text += std::to_string(i) + ",";
    // The comma after the last number adds no item, so there are 40.
    text += "}";
    Code code = test::Disassemble(Compile(text));
    // The sum follows the code: NEWTABLE, 32 loads, the first SETLIST, 8 loads, the second
    // SETLIST, then the store and the final RETURN, 45 in all.
    ASSERT_EQ(code.size(), 1u + 32 + 1 + 8 + 1 + 2);
    EXPECT_EQ(code[0], "NEWTABLE 0 " + std::to_string(LuaIntToFloatingByte(40)) + " 0");
    // The number is the position of the last item counted from 0, so 31 stores items 1 to 32 and
    // 39 below stores items 33 to 40.
    EXPECT_EQ(code[33], "SETLIST 0 31");
    // After a flush the registers are used again from 1. The name t is constant 0, so item 33 is
    // constant 33.
    EXPECT_EQ(code[34], "LOADK 1 33");
    EXPECT_EQ(code[42], "SETLIST 0 39");
    // The low three bits hold the factor and the bits above them the power of two. A count that
    // does not fit is rounded up, so 41 is stored as 48 and the table is never made too small.
    EXPECT_EQ(LuaIntToFloatingByte(40), (3 << 3) | 5); // 5 * 2^3
    EXPECT_EQ(LuaIntToFloatingByte(41), (3 << 3) | 6); // rounded up to 6 * 2^3
}

// The machine sizes a constructor's table by its counts: C holds the named fields as B holds the
// items (a floating byte, the count itself below 8).
TEST_F(CompilerCodegen, ConstructorsCountTheirNamedFields) {
    // The counts lie on both sides of 8, where the stored form stops being the count itself: 7
    // stays 7, 8 becomes 4 * 2^1, and 9 is rounded up to 5 * 2^1.
    for (int fields : {1, 2, 3, 4, 7, 8, 9, 40}) {
        // The single item 1 keeps B at 1 in every row, so a field counted as an item would show.
        std::string text = "t = {1";
        for (int i = 0; i < fields; ++i)
            text += ", f" + std::to_string(i) + " = " + std::to_string(i);
        text += "}";
        Code code = test::Disassemble(Compile(text));
        EXPECT_EQ(code[0], "NEWTABLE 0 1 " + std::to_string(LuaIntToFloatingByte(static_cast<unsigned>(fields))))
            << fields << " fields";
    }
}

TEST_F(CompilerCodegen, ConstantsAreSharedAndBeyondTheOperandRangeGoThroughRegisters) {
    std::string text = "local a\n";
    for (int i = 0; i < 262; ++i)
        text += "a = a + " + std::to_string(i) + "\n";
    text += "a = a + 0";
    LuaProto& proto = Compile(text);
    // The numbers 0 to 261 are 262 different constants, and each line adds just one.
    EXPECT_EQ(proto.constants.size(), 262u); // the last line reuses constant 0
    Code code = test::Disassemble(proto);
    // The first instruction clears a, so the line that adds n is at index n + 1. Constant 0 is
    // written as 250, and the line at index 262 adds 261, which is 250 + 261 = 511.
    EXPECT_EQ(code[1], "ADD 0 0 250");
    EXPECT_EQ(code[262], "ADD 0 0 511"); // constant 261: the last one an operand can name
    // The last instruction is the closing RETURN, so the one before it belongs to the final line
    // of the text.
    EXPECT_EQ(code[code.size() - 2], "ADD 0 0 250");
}

TEST_F(CompilerCodegen, IncludedCodeIsAttributedToItsFile) {
    // The included file exists only in memory and has to be added before the text that names it is
    // compiled.
    test::MemoryFiles files(opened.global());
    files.Add("inc.fus", "y = 2\nfunction g()\nend");
    LuaProto& proto = Compile("x = 1\n#include <inc.fus>\nz = 3");
    // The main text is file 0, and the included file is added to the same prototype as file 1.
    ASSERT_EQ(proto.sourceFiles.size(), 2u);
    EXPECT_STREQ(opened.global().String(proto.sourceFiles[1])->Text(), "inc.fus");
    std::vector<uint32_t> files_;
    // The top 8 bits of an entry are an index into the sourceFiles of the same prototype.
    for (size_t pc = 0; pc < proto.lineInfo.size(); ++pc)
        files_.push_back(proto.lineInfo[pc] >> 24);
    // Each assignment and the function statement give two instructions. The two of x are from file
    // 0, the four of y and g from file 1, and those of z and the final RETURN from file 0 again.
    EXPECT_EQ(files_, (std::vector<uint32_t>{0, 0, 1, 1, 1, 1, 0, 0, 0}));
    const LuaProto& g = *proto.protos.at(0);
    // File numbers belong to one prototype: inc.fus is 1 in the main function but 0 in g, which
    // was written wholly in that file.
    EXPECT_STREQ(opened.global().String(g.sourceFiles[0])->Text(), "inc.fus");
}

} // namespace
