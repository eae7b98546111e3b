// The code generator: instructions, jump lists, registers, constants and expression discharge.
#include "script/codegen.h"

#include "script/error.h"
#include "script/global_state.h"
#include "script/lexer.h"

#include <bit>

namespace {
// Constant indices travel in the Bx operand of LOADK, GETGLOBAL and SETGLOBAL, so the table may
// not outgrow that field.
constexpr uint32_t maxConstants = LuaMaxBx;

// A fills the top eight bits of the word; bits shifted past the top are lost.
void SetA(LuaInstruction& i, int a) {
    i = (i & 0x00ffffffu) | (static_cast<uint32_t>(a) << 24);
}
// B is nine bits wide, from bit 15. The new value is not masked, so anything above 511 would spill
// into A.
void SetB(LuaInstruction& i, int b) {
    i = (i & ~(0x1ffu << 15)) | (static_cast<uint32_t>(b) << 15);
}
// C is the nine bits from bit 6; a larger value would spill into B.
void SetC(LuaInstruction& i, int c) {
    i = (i & ~(0x1ffu << 6)) | (static_cast<uint32_t>(c) << 6);
}
// Bx overlays B and C as one field, so writing it replaces both of them.
void SetBx(LuaInstruction& i, unsigned bx) {
    i = (i & ~(LuaMaxBx << 6)) | (bx << 6);
}
void SetOp(LuaInstruction& i, LuaOpCode op) {
    i = (i & ~0x3fu) | op;
}
bool IsTestMode(LuaInstruction i) {
    return (LuaOpModes[LuaGetOp(i)] & LuaModeTest) != 0;
}
} // namespace

void LuaCheckArrayLimit(size_t count, uint32_t limit, const char* what) {
    if (count >= limit) LuaInternalError(what);
}

// Linear probing from the home slot. The slot count stays a power of two, since both the
// wrap-around mask and the shift in Home depend on it. With 64 slots the shift is 58, so the top
// six bits of the product choose the slot; the 33rd key (2 * 33 > 64) doubles the array to 128. At
// least half the slots are free, which is what ends the probe loops here and in Find.
void LuaConstantIndex::Add(uint64_t key, int value) {
    if (2 * (count_ + 1) > slots_.size()) { // at most half full: probes stay short
        const size_t size = slots_.empty() ? 64 : 2 * slots_.size();
        // The larger array is built first and then swapped in, so a failed allocation leaves the
        // index as it was. After the swap `old` holds the previous slots.
        std::vector<Slot> old(size, Slot{0, 0, 0});
        old.swap(slots_);
        // Must be set before the loop below, because Home places each key with the new shift.
        shift_ = 64 - static_cast<uint32_t>(std::countr_zero(size));
        for (const Slot& slot : old) {
            // Leftovers of earlier generations are dropped here instead of being moved.
            if (slot.generation != generation_) continue;
            size_t i = Home(slot.key);
            while (slots_[i].generation == generation_)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }
    size_t i = Home(key);
    while (slots_[i].generation == generation_)
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{key, value, generation_};
    ++count_;
}

// Raising the generation makes every used slot stale at once while the array keeps its size.
// Generation 0 marks slots that were never used, so it must not become the current one.
void LuaConstantIndex::Reset() {
    count_ = 0;
    if (++generation_ != 0) return;
    // After 2^32 - 1 functions the generations wrap: clear the slots once.
    for (Slot& slot : slots_)
        slot.generation = 0;
    generation_ = 1;
}

// Halves x, rounding up, until it fits three bits. For 9: (9 + 1) >> 1 = 5 with exponent 1, giving
// (1 << 3) | 5 = 13, which stands for 5 * 2 = 10. Values below 8 come back unchanged.
int LuaIntToFloatingByte(unsigned x) {
    int exponent = 0;
    while (x >= 8) {
        x = (x + 1) >> 1;
        ++exponent;
    }
    return (exponent << 3) | static_cast<int>(x);
}

// The starting file gets index 0 and also primes the last-file cache, so Code does no map lookup
// until a token comes from another file.
LuaFuncState::LuaFuncState(LuaLexer& lexer, LuaFuncState* enclosing)
    : proto(lexer.global.NewProto()), enclosing(enclosing), lexer(lexer) {
    proto.maxStackSize = 2;
    SetCurrentFile(lexer.FileName());
    lastFileName = lexer.FileName();
    lastFileIndex = currentFile;
}

// Indices follow the order of first use, and the map and the prototype's list must agree, since
// line records refer to files by this index.
uint32_t LuaFuncState::FileIndex(uint32_t name) {
    auto found = fileIndex_.find(name);
    if (found == fileIndex_.end()) {
        LuaCheckArrayLimit(proto.sourceFiles.size(), maxArrayCount, "");
        found = fileIndex_.emplace(name, static_cast<uint32_t>(proto.sourceFiles.size())).first;
        proto.sourceFiles.push_back(name);
    }
    return found->second;
}

void LuaFuncState::SetCurrentFile(uint32_t name) {
    currentFile = FileIndex(name);
}

// ---- Instructions -------------------------------------------------------------------------------

int LuaFuncState::Code(LuaInstruction instruction, int line) {
    // Must come before the append: the waiting jumps are patched to Pc(), which is the position
    // this instruction is about to take.
    if (jpc != LuaNoJump) DischargePendingJumps();
    LuaCheckArrayLimit(proto.code.size(), maxArrayCount, "code table overflow");
    LuaCheckArrayLimit(proto.lineInfo.size(), maxArrayCount, "code size overflow");
    proto.code.push_back(instruction);
    // The map is consulted only when the token's file differs from that of the previous
    // instruction.
    if (lexer.lastFile != lastFileName) {
        lastFileName = lexer.lastFile;
        lastFileIndex = FileIndex(lastFileName);
    }
    proto.lineInfo.push_back((lastFileIndex << 24) | (static_cast<uint32_t>(line) & 0xffffffu));
    return Pc() - 1;
}

int LuaFuncState::CodeABC(LuaOpCode op, int a, int b, int c) {
    return Code(
        LuaCreateABC(op, static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)),
        lexer.lastLine);
}

