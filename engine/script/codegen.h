// The code generator: expression descriptors with pending jump lists, register allocation on the
// function's stack, constants, and the instructions of one function being compiled.
//
// Design note: how an expression becomes code.
// - The parser describes each expression by a LuaExpDesc whose kind says where its value is (a
//   constant, a local register, an upvalue, a keep cell, a global, a table element, a jump, an
//   instruction whose target register is still open, a fixed register, a call).
// - Code is emitted only when the parser decides where the value must go (Exp2NextReg,
//   Exp2AnyReg, Exp2RK, StoreVar), so most values land directly in their final register.
// - Conditions are jumps: a test instruction followed by JMP; the jumps still waiting for their
//   target are chained through their own sBx fields (true list t, false list f), and `jpc` holds the
//   jumps that target the next instruction emitted.
// - Registers are a stack: freeReg is the first free one; locals occupy the lowest registers.
#pragma once

#include "script/function.h"
#include "script/value.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class LuaLexer;

enum LuaExpKind {
    LuaExpVoid,
    LuaExpNil,
    LuaExpTrue,
    LuaExpFalse,
    LuaExpConstant,       // info = constant index
    LuaExpLocal,          // info = register
    LuaExpUpValue,        // info = upvalue index
    LuaExpKeep,           // info = keep-variable index
    LuaExpGlobal,         // info = constant index of the name
    LuaExpIndexed,        // info = table register, aux = key as RK operand
    LuaExpJump,           // info = position of the jump
    LuaExpRelocatable,    // info = instruction position; its A is set when the register is chosen
    LuaExpNonRelocatable, // info = register
    LuaExpCall,           // info = instruction position
};

constexpr int LuaNoJump = -1;
constexpr int LuaNoRegister = 255;
constexpr int LuaMultipleReturns = -1;
// Registers are 0 .. 249; operand values from 250 on name constants.
constexpr int LuaMaxRegisters = 250;
constexpr int LuaMaxRK = 511;
constexpr int LuaFieldsPerFlush = 32;

struct LuaExpDesc {
    LuaExpKind kind = LuaExpVoid;
    int info = 0;
    int aux = 0;
    int t = LuaNoJump; // jumps taken when the expression is true
    int f = LuaNoJump; // jumps taken when it is false

    static LuaExpDesc Make(LuaExpKind kind, int info) {
        LuaExpDesc e;
        e.kind = kind;
        e.info = info;
        return e;
    }
    bool HasJumps() const { return t != f; }
};

enum LuaBinaryOperator {
    OprAdd,
    OprSub,
    OprMul,
    OprDiv,
    OprPow,
    OprConcat,
    OprNe,
    OprEq,
    OprLt,
    OprLe,
    OprGt,
    OprGe,
    OprAnd,
    OprOr,
    OprNone
};
enum LuaUnaryOperator { OprMinus, OprNot, OprNoUnary };

struct LuaBlockScope {
    LuaBlockScope* previous = nullptr;
    int breakList = LuaNoJump;
    int activeLocals = 0; // active locals outside the block
    bool upvalue = false; // some local of the block is captured by a closure
    bool breakable = false;
};

struct LuaUpValueDesc {
    LuaExpKind kind; // LuaExpLocal, LuaExpKeep or LuaExpUpValue in the enclosing function
    int index;
};

// Constants of one function by their normalised key (tag and payload packed): open addressing in
// one array, so a lookup is a multiply and a probe and a new constant allocates nothing until the
// array doubles. The parser hands the array of a closed function to the next one: Reset empties it
// by starting a new generation, without touching its slots. Lookup only, never iterated.
class LuaConstantIndex {
public:
    // The index stored for `key`, or -1.
    int Find(uint64_t key) const {
        if (slots_.empty()) return -1;
        for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.generation != generation_) return -1;
            if (slot.key == key) return slot.value;
        }
    }
    // `key` must not be stored yet.
    void Add(uint64_t key, int value);
    // Forgets every key.
    void Reset();

private:
    struct Slot {
        uint64_t key;
        int value;
        uint32_t generation; // the slot is in use when this is the index's generation
    };
    size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_); }
    std::vector<Slot> slots_;
    uint32_t count_ = 0;
    uint32_t shift_ = 64;
    uint32_t generation_ = 1; // slots are made with generation 0
};

class LuaFuncState {
public:
    static constexpr int maxLocals = 200;
    static constexpr int maxUpValues = 32;
    static constexpr int maxKeeps = 256; // the keep pseudo-instructions name a keep in their A operand
    static constexpr uint32_t maxArrayCount = 2147483645;

    LuaFuncState(LuaLexer& lexer, LuaFuncState* enclosing);
    LuaFuncState(const LuaFuncState&) = delete;
    LuaFuncState& operator=(const LuaFuncState&) = delete;

