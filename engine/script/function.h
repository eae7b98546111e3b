// Compiled prototypes, closures and upvalue cells: what the compiler makes and the machine runs.
#pragma once

#include "script/line_info.h"
#include "script/opcodes.h"
#include "script/value.h"

#include <cstdint>
#include <vector>

struct LuaLocalVariable {
    uint32_t name;            // string index
    int32_t firstInstruction; // active from this instruction ...
    int32_t endInstruction;   // ... up to, not including, this one
};

// Prototypes keep this many hints for table lookups by string constants (LuaProto::constantHints).
constexpr uint32_t LuaConstantHintCount = 64;

struct LuaProto {
    uint32_t mark = 0;
    uint32_t index = 0; // own slot in the global state's prototype list
    std::vector<LuaValue> constants;
    std::vector<LuaInstruction> code;
    std::vector<LuaProto*> protos;
    // One entry per instruction: (file index << 24) | (line & 0xFFFFFF).
    LuaLineInfo lineInfo;
    std::vector<LuaLocalVariable> localVariables;
    std::vector<uint32_t> upvalueNames; // string indices
    uint8_t upvalueCount = 0;
    std::vector<uint32_t> keepNames;   // string indices; their number is the keep-variable count
    std::vector<uint32_t> sourceFiles; // string indices; entry 0 is the file the function starts in
    int32_t lineDefined = 0;           // -1 for a main chunk
    uint8_t parameterCount = 0;
    bool isVararg = false;
    uint8_t maxStackSize = 2;
    // Where a table lookup by string constant c last found its key (a node position of a table's
    // hash part), at c % LuaConstantHintCount. Field and global names are constants, and the
    // machine reaches these without touching the name's string; any value gives the same answers.
    uint16_t constantHints[LuaConstantHintCount] = {};

    uint32_t KeepCount() const { return static_cast<uint32_t>(keepNames.size()); }
    // Name (string index) of the n-th (1-based) local active at instruction pc, or 0.
    uint32_t LocalName(int n, int32_t pc) const;
};

constexpr uint32_t LuaProtoCountedBytes = 148;

// An upvalue or keep cell. While open it points at a stack slot; once closed at its own value.
struct LuaUpValue {
    uint32_t mark = 0;
    uint32_t index = 0;         // own slot in the global state's cell list
    LuaUpValue* next = nullptr; // next cell in the thread's open list (highest slot first)
    LuaValue* v = nullptr;
    LuaValue value;

    bool IsOpen() const { return v != &value; }
};

constexpr uint32_t LuaUpValueCountedBytes = 20;

// A script function: its prototype, then one cell per upvalue followed by one per keep variable.
struct LuaClosure {
    uint32_t mark = 0;
    uint32_t index = 0; // own slot in the global state's closure list
    LuaProto* proto = nullptr;
    uint32_t cellCount = 0;
    // The prototype's frame size, vararg flag, code and constants, copied when the closure is made
    // (its prototype is complete by then): a call enters the callee without going through it.
    uint8_t maxStackSize = 0;
    bool isVararg = false;
    const LuaInstruction* code = nullptr;
    const LuaValue* constants = nullptr;

    // cellCount cell pointers follow the closure in the same allocation: upvalues, then keep cells.
    LuaUpValue** Cells() { return reinterpret_cast<LuaUpValue**>(this + 1); }
    LuaUpValue** UpValues() { return Cells(); }
    LuaUpValue** KeepCells() { return Cells() + proto->upvalueCount; }
};

constexpr uint32_t LuaClosureCountedBytes(uint32_t cellCount) {
    return 8 + 4 * cellCount;
}

// The symbolic pass over a prototype's code (traceback.cpp): the last instruction before lastPc
// that loaded register `reg`, or -1 when none did or an operand does not fit the prototype.
int32_t LuaProtoLastLoad(const LuaProto& proto, int32_t lastPc, uint32_t reg);