int LuaFuncState::CodeABx(LuaOpCode op, int a, unsigned bx) {
    return Code(LuaCreateABx(op, static_cast<uint32_t>(a), bx), lexer.lastLine);
}

// Changes the line of the newest instruction and keeps its file byte. At least one instruction
// must have been emitted.
void LuaFuncState::FixLine(int line) {
    proto.lineInfo.SetBack((proto.lineInfo.back() & 0xff000000u) | (static_cast<uint32_t>(line) & 0xffffffu));
}

void LuaFuncState::SetOperandsBC(int position, int b, int c) {
    SetB(InstructionAt(position), b);
    SetC(InstructionAt(position), c);
}

void LuaFuncState::SetOpCode(int position, LuaOpCode op) {
    SetOp(InstructionAt(position), op);
}

// Code and line records are cut together to stay parallel. Jumps already patched to a dropped
// position keep that target and reach whatever is emitted there next.
void LuaFuncState::TruncateCode(int position) {
    proto.code.resize(static_cast<size_t>(position));
    proto.lineInfo.Truncate(static_cast<size_t>(position));
}

// ---- Jumps --------------------------------------------------------------------------------------

int LuaFuncState::Jump() {
    // The waiting jumps are taken out of `jpc` before the JMP is emitted, otherwise Code would aim
    // them at it. They join its list instead and go straight to its final target, without a jump
    // to a jump.
    int pending = jpc;
    jpc = LuaNoJump;
    int j = CodeAsBx(OP_JMP, 0, LuaNoJump);
    // The new JMP is a list of one, so Concat links the others behind it and `j` stays the head
    // that is returned.
    Concat(j, pending);
    return j;
}

// The test and its JMP must stay adjacent, because JumpControl finds the test by looking one
// instruction before the jump. The result is the position of the JMP, not of the test.
int LuaFuncState::ConditionalJump(LuaOpCode op, int a, int b, int c) {
    CodeABC(op, a, b, c);
    return Jump();
}

// Recording the position as a possible jump target keeps Nil from merging a later LOADNIL into the
// instruction before it.
int LuaFuncState::GetLabel() {
    lastTarget = Pc();
    return Pc();
}