    // Instructions.
    int Code(LuaInstruction instruction, int line);
    int CodeABC(LuaOpCode op, int a, int b, int c);
    int CodeABx(LuaOpCode op, int a, unsigned bx);
    int CodeAsBx(LuaOpCode op, int a, int sbx) {
        return CodeABx(op, a, static_cast<unsigned>(sbx + LuaMaxSBx));
    }
    void FixLine(int line);
    void SetOperandsBC(int position, int b, int c);
    void SetOpCode(int position, LuaOpCode op);
    LuaInstruction& InstructionAt(int position) { return proto.code[static_cast<size_t>(position)]; }
    int Pc() const { return static_cast<int>(proto.code.size()); }
    // Drops the instructions from `position` on.
    void TruncateCode(int position);

    // Jumps.
    int Jump();
    int ConditionalJump(LuaOpCode op, int a, int b, int c);
    int GetLabel();
    void PatchList(int list, int target);
    void PatchToHere(int list);
    void Concat(int& list, int other);
    void DischargePendingJumps();

    // Registers and constants.
    void CheckStack(int n);
    void ReserveRegisters(int n);
    void FreeRegister(int reg);
    void FreeExp(const LuaExpDesc& e);
    int AddConstant(LuaValue value);
    int StringConstant(uint32_t string) { return AddConstant(LuaValue::String(string)); }
    int NumberConstant(float number) { return AddConstant(LuaValue::Number(number)); }
    void Nil(int from, int n);

    // Expressions.
    void SetCallReturns(LuaExpDesc& e, int results);
    void DischargeVars(LuaExpDesc& e);
    void Exp2NextReg(LuaExpDesc& e);
    int Exp2AnyReg(LuaExpDesc& e);
    void Exp2Val(LuaExpDesc& e);
    int Exp2RK(LuaExpDesc& e);
    void Exp2Reg(LuaExpDesc& e, int reg);
    void StoreVar(const LuaExpDesc& var, LuaExpDesc& e);
    void Self(LuaExpDesc& e, LuaExpDesc& key);
    void Indexed(LuaExpDesc& t, LuaExpDesc& key);
    void GoIfTrue(LuaExpDesc& e);
    void GoIfFalse(LuaExpDesc& e);
    void Prefix(LuaUnaryOperator op, LuaExpDesc& e);
    void Infix(LuaBinaryOperator op, LuaExpDesc& v);
    void Posfix(LuaBinaryOperator op, LuaExpDesc& e1, LuaExpDesc& e2);

    // Source files: the index of a file name in this function's list, added when new. Each
    // instruction takes the file of the last token read, as it takes that token's line.
    uint32_t FileIndex(uint32_t name);
    void SetCurrentFile(uint32_t name);

    LuaProto& proto;
    LuaFuncState* enclosing;
    LuaLexer& lexer;
    LuaBlockScope* block = nullptr;
    int lastTarget = 0;
    int jpc = LuaNoJump; // jumps to the next instruction
    int freeReg = 0;
    int activeLocals = 0;
    int localRecords[maxLocals] = {};    // record index of each active local
    uint32_t localNames[maxLocals] = {}; // and its name, read by every name lookup
    std::vector<LuaValue> keepInitial;
    int upvalueCount = 0;
    LuaUpValueDesc upvalues[maxUpValues] = {};
    uint32_t currentFile = 0;   // index of the file the lexer reads now
    uint32_t lastFileName = 0;  // file name of the last instruction's token ...
    uint32_t lastFileIndex = 0; // ... and its index
    LuaConstantIndex constantIndex;
    // Steps taken along jump lists (each read of a jump's link), for the tests that check the
    // lists cost time in proportion to their length.
    uint64_t jumpLinksFollowed = 0;

private:
    int GetJump(int position);
    LuaInstruction& JumpControl(int position);
    void FixJump(int position, int destination);
    bool NeedValue(int list, int condition);
    void PatchListAux(int list, int trueTarget, int trueReg, int falseTarget, int falseReg,
                      int defaultTarget);
    int CodeLabel(int a, int b, int jump);
    void Discharge2Reg(LuaExpDesc& e, int reg);
    void Discharge2AnyReg(LuaExpDesc& e);
    int JumpOnCondition(LuaExpDesc& e, int condition);
    void InvertJump(LuaExpDesc& e);
    void CodeNot(LuaExpDesc& e);
    void CodeBinaryOperator(LuaExpDesc& result, LuaBinaryOperator op, int o1, int o2);

    std::unordered_map<uint32_t, uint32_t> fileIndex_; // lookup only
};

// Before a prototype array takes one more element: at its limit the internal error with `what`.
void LuaCheckArrayLimit(size_t count, uint32_t limit, const char* what);

// Floating-point byte of an array size: (exponent << 3) | mantissa, rounded up.
int LuaIntToFloatingByte(unsigned x);
