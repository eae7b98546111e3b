// Error texts with their traceback, and the symbolic pass that names the function a call invoked.
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include <string>

namespace {

// Composes script error texts, sends them to the error hook and, for all but ReportError, throws.
// TracebackBuilder walks the call records from the innermost outwards. A function without a
// recorded name is named from the frame below it: that frame's call instruction gives a register,
// and LuaProtoLastLoad searches the code for the instruction that filled it. A local variable's
// name takes precedence over that search.
struct FunctionName {
    std::string kind;
    std::string name;
};

const FunctionName unknownFunction{"unknown", "Unknown"};

// Frames described at each end of a traceback; those between are counted, not listed.
constexpr int32_t keptFrames = 10;

bool IsScriptFrame(const LuaCallInfo& record) {
    return !(record.state & LuaCallIsC);
}

// The instruction a frame is executing, or -1 when its position is not known.
int32_t CurrentInstruction(const LuaCallInfo& record, const LuaProto& proto) {
    const LuaInstruction* next;
    if (record.state & LuaCallLivePc)
        next = *record.livePc;
    else if (record.state & LuaCallSavedPc)
        next = record.savedPc;
    else
        return -1;
    // Both sources point at the instruction to run next, so the current one lies one back. A frame
    // still at the first instruction gives -1, the same as an unknown position.
    return static_cast<int32_t>(next - proto.code.data()) - 1;
}

bool IsStringConstant(const LuaProto& proto, uint32_t k) {
    return k < proto.constants.size() && proto.constants[k].IsString();
}

bool IsValidRK(const LuaProto& proto, uint32_t operand) {
    // Operands below LuaFirstConstantOperand are registers, the others constant indices shifted up
    // by it.
    return operand < LuaFirstConstantOperand ? operand < proto.maxStackSize
                                             : operand - LuaFirstConstantOperand < proto.constants.size();
}

} // namespace

// Walks the code up to `lastPc`, validating operands against the prototype's sizes, and returns
// the last instruction before it that loaded register `reg`; -1 when none did or the code is bad.
int32_t LuaProtoLastLoad(const LuaProto& proto, int32_t lastPc, uint32_t reg) {
    const int32_t size = static_cast<int32_t>(proto.code.size());
    if (lastPc < 0 || lastPc >= size) return -1;
    int32_t last = -1;
    // The instruction at lastPc is not examined itself: a call asks what its register held before
    // it ran.
    for (int32_t pc = 0; pc < lastPc; ++pc) {
        LuaInstruction i = proto.code[pc];
        LuaOpCode op = LuaGetOp(i);
        // Must come before the mode lookup, which op indexes.
        if (op >= LuaOpCodeCount) return -1;
        uint8_t mode = LuaOpModes[op];
        uint32_t a = LuaGetA(i), b = LuaGetB(i), c = LuaGetC(i), bx = LuaGetBx(i);
        int32_t sbx = LuaGetSBx(i);
        if ((mode & LuaModeSetsA) && a >= proto.maxStackSize) return -1;
        switch (mode & 3) {
        case 0:
            if ((mode & LuaModeBRegister) && b >= proto.maxStackSize) return -1;
            if ((mode & LuaModeBRK) && !IsValidRK(proto, b)) return -1;
            if ((mode & LuaModeCRK) && !IsValidRK(proto, c)) return -1;
            break;
        case 1:
            if ((mode & LuaModeBxConstant) && bx >= proto.constants.size()) return -1;
            break;
        default:
            break;
        }
        // A test is valid only with a jump right behind it.
        if (mode & LuaModeTest) {
            if (pc + 1 >= size || LuaGetOp(proto.code[pc + 1]) != OP_JMP) return -1;
        }
        if ((mode & LuaModeSetsA) && a == reg) last = pc;
        switch (op) {
        case OP_LOADNIL:
            if (b >= proto.maxStackSize) return -1;
            // One instruction clears the whole range a to b, so a register past a counts as loaded
            // too.
            if (a <= reg && reg <= b) last = pc;
            break;
        case OP_GETUPVAL:
        case OP_SETUPVAL:
            if (b >= proto.upvalueCount) return -1;
            break;
        case OP_GETKEEP:
        case OP_SETKEEP:
            if (b >= proto.KeepCount()) return -1;
            break;
        case OP_GETGLOBAL:
        case OP_SETGLOBAL:
            if (!IsStringConstant(proto, bx)) return -1;
            break;
        case OP_SELF:
            if (a + 1 >= proto.maxStackSize) return -1;
            // Two registers are written, a and a + 1; the general check above sees only a.
            if (reg == a + 1) last = pc;
            break;
        case OP_CONCAT:
            if (c >= proto.maxStackSize || b >= c) return -1;
            break;
        case OP_JMP:
        case OP_FORLOOP:
        case OP_TFORPREP: {
            int32_t destination = pc + 1 + sbx;
            if (destination < 0 || destination >= size) return -1;
            // A forward jump that does not pass lastPc skips the code it jumps over.
            if (pc < destination && destination <= lastPc) pc = destination - 1;
            break;
        }
        case OP_CALL:
        case OP_TAILCALL:
            // b counts the function and its arguments: a = 2, b = 3 uses registers 2 to 4. With b
            // = 0 the count is open and there is no upper register to check.
            if (b != 0 && a + b - 1 >= proto.maxStackSize) return -1;
            // The function and its arguments sit from a upwards and results replace them, so
            // nothing loaded there earlier can be relied on afterwards.
            if (reg >= a) last = pc;
            break;
        case OP_TFORLOOP:
            if (reg >= a + 2) last = pc;
            break;
        case OP_CLOSURE: {
            if (bx >= proto.protos.size()) return -1;
            const LuaProto& nested = *proto.protos[bx];
            int32_t pseudo = static_cast<int32_t>(nested.upvalueCount + nested.KeepCount());
            // One pseudo-instruction per captured variable follows and must not be decoded as
            // ordinary code. With two upvalues and one keep, a closure at 10 moves pc to 13 and
            // the loop continues at 14.
            if (pc + pseudo >= size) return -1;
            pc += pseudo;
            break;
        }
        default:
            break;
        }
    }
    return last;
}