// A link is stored like a real jump offset, relative to the next instruction: a jump at 10 linked
// to one at 4 holds -7, and 10 + 1 - 7 = 4. The end mark -1 would be a jump to itself, so it
// cannot be mistaken for a link.
int LuaFuncState::GetJump(int position) {
    ++jumpLinksFollowed;
    int offset = LuaGetSBx(InstructionAt(position));
    return offset == LuaNoJump ? LuaNoJump : position + 1 + offset;
}

// Yields the test that decides the jump, or the jump itself when it is unconditional. The
// reference points into the code array, so it must not be kept across emitting an instruction.
LuaInstruction& LuaFuncState::JumpControl(int position) {
    if (position >= 1 && IsTestMode(InstructionAt(position - 1))) return InstructionAt(position - 1);
    return InstructionAt(position);
}

// Serves both for links between waiting jumps and for final targets, so the distance limit applies
// to either. The offset is stored with LuaMaxSBx added, which keeps the field unsigned.
void LuaFuncState::FixJump(int position, int destination) {
    int offset = destination - (position + 1);
    if (offset > LuaMaxSBx || offset < -LuaMaxSBx) lexer.SyntaxError("control structure too long");
    SetBx(InstructionAt(position), static_cast<unsigned>(offset + LuaMaxSBx));
}

// Joins two separate lists and leaves the head in `list`. Adding 20 to the list 10 -> 4 gives 20
// -> 10 -> 4; adding 20 to the single jump 4 gives 4 -> 20. Joining a list to itself would form a
// cycle.
void LuaFuncState::Concat(int& list, int other) {
    if (other == LuaNoJump) return;
    if (list == LuaNoJump) {
        list = other;
        return;
    }
    // The order of a list never reaches the code: every jump of it is patched on its own. So the
    // list that is walked to its end is `other`, the one just made (a new jump, a branch's own
    // list), never the one that keeps growing (the exits of an elseif chain, the true jumps of
    // `a or b or ...`): walking that one at each addition made long chains cost their square.
    if (GetJump(list) == LuaNoJump) { // a single jump: link it to `other`, walking nothing
        FixJump(list, other);
        return;
    }
    int position = other;
    for (int next; (next = GetJump(position)) != LuaNoJump;)
        position = next;
    FixJump(position, list);
    list = other;
}

// True if some jump of the list arrives without a usable value. A TEST with the matching C can
// hand over its operand, but a comparison has none, and a TEST with the other C (as after `not (a
// and b)`) carries the operand where a boolean is due.
bool LuaFuncState::NeedValue(int list, int condition) {
    for (; list != LuaNoJump; list = GetJump(list)) {
        LuaInstruction i = JumpControl(list);
        if (LuaGetOp(i) != OP_TEST || static_cast<int>(LuaGetC(i)) != condition) return true;
    }
    return false;
}

void LuaFuncState::PatchListAux(int list, int trueTarget, int trueReg, int falseTarget, int falseReg,
                                int defaultTarget) {
    while (list != LuaNoJump) {
        // The link has to be read first, since FixJump overwrites it with the final offset.
        int next = GetJump(list);
        LuaInstruction& control = JumpControl(list);
        if (LuaGetOp(control) != OP_TEST) {
            FixJump(list, defaultTarget);
        } else {
            // A TEST that jumps hands its value over in A; NO_REG means "keep it where it is".
            bool onTrue = LuaGetC(control) != 0;
            int reg = onTrue ? trueReg : falseReg;
            SetA(control, reg == LuaNoRegister ? static_cast<int>(LuaGetB(control)) : reg);
            FixJump(list, onTrue ? trueTarget : falseTarget);
        }
        list = next;
    }
}

// `jpc` is emptied before patching. Either outcome of a TEST leads to the same place and no
// register is wanted, so all targets are equal.
void LuaFuncState::DischargePendingJumps() {
    int list = jpc;
    jpc = LuaNoJump;
    int here = Pc();
    PatchListAux(list, here, LuaNoRegister, here, LuaNoRegister, here);
}

