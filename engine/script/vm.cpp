// The execution loop: the instructions that carry the call protocol (loads, globals, table reads
// and stores, jumps, calls, tail calls and returns). The remaining instructions, and the handlers of
// registered classes, come with the compiler.
#include "script/clock.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include <algorithm>

namespace {
constexpr uint32_t clockCheckInterval = 16;
}

LuaValue* LuaState::Execute() {
    const bool limited = executionTimeLimit != 0;
    const uint32_t startTime = limited ? LuaMillisecondClock() : 0;
    const LuaInstruction* pc;
frameStart:
    LuaCallInfo* frame = ci;
    LuaClosure& closure = *global->Closure(base[-1].payload);
    const LuaValue* k = closure.proto->constants.data();
    pc = frame->savedPc;
    frame->livePc = &pc;
    frame->state |= LuaCallLivePc | LuaCallSavedPc;
    LuaValue* b = base;
    uint32_t counter = 0;
    for (;;) {
        if (limited && counter++ % clockCheckInterval == 0 &&
            LuaMillisecondClock() - startTime > executionTimeLimit)
            RaiseError("Run time limit reached");
        const LuaInstruction i = *pc++;
        LuaValue* ra = b + LuaGetA(i);
        auto rk = [&](uint32_t x) -> LuaValue {
            return x < LuaFirstConstantOperand ? b[x] : k[x - LuaFirstConstantOperand];
        };
        switch (LuaGetOp(i)) {
        case OP_MOVE:
            *ra = b[LuaGetB(i)];
            break;
        case OP_LOADK:
            *ra = k[LuaGetBx(i)];
            break;
        case OP_LOADBOOL:
            *ra = LuaValue::Boolean(LuaGetB(i) != 0);
            if (LuaGetC(i)) ++pc;
            break;
        case OP_LOADNIL:
            std::fill(ra, b + LuaGetB(i) + 1, LuaValue{});
            break;
        case OP_GETGLOBAL:
            *ra = Globals().Get(k[LuaGetBx(i)]);
            break;
        case OP_SETGLOBAL: {
            LuaValue* slot = Globals().hash.Find(k[LuaGetBx(i)]);
            if (!slot) RaiseError("Attempt to set non-existant global variable");
            *slot = *ra;
            break;
        }
        case OP_GETTABLE:
        case OP_SELF: {
            LuaValue object = b[LuaGetB(i)];
            if (!object.IsTable()) TypeError(object, "index");
            const LuaTable& table = *global->Table(object.payload);
            LuaValue key = rk(LuaGetC(i));
            if (LuaGetOp(i) == OP_SELF) {
                ra[1] = object;
                *ra = table.Get(key);
            } else {
                LuaValue value = table.Lookup(key);
                if (value.IsNil() && table.strict)
                    RaiseError("Attempt to access non-existant member in table with strick members");
                *ra = value;
            }
            break;
        }
        case OP_SETTABLE: {
            LuaValue object = *ra;
            if (!object.IsTable()) TypeError(object, "index");
            LuaTable& table = *global->Table(object.payload);
            if (table.readOnly) TypeError(object, "index read-only");
            table.Set(rk(LuaGetB(i)), rk(LuaGetC(i)));
            break;
        }
        case OP_JMP:
            pc += LuaGetSBx(i);
            break;
        case OP_CALL:
        case OP_TAILCALL: {
            uint32_t argumentsPlusOne = LuaGetB(i);
            if (argumentsPlusOne != 0) top = ra + argumentsPlusOne;
            const bool tail = LuaGetOp(i) == OP_TAILCALL;
            const int wanted = tail ? -1 : static_cast<int>(LuaGetC(i)) - 1;
            frame->savedPc = pc;
            if (ra->tag >= LuaTagFirstClass) {
                const LuaUserType* type = global->UserTypes().Find(ra->tag);
                if (!type || !type->call) TypeError(*ra, "call");
                *ra = LuaValue::CFunction(global->InternCFunction(type->call));
            }
            if (ra->tag == LuaTagCFunction) {
                int results = RunCFunction(nullptr, ra);
                if (results < 0) {
                    // Yielded: the C record stays, suspended; this loop's position dies with it.
                    ci[-1].state &= ~LuaCallLivePc;
                    return nullptr;
                }
                PostCall(wanted, top - results);
                frame = ci; // the records may have moved while the function ran
                if (wanted >= 0) top = frame->top;
                b = base;
                break;
            }
            if (ra->tag != LuaTagFunction) TypeError(*ra, "call");
            if (tail) {
                // Reuse this frame's record: the callee replaces the function that called it.
                CloseUpValues(b);
                int32_t tailCalls = frame->tailCalls + 1;
                const char* name = frame->name;
                LuaValue* destination = b - 1;
                ptrdiff_t count = top - ra;
                std::copy(ra, top, destination);
                top = destination + count;
                --ci;
                --callDepth;
                PreCallScript(name, destination);
                ci->tailCalls = tailCalls;
            } else {
                // The caller's position now lives in savedPc: this loop's pc moves to the callee.
                frame->state = (frame->state & ~LuaCallLivePc) | LuaCallCalling;
                PreCallScript(nullptr, ra);
            }
            goto frameStart;
        }
        case OP_RETURN: {
            CloseUpValues(b);
            if (LuaGetB(i) != 0) top = ra + LuaGetB(i) - 1;
            frame->state &= ~LuaCallLivePc;
            LuaCallInfo& caller = ci[-1];
            if (!(caller.state & LuaCallCalling)) return ra;
            caller.state &= ~LuaCallCalling;
            int wanted = static_cast<int>(LuaGetC(caller.savedPc[-1])) - 1;
            PostCall(wanted, ra);
            if (wanted >= 0) top = ci->top;
            goto frameStart;
        }
        default:
            LuaInternalError("instruction not supported yet");
        }
    }
}
