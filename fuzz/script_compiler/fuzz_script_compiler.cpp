// Fuzzes the script compiler: arbitrary text (with files to include) compiles into a function or ends
// in a compile error; never a crash, a hang or a sanitizer report. The code made must also be sound.
#include "fuzz_input_files.h"

#include "script/compile.h"
#include "script/function.h"
#include "script/opcodes.h"

namespace {

// Every register operand inside the stack, every constant and prototype index inside its array,
// every jump inside the code, one line entry per instruction.
void CheckProto(const LuaProto& proto) {
    if (proto.lineInfo.size() != proto.code.size() || proto.code.empty()) __builtin_trap();
    const int32_t size = static_cast<int32_t>(proto.code.size());
    for (int32_t pc = 0; pc < size; ++pc) {
        LuaInstruction i = proto.code[pc];
        LuaOpCode op = LuaGetOp(i);
        if (op >= LuaOpCodeCount) __builtin_trap();
        uint8_t mode = LuaOpModes[op];
        if ((mode & LuaModeSetsA) && LuaGetA(i) >= proto.maxStackSize) __builtin_trap();
        if ((mode & LuaModeBxConstant) && LuaGetBx(i) >= proto.constants.size()) __builtin_trap();
        auto checkRK = [&](uint32_t x) {
            if (x >= LuaFirstConstantOperand ? x - LuaFirstConstantOperand >= proto.constants.size()
                                             : x >= proto.maxStackSize)
                __builtin_trap();
        };
        if (mode & LuaModeBRK) checkRK(LuaGetB(i));
        if (mode & LuaModeCRK) checkRK(LuaGetC(i));
        if ((mode & 3) == LuaModeAsBx) {
            int32_t target = pc + 1 + LuaGetSBx(i);
            if (target < 0 || target >= size) __builtin_trap();
        }
        if (op == OP_CLOSURE) {
            // The pseudo-instructions that follow say where the closure's cells come from.
            if (LuaGetBx(i) >= proto.protos.size()) __builtin_trap();
            const LuaProto& nested = *proto.protos[LuaGetBx(i)];
            pc += nested.upvalueCount + static_cast<int32_t>(nested.KeepCount());
            if (pc >= size) __builtin_trap();
        }
    }
    for (const LuaProto* nested : proto.protos)
        CheckProto(*nested);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LuaState& state = fuzz::State();
    fuzz::SplitInput(data, size);
    const std::string& main = fuzz::Segments()[0];
    try {
        CheckProto(LuaCompile(*state.global, main.data(), main.size(), "fuzz"));
    } catch (const LuaException&) {
    }
    state.global->Collect();
    return 0;
}