// For the current position the jumps are only queued, so a JMP emitted next can still take them
// over. Any other target is patched at once.
void LuaFuncState::PatchList(int list, int target) {
    if (target == Pc())
        PatchToHere(list);
    else
        PatchListAux(list, target, LuaNoRegister, target, LuaNoRegister, target);
}

// Patches nothing yet: the jumps wait in `jpc` for the next instruction. The label is set even
// when the list is empty.
void LuaFuncState::PatchToHere(int list) {
    GetLabel();
    Concat(jpc, list);
}

// ---- Registers and constants --------------------------------------------------------------------

void LuaFuncState::CheckStack(int n) {
    // maxStackSize is the high-water mark of the function and never shrinks here. The limit keeps
    // register numbers below 250, where constant operands begin.
    int newStack = freeReg + n;
    if (newStack > proto.maxStackSize) {
        if (newStack >= LuaMaxRegisters) lexer.SyntaxError("function or expression too complex");
        proto.maxStackSize = static_cast<uint8_t>(newStack);
    }
}

void LuaFuncState::ReserveRegisters(int n) {
    CheckStack(n);
    freeReg += n;
}

// Just lowers the top of the stack, so temporaries must be freed in the reverse order of their
// reservation. Locals and constant operands (250 and up) are ignored, which lets callers pass an
// RK operand unchecked.
void LuaFuncState::FreeRegister(int reg) {
    if (reg >= activeLocals && reg < LuaMaxRegisters) --freeReg;
}

void LuaFuncState::FreeExp(const LuaExpDesc& e) {
    if (e.kind == LuaExpNonRelocatable) FreeRegister(e.info);
}

// The tag sits above the 32-bit payload, so equal payloads of different types stay distinct. The
// normalised key serves the lookup; the table receives the value as given.
int LuaFuncState::AddConstant(LuaValue value) {
    LuaValue key = LuaNormalizeKey(value);
    uint64_t packed = (static_cast<uint64_t>(key.tag) << 32) | key.payload;
    int found = constantIndex.Find(packed);
    if (found >= 0) return found;
    LuaCheckArrayLimit(proto.constants.size(), maxConstants, "constant table overflow");
    int index = static_cast<int>(proto.constants.size());
    proto.constants.push_back(value);
    try {
        constantIndex.Add(packed, index);
    } catch (...) {
        // Takes the constant back out, so the table and its index still agree when the exception
        // leaves.
        proto.constants.pop_back();
        throw;
    }
    return index;
}

void LuaFuncState::Nil(int from, int n) {
    if (Pc() > lastTarget) { // no jump lands here, so the previous instruction always runs first
        LuaInstruction& previous = InstructionAt(Pc() - 1);
        if (LuaGetOp(previous) == OP_LOADNIL) {
            int previousFrom = static_cast<int>(LuaGetA(previous));
            int previousTo = static_cast<int>(LuaGetB(previous));
            // The new range must overlap or directly follow the old one. After LOADNIL 2..3, a
            // request for two registers from 4 just raises the end to 5; a range already covered
            // emits nothing.
            if (previousFrom <= from && from <= previousTo + 1) {
                if (from + n - 1 > previousTo) SetB(previous, from + n - 1);
                return;
            }
        }
    }
    CodeABC(OP_LOADNIL, from, from + n - 1, 0);
}

// ---- Expressions --------------------------------------------------------------------------------

void LuaFuncState::SetCallReturns(LuaExpDesc& e, int results) {
    // C holds the result count plus one, so LuaMultipleReturns (-1) becomes 0. With exactly one
    // result the expression turns into a fixed register, the call's own A. Other kinds are left
    // alone.
    if (e.kind != LuaExpCall) return;
    LuaInstruction& call = InstructionAt(e.info);
    SetC(call, results + 1);
    if (results == 1) {
        e.kind = LuaExpNonRelocatable;
        e.info = static_cast<int>(LuaGetA(call));
    }
}