namespace {

class TracebackBuilder {
public:
    explicit TracebackBuilder(const LuaState& state) : state_(state), g_(*state.global) {}

    std::string Build() {
        const LuaCallInfo* first = state_.BaseCallInfo();
        const LuaCallInfo* record = state_.ci;
        // Handler records on top belong to the error handling, so the report starts at the frame
        // beneath them. The base record ends the search even if it is a handler itself.
        while (record > first && (record->state & LuaCallHandler))
            --record;
        std::string text;
        const LuaCallInfo* walk;
        bool scriptDescribed;
        if (!IsScriptFrame(*record)) {
            text = "in C Function";
            walk = record;
            scriptDescribed = true;
        } else {
            const LuaProto& proto = ProtoOf(*record);
            int32_t pc = CurrentInstruction(*record, proto);
            int32_t file = 0;
            // Fills in the file index, so it has to run before SourceFile reads it. For "inactive"
            // the index is not set and no file is looked up.
            std::string line = LineText(proto, pc, file);
            text = line == "inactive" ? "on line inactive in inactive"
                                      : "on line " + line + " in " + SourceFile(proto, file);
            walk = record - 1;
            scriptDescribed = false;
        }
        // Runaway recursion nests thousands of frames: only the outermost and innermost are
        // described, with one line for how many were left out between them.
        int32_t frameCount = 0;
        for (const LuaCallInfo* r = walk; r > first; --r)
            frameCount += (r->state & LuaCallHandler) ? 0 : 1;
        // With 50 frames 30 are left out: 1 to 10 and 41 to 50 are described, and frame 11 writes
        // the summary line. Up to 20 frames are all listed. The loop below must skip the same
        // handler records as the count above, or these numbers drift apart.
        const int32_t leftOut = frameCount > 2 * keptFrames ? frameCount - 2 * keptFrames : 0;
        int32_t frame = 0;
        for (; walk > first; --walk) {
            if (walk->state & LuaCallHandler) continue;
            ++frame;
            if (leftOut > 0 && frame > keptFrames && frame <= keptFrames + leftOut) {
                if (frame == keptFrames + 1)
                    text += "\r\n\t... " + std::to_string(leftOut) + " calls left out ...";
                scriptDescribed = scriptDescribed || IsScriptFrame(*walk);
                continue;
            }
            FunctionName name = NameOf(walk);
            if (!IsScriptFrame(*walk)) {
                text += "\r\n\tin " + name.kind + " function " + name.name + " a c function ";
                continue;
            }
            const LuaProto& proto = ProtoOf(*walk);
            if (!scriptDescribed) {
                text += "\r\n\t in ";
            } else {
                int32_t file = 0;
                text += "\r\n\tcalled on line " + LineText(proto, CurrentInstruction(*walk, proto), file) +
                        " by ";
            }
            scriptDescribed = true;
            std::string script = "script \"" + SourceFile(proto, 0) + "\"";
            // A lineDefined of -1 marks a script's main body, which is printed without the name
            // found for it.
            if (proto.lineDefined == -1)
                text += "main body of " + script;
            else
                text += name.kind + " function " + name.name + " defined on line " +
                        std::to_string(proto.lineDefined) + " in " + script;
        }
        return text;
    }

private:
    // Only for script frames: the slot just under the frame's base holds the called function, and
    // a C function's payload indexes a different table.
    const LuaProto& ProtoOf(const LuaCallInfo& record) const {
        return *g_.Closure(record.base[-1].payload)->proto;
    }

