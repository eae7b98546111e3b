// Instruction layout and operation codes of the virtual machine, shared by the compiler, the
// machine and the traceback's symbolic pass.
#pragma once

#include <cstdint>

using LuaInstruction = uint32_t;

enum LuaOpCode : uint32_t {
    OP_MOVE,
    OP_LOADK,
    OP_LOADBOOL,
    OP_LOADNIL,
    OP_GETUPVAL,
    OP_GETKEEP,
    OP_GETGLOBAL,
    OP_GETTABLE,
    OP_SETGLOBAL,
    OP_SETUPVAL,
    OP_SETKEEP,
    OP_SETTABLE,
    OP_NEWTABLE,
    OP_SELF,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_POW,
    OP_UNM,
    OP_NOT,
    OP_CONCAT,
    OP_JMP,
    OP_EQ,
    OP_LT,
    OP_LE,
    OP_TEST,
    OP_CALL,
    OP_TAILCALL,
    OP_RETURN,
    OP_FORLOOP,
    OP_TFORLOOP,
    OP_TFORPREP,
    OP_SETLIST,
    OP_SETLISTO,
    OP_CLOSE,
    OP_CLOSURE,
    LuaOpCodeCount
};

// Opcode bits 0-5, C bits 6-14, B bits 15-23, A bits 24-31; Bx is bits 6-23, sBx = Bx - 131071.
constexpr uint32_t LuaMaxBx = (1u << 18) - 1;
constexpr int32_t LuaMaxSBx = static_cast<int32_t>(LuaMaxBx >> 1);
// RK(x) names constant x - 250 from this operand value on.
constexpr uint32_t LuaFirstConstantOperand = 250;

constexpr LuaOpCode LuaGetOp(LuaInstruction i) {
    return static_cast<LuaOpCode>(i & 0x3f);
}
constexpr uint32_t LuaGetA(LuaInstruction i) {
    return i >> 24;
}
constexpr uint32_t LuaGetB(LuaInstruction i) {
    return (i >> 15) & 0x1ff;
}
constexpr uint32_t LuaGetC(LuaInstruction i) {
    return (i >> 6) & 0x1ff;
}
constexpr uint32_t LuaGetBx(LuaInstruction i) {
    return (i >> 6) & LuaMaxBx;
}
constexpr int32_t LuaGetSBx(LuaInstruction i) {
    return static_cast<int32_t>(LuaGetBx(i)) - LuaMaxSBx;
}

constexpr LuaInstruction LuaCreateABC(LuaOpCode op, uint32_t a, uint32_t b, uint32_t c) {
    return op | (c << 6) | (b << 15) | (a << 24);
}
constexpr LuaInstruction LuaCreateABx(LuaOpCode op, uint32_t a, uint32_t bx) {
    return op | (bx << 6) | (a << 24);
}
constexpr LuaInstruction LuaCreateAsBx(LuaOpCode op, uint32_t a, int32_t sbx) {
    return LuaCreateABx(op, a, static_cast<uint32_t>(sbx + LuaMaxSBx));
}

// Operand-mode byte: bits 0-1 format (0 ABC, 1 ABx, 2 AsBx); 2 B is a register; 3 B is a register
// or constant; 4 C is a register or constant; 5 sets R(A); 6 Bx is a constant; 7 test instruction.
enum LuaOpMode : uint8_t {
    LuaModeABx = 1,
    LuaModeAsBx = 2,
    LuaModeBRegister = 4,
    LuaModeBRK = 8,
    LuaModeCRK = 16,
    LuaModeSetsA = 32,
    LuaModeBxConstant = 64,
    LuaModeTest = 128,
};

inline constexpr uint8_t LuaOpModes[LuaOpCodeCount] = {
    0x24, 0x61, 0x20, 0x24, 0x20, 0x20, 0x61, 0x34, 0x41, 0x00, 0x00, 0x18, 0x20,
    0x34, 0x38, 0x38, 0x38, 0x38, 0x38, 0x24, 0x24, 0x34, 0x02, 0x98, 0x98, 0x98,
    0xA4, 0x00, 0x00, 0x00, 0x02, 0x80, 0x02, 0x01, 0x01, 0x00, 0x21,
};