// Turns a variable, element or call into a value. The loads are emitted with A = 0 as a
// placeholder, which Discharge2Reg fills in once the target register is known.
void LuaFuncState::DischargeVars(LuaExpDesc& e) {
    switch (e.kind) {
    case LuaExpLocal:
        e.kind = LuaExpNonRelocatable;
        break;
    case LuaExpUpValue:
        e.info = CodeABC(OP_GETUPVAL, 0, e.info, 0);
        e.kind = LuaExpRelocatable;
        break;
    case LuaExpKeep:
        e.info = CodeABC(OP_GETKEEP, 0, e.info, 0);
        e.kind = LuaExpRelocatable;
        break;
    case LuaExpGlobal:
        e.info = CodeABx(OP_GETGLOBAL, 0, static_cast<unsigned>(e.info));
        e.kind = LuaExpRelocatable;
        break;
    case LuaExpIndexed:
        // The key was placed after the table, so it is freed first. Freeing both before the load
        // lets the result reuse their registers.
        FreeRegister(e.aux);
        FreeRegister(e.info);
        e.info = CodeABC(OP_GETTABLE, 0, e.info, e.aux);
        e.kind = LuaExpRelocatable;
        break;
    case LuaExpCall:
        SetCallReturns(e, 1);
        break;
    default:
        break;
    }
}

// Sets a label first because jumps will land on this LOADBOOL. A nonzero `jump` makes it skip the
// following instruction.
int LuaFuncState::CodeLabel(int a, int b, int jump) {
    GetLabel();
    return CodeABC(OP_LOADBOOL, a, b, jump);
}

// Puts the value in exactly `reg` but leaves the jump lists t and f to Exp2Reg. A relocatable
// instruction is simply given its A, so no MOVE is needed.
void LuaFuncState::Discharge2Reg(LuaExpDesc& e, int reg) {
    DischargeVars(e);
    switch (e.kind) {
    case LuaExpNil:
        Nil(reg, 1);
        break;
    case LuaExpFalse:
    case LuaExpTrue:
        CodeABC(OP_LOADBOOL, reg, e.kind == LuaExpTrue, 0);
        break;
    case LuaExpConstant:
        CodeABx(OP_LOADK, reg, static_cast<unsigned>(e.info));
        break;
    case LuaExpRelocatable:
        SetA(InstructionAt(e.info), reg);
        break;
    case LuaExpNonRelocatable:
        if (reg != e.info) CodeABC(OP_MOVE, reg, e.info, 0);
        break;
    default:
        return; // void or jump: nothing to put in a register
    }
    e.info = reg;
    e.kind = LuaExpNonRelocatable;
}

void LuaFuncState::Discharge2AnyReg(LuaExpDesc& e) {
    if (e.kind != LuaExpNonRelocatable) {
        ReserveRegisters(1);
        Discharge2Reg(e, freeReg - 1);
    }
}

// Brings all ways out of an expression together with the value in `reg`. For `x = a < b`, with the
// LT at 0 and its JMP at 1, the false load is at 2, the true load at 3 and the end at 4; the JMP
// goes to 3 and falling through reaches 2.
void LuaFuncState::Exp2Reg(LuaExpDesc& e, int reg) {
    Discharge2Reg(e, reg);
    // A comparison jumps when it holds, so its own jump belongs to the true list.
    if (e.kind == LuaExpJump) Concat(e.t, e.info);
    if (e.HasJumps()) {
        int loadFalse = LuaNoJump;
        int loadTrue = LuaNoJump;
        if (NeedValue(e.t, 1) || NeedValue(e.f, 0)) {
            // When the fall-through path already has its value in `reg`, it must step around the
            // two loads. After a comparison, falling through means false and should run into the
            // first load.
            int skip = e.kind == LuaExpJump ? LuaNoJump : Jump();
            loadFalse = CodeLabel(reg, 0, 1);
            loadTrue = CodeLabel(reg, 1, 0);
            PatchToHere(skip);
        }
        int end = GetLabel();
        // A TEST that leaves on false puts its operand in `reg` and goes to the end. Jumps without
        // a usable value go through the false load; the true list below mirrors this.
        PatchListAux(e.f, loadFalse, LuaNoRegister, end, reg, loadFalse);
        PatchListAux(e.t, end, reg, loadTrue, LuaNoRegister, loadTrue);
    }
    e.f = e.t = LuaNoJump;
    e.info = reg;
    e.kind = LuaExpNonRelocatable;
}