    // The line of instruction pc as text ("inactive" when unknown), and its file index.
    static std::string LineText(const LuaProto& proto, int32_t pc, int32_t& file) {
        if (pc < 0) return "inactive";
        if (proto.lineInfo.empty()) {
            file = 0;
            return "0";
        }
        if (static_cast<size_t>(pc) >= proto.lineInfo.size()) return "inactive";
        int32_t entry = static_cast<int32_t>(proto.lineInfo[pc]);
        if (entry < 0) return "inactive";
        file = entry >> 24;
        return std::to_string(entry & 0xFFFFFF);
    }

    std::string SourceFile(const LuaProto& proto, int32_t file) const {
        if (file < 0 || static_cast<size_t>(file) >= proto.sourceFiles.size()) return "?";
        return g_.String(proto.sourceFiles[file])->Text();
    }

    std::string StringText(uint32_t index) const { return g_.String(index)->Text(); }

    FunctionName NameOf(const LuaCallInfo* record) const {
        if (record->name) return {"handleized", record->name};
        // A tail call reuses its caller's frame, so the record below no longer holds the
        // instruction that made this call.
        if (IsScriptFrame(*record) && record->tailCalls > 0) return unknownFunction;
        // Needs a record above the base one, which Build's loop condition guarantees.
        const LuaCallInfo& below = record[-1];
        if (!IsScriptFrame(below)) return unknownFunction;
        const LuaProto& proto = ProtoOf(below);
        int32_t pc = CurrentInstruction(below, proto);
        if (pc < 0 || static_cast<size_t>(pc) >= proto.code.size()) return unknownFunction;
        LuaInstruction call = proto.code[pc];
        // A function can also be entered from an instruction that is no call, as metamethods are;
        // its register a would then name something unrelated.
        if (LuaGetOp(call) != OP_CALL && LuaGetOp(call) != OP_TAILCALL) return unknownFunction;
        return RegisterName(proto, pc, LuaGetA(call));
    }

    FunctionName RegisterName(const LuaProto& proto, int32_t pc, uint32_t reg) const {
        // LocalName counts registers from 1 and gives 0 when no local is live there.
        if (uint32_t local = proto.LocalName(static_cast<int>(reg) + 1, pc))
            return {"local", StringText(local)};
        int32_t load = LuaProtoLastLoad(proto, pc, reg);
        if (load < 0) return unknownFunction;
        LuaInstruction i = proto.code[load];
        switch (LuaGetOp(i)) {
        case OP_GETGLOBAL:
            // LuaProtoLastLoad has already checked that this constant exists and is a string.
            return {"global", StringText(proto.constants[LuaGetBx(i)].payload)};
        case OP_GETTABLE:
        case OP_SELF: {
            uint32_t key = LuaGetC(i);
            // A key held in a register, or a constant that is no string, is shown as "?".
            bool constantString =
                key >= LuaFirstConstantOperand && IsStringConstant(proto, key - LuaFirstConstantOperand);
            std::string text =
                constantString ? StringText(proto.constants[key - LuaFirstConstantOperand].payload) : "?";
            return {LuaGetOp(i) == OP_SELF ? "method" : "field", text};
        }
        case OP_MOVE:
            // Follows the value to the register it was copied from, searching only the code before
            // the move. Since the register number falls with each step, the recursion ends: a move
            // from 2 to 5 continues with register 2.
            if (LuaGetB(i) < LuaGetA(i)) return RegisterName(proto, load, LuaGetB(i));
            return unknownFunction;
        default:
            return unknownFunction;
        }
    }

    const LuaState& state_;
    const LuaGlobalState& g_;
};

} // namespace

std::string LuaState::Traceback() const {
    return TracebackBuilder(*this).Build();
}

void LuaState::ReportError(const std::string& message) const {
    LuaSendToErrorHook(message + " " + Traceback() + "\r\n");
}

void LuaState::RaiseError(const std::string& message) const {
    ReportError(message);
    // The exception carries just a status, so the text must go out first, while the call records
    // it describes are still in place.
    throw LuaException(LuaStatusRunTime);
}

void LuaState::TypeError(LuaValue value, const char* operation) const {
    RaiseError(std::string("Can not ") + operation + " type " + TypeName(value.tag));
}

void LuaState::ArithError(LuaValue a, LuaValue b) const {
    // Blames the operand that is not a number: number and table names the table. If neither is a
    // number, the first is named.
    RaiseError(std::string("Can not do arithimetic on type ") + TypeName(a.IsNumber() ? b.tag : a.tag));
}

void LuaState::CompareError(LuaValue a, LuaValue b) const {
    // RaiseError throws, so the line below is reached only for differing tags.
    if (a.tag == b.tag) RaiseError(std::string("Attempt to compare two ") + TypeName(a.tag) + " values");
    RaiseError(std::string("Attempt to compare ") + TypeName(a.tag) + " with " + TypeName(b.tag));
}