void LuaFuncState::Exp2NextReg(LuaExpDesc& e) {
    DischargeVars(e);
    // Freed before reserving, so a temporary on top of the stack gets its own register back and
    // needs no MOVE. A local is not freed and is copied.
    FreeExp(e);
    ReserveRegisters(1);
    Exp2Reg(e, freeReg - 1);
}

int LuaFuncState::Exp2AnyReg(LuaExpDesc& e) {
    DischargeVars(e);
    if (e.kind == LuaExpNonRelocatable) {
        if (!e.HasJumps()) return e.info;
        if (e.info >= activeLocals) { // a temporary: its own register can take the result
            Exp2Reg(e, e.info);
            return e.info;
        }
    }
    // Also reached by a local with open jumps, as in `a and b` with b local: merging the values in
    // b's own register would overwrite the variable.
    Exp2NextReg(e);
    return e.info;
}

// Open jumps need one register where their values meet; without them a constant or relocatable
// value can stay as it is.
void LuaFuncState::Exp2Val(LuaExpDesc& e) {
    if (e.HasJumps())
        Exp2AnyReg(e);
    else
        DischargeVars(e);
}

int LuaFuncState::Exp2RK(LuaExpDesc& e) {
    Exp2Val(e);
    switch (e.kind) {
    case LuaExpNil:
        // The next constant's index plus 250 must fit in 511, so indices up to 261 can be
        // operands; constant 3 becomes operand 253. Beyond that the value goes through a register.
        if (static_cast<int>(proto.constants.size()) + LuaMaxRegisters <= LuaMaxRK) {
            e.info = AddConstant(LuaValue::Nil());
            e.kind = LuaExpConstant;
            return e.info + LuaMaxRegisters;
        }
        break;
    case LuaExpTrue:
    case LuaExpFalse:
        // A boolean operand is a constant too: `t[i] = false` needs no LOADBOOL before the store.
        if (static_cast<int>(proto.constants.size()) + LuaMaxRegisters <= LuaMaxRK) {
            // The kind is read here before the next line replaces it.
            e.info = AddConstant(LuaValue::Boolean(e.kind == LuaExpTrue));
            e.kind = LuaExpConstant;
            return e.info + LuaMaxRegisters;
        }
        break;
    case LuaExpConstant:
        if (e.info + LuaMaxRegisters <= LuaMaxRK) return e.info + LuaMaxRegisters;
        break;
    default:
        break;
    }
    return Exp2AnyReg(e);
}

void LuaFuncState::StoreVar(const LuaExpDesc& var, LuaExpDesc& e) {
    switch (var.kind) {
    case LuaExpLocal:
        // Freeing first and evaluating straight into the local's register avoids a temporary and a
        // MOVE. The early return skips the FreeExp at the end, which serves the other kinds.
        FreeExp(e);
        Exp2Reg(e, var.info);
        return;
    case LuaExpUpValue:
        CodeABC(OP_SETUPVAL, Exp2AnyReg(e), var.info, 0);
        break;
    case LuaExpKeep:
        CodeABC(OP_SETKEEP, Exp2AnyReg(e), var.info, 0);
        break;
    case LuaExpGlobal:
        CodeABx(OP_SETGLOBAL, Exp2AnyReg(e), static_cast<unsigned>(var.info));
        break;
    case LuaExpIndexed: {
        int value = Exp2RK(e);
        CodeABC(OP_SETTABLE, var.info, var.aux, value);
        break;
    }
    default:
        break;
    }
    FreeExp(e);
}

// SELF fills two consecutive registers, the method in `function` and the object in the one after
// it, ready for a call. The object's temporary is freed first so that `function` can reuse it.
void LuaFuncState::Self(LuaExpDesc& e, LuaExpDesc& key) {
    Exp2AnyReg(e);
    FreeExp(e);
    int function = freeReg;
    ReserveRegisters(2);
    CodeABC(OP_SELF, function, e.info, Exp2RK(key));
    FreeExp(key);
    e.info = function;
    e.kind = LuaExpNonRelocatable;
}

// `t` must already be in a register, since its info is kept as the table register. No load is
// emitted: a later DischargeVars or StoreVar decides between reading and writing.
void LuaFuncState::Indexed(LuaExpDesc& t, LuaExpDesc& key) {
    t.aux = Exp2RK(key);
    t.kind = LuaExpIndexed;
}

// Flips the expected outcome in A of a comparison, so the jump is taken in the opposite case. A
// TEST keeps its condition in C and is not handled this way.
void LuaFuncState::InvertJump(LuaExpDesc& e) {
    LuaInstruction& control = JumpControl(e.info);
    SetA(control, LuaGetA(control) == 0 ? 1 : 0);
}

// Emits a TEST that jumps when the truth of the value equals `condition`. Its A stays
// LuaNoRegister until PatchListAux decides where the value goes.
int LuaFuncState::JumpOnCondition(LuaExpDesc& e, int condition) {
    if (e.kind == LuaExpRelocatable) {
        LuaInstruction ie = InstructionAt(e.info);
        if (LuaGetOp(ie) == OP_NOT) { // test the operand of the NOT the other way round
            // The NOT must be the newest instruction, since exactly one is dropped. `if not a`
            // then tests a directly with the condition flipped.
            TruncateCode(Pc() - 1);
            return ConditionalJump(OP_TEST, LuaNoRegister, static_cast<int>(LuaGetB(ie)), !condition);
        }
    }
    Discharge2AnyReg(e);
    FreeExp(e);
    return ConditionalJump(OP_TEST, LuaNoRegister, e.info, condition);
}

// Code that follows runs when the value is true; the exits for false collect in e.f.
void LuaFuncState::GoIfTrue(LuaExpDesc& e) {
    int position;
    DischargeVars(e);
    switch (e.kind) {
    case LuaExpConstant:
    case LuaExpTrue:
        position = LuaNoJump; // always true: nothing to test
        break;
    // A plain JMP suffices for false, as Exp2Reg can load that boolean. Nil takes the default
    // path, because `nil and x` must yield nil and a TEST can carry it.
    case LuaExpFalse:
        position = Jump();
        break;
    case LuaExpJump:
        InvertJump(e);
        position = e.info;
        break;
    default:
        position = JumpOnCondition(e, 0);
        break;
    }
    Concat(e.f, position);
}

// The mirror of GoIfTrue, with exits collecting in e.t. Constants are really tested, so that `5 or
// x` can hand over the 5.
void LuaFuncState::GoIfFalse(LuaExpDesc& e) {
    int position;
    DischargeVars(e);
    switch (e.kind) {
    case LuaExpNil:
    case LuaExpFalse:
        position = LuaNoJump;
        break;
    case LuaExpTrue:
        position = Jump();
        break;
    case LuaExpJump:
        position = e.info;
        break;
    default:
        position = JumpOnCondition(e, 1);
        break;
    }
    Concat(e.t, position);
}

void LuaFuncState::CodeNot(LuaExpDesc& e) {
    DischargeVars(e);
    switch (e.kind) {
    case LuaExpNil:
    case LuaExpFalse:
        e.kind = LuaExpTrue;
        break;
    case LuaExpConstant:
    case LuaExpTrue:
        e.kind = LuaExpFalse;
        break;
    case LuaExpJump:
        InvertJump(e);
        break;
    case LuaExpRelocatable:
    case LuaExpNonRelocatable:
        // NOT reads a register, so the operand is placed first; freeing it lets the result reuse
        // the slot.
        Discharge2AnyReg(e);
        FreeExp(e);
        e.info = CodeABC(OP_NOT, 0, e.info, 0);
        e.kind = LuaExpRelocatable;
        break;
    default:
        break;
    }
    // What left as true now leaves as false and the reverse. The TESTs in the lists keep their C,
    // so NeedValue sees a mismatch and Exp2Reg loads booleans instead of the operands.
    std::swap(e.f, e.t);
}

void LuaFuncState::Prefix(LuaUnaryOperator op, LuaExpDesc& e) {
    if (op == OprNot) {
        CodeNot(e);
        return;
    }
    Exp2Val(e);
    // Folds a negated number at compile time: `-5` becomes a constant of its own, and 5 stays in
    // the table.
    if (e.kind == LuaExpConstant && proto.constants[static_cast<size_t>(e.info)].IsNumber()) {
        e.info = NumberConstant(-proto.constants[static_cast<size_t>(e.info)].AsNumber());
    } else {
        Exp2AnyReg(e);
        FreeExp(e);
        e.info = CodeABC(OP_UNM, 0, e.info, 0);
        e.kind = LuaExpRelocatable;
    }
}

// Must run after the left operand is parsed and before any code of the right one, so the left
// value is settled first. For `and`, the true jumps inside the left operand land at the start of
// the right operand; for `or`, the false jumps do.
void LuaFuncState::Infix(LuaBinaryOperator op, LuaExpDesc& v) {
    switch (op) {
    case OprAnd:
        GoIfTrue(v);
        PatchToHere(v.t);
        v.t = LuaNoJump;
        break;
    case OprOr:
        GoIfFalse(v);
        PatchToHere(v.f);
        v.f = LuaNoJump;
        break;
    case OprConcat:
        Exp2NextReg(v); // the operands of CONCAT must be consecutive registers
        break;
    default:
        Exp2RK(v);
        break;
    }
}

void LuaFuncState::CodeBinaryOperator(LuaExpDesc& result, LuaBinaryOperator op, int o1, int o2) {
    if (op <= OprPow) {
        // Relies on the arithmetic opcodes having the same order as the operators from OprAdd to
        // OprPow.
        result.info = CodeABC(static_cast<LuaOpCode>(OP_ADD + (op - OprAdd)), 0, o1, o2);
        result.kind = LuaExpRelocatable;
        return;
    }
    // Indexed from OprNe, so the order must follow the enum: Ne, Eq, Lt, Le, Gt, Ge. `a ~= b` is
    // EQ with condition 0, and `a >= b` is LE with the operands swapped.
    static constexpr LuaOpCode tests[] = {OP_EQ, OP_EQ, OP_LT, OP_LE, OP_LT, OP_LE};
    int condition = 1;
    if (op >= OprGt) // a > b is b < a
        std::swap(o1, o2);
    else if (op == OprNe)
        condition = 0;
    result.info = ConditionalJump(tests[op - OprNe], condition, o1, o2);
    result.kind = LuaExpJump;
}

// Completes what Infix began, once the right operand is parsed; `e1` receives the result.
void LuaFuncState::Posfix(LuaBinaryOperator op, LuaExpDesc& e1, LuaExpDesc& e2) {
    switch (op) {
    case OprAnd: {
        DischargeVars(e2);
        // Infix has already sent e1's true jumps to the right operand, so the result is e2 with
        // the false exits of both sides.
        int falseList = e1.f;
        Concat(falseList, e2.f);
        e1 = e2;
        e1.f = falseList;
        break;
    }
    case OprOr: {
        DischargeVars(e2);
        int trueList = e1.t;
        Concat(trueList, e2.t);
        e1 = e2;
        e1.t = trueList;
        break;
    }
    case OprConcat:
        Exp2Val(e2);
        if (e2.kind == LuaExpRelocatable && LuaGetOp(InstructionAt(e2.info)) == OP_CONCAT) {
            // a .. (b .. c): widen the right CONCAT to start at a's register
            FreeExp(e1);
            // With a, b and c in registers 0, 1 and 2, the inner CONCAT covers 1..2 and becomes
            // 0..2, so a chain is joined by one instruction.
            SetB(InstructionAt(e2.info), e1.info);
            e1.kind = e2.kind;
            e1.info = e2.info;
        } else {
            Exp2NextReg(e2);
            FreeExp(e2);
            FreeExp(e1);
            e1.info = CodeABC(OP_CONCAT, 0, e1.info, e2.info);
            e1.kind = LuaExpRelocatable;
        }
        break;
    default: {
        // Infix already made e1 a register or constant operand, so this emits no code and merely
        // returns the operand.
        int o1 = Exp2RK(e1);
        int o2 = Exp2RK(e2);
        // The right operand was reserved last and is therefore freed first.
        FreeExp(e2);
        FreeExp(e1);
        CodeBinaryOperator(e1, op, o1, o2);
        break;
    }
    }
}
