// Entering and leaving functions, nesting limits, coroutine yield and resume, protected calls.
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

namespace {
constexpr const char* outOfMemoryText = "not enough memory";
constexpr const char* outOfMemoryLine = "not enough memory\r\n"; // the text alone, built without memory

// Keeps the nested C-call count balanced however the call is left.
struct NestedCCall {
    explicit NestedCCall(int32_t& count) : count(count) { ++count; }
    ~NestedCCall() { --count; }
    int32_t& count;
};
} // namespace

void LuaState::GrowCallInfo() {
    uint32_t newSize = callInfoSize * 2;
    auto* fresh = static_cast<LuaCallInfo*>(std::realloc(callInfos, sizeof(LuaCallInfo) * newSize));
    if (!fresh) throw std::bad_alloc();
    std::uninitialized_default_construct(fresh + callInfoSize, fresh + newSize);
    callInfos = fresh;
    callInfoSize = newSize;
    ci = callInfos + callDepth;
    endCi = callInfos + callInfoSize;
}

void LuaState::GrowCallInfoForCall() {
    if (callInfoSize > LuaMaxCallInfos) RaiseError("too many calls");
    if (callInfoSize * 2 > LuaMaxCallInfos) RaiseError("stack overflow");
    GrowCallInfo();
}

int LuaState::RunCFunction(const char* name, LuaValue* function) {
    return RunCFunction(name, function, global->CFunction(function->payload), 0);
}

int LuaState::RunCFunction(const char* name, LuaValue* function, LuaCFunction cFunction,
                           uint32_t extraState) {
    ptrdiff_t functionOffset = function - stack;
    NextCallInfo();
    while (stackLimit - top <= static_cast<ptrdiff_t>(LuaMinimumCFrameSlots))
        RelocateStack(stackSize < LuaMinimumCFrameSlots ? stackSize + 25 : stackSize * 2);
    return RunInCallInfo(name, stack + functionOffset, cFunction, extraState);
}

void LuaState::PreCallC(const char* name, LuaValue* function, int wanted) {
    // Yield refuses to suspend a C function called from C, so a negative count means none.
    int results = std::max(RunCFunction(name, function), 0);
    PostCall(wanted, top - results);
}

void LuaState::AdjustVarargs(const LuaProto& proto, LuaValue* firstArgument) {
    ptrdiff_t passed = top - firstArgument;
    if (passed < proto.parameterCount) {
        std::fill(top, firstArgument + proto.parameterCount, LuaValue{});
        top = firstArgument + proto.parameterCount;
        passed = proto.parameterCount;
    }
    LuaValue* extra = firstArgument + proto.parameterCount;
    int32_t extraCount = static_cast<int32_t>(top - extra);
    LuaTable& arg = global->NewTable();
    for (int32_t i = 0; i < extraCount; ++i)
        arg.SetInt(i + 1, extra[i]);
    arg.Set(LuaValue::String(global->NewStringFromText("count")),
            LuaValue::Number(static_cast<float>(extraCount)));
    *extra = LuaValue::Table(arg.index);
    top = extra + 1;
}

void LuaState::PreCallScript(const char* name, LuaValue* function) {
    ptrdiff_t functionOffset = function - stack;
    LuaProto& proto = *global->Closure(function->payload)->proto;
    NextCallInfo();
    // Room for the frame, and for the nil-filled parameters a vararg call adds first.
    CheckStack(static_cast<uint32_t>(proto.maxStackSize) + proto.parameterCount + 1);
    LuaValue* frameBase = stack + functionOffset + 1;
    if (proto.isVararg) AdjustVarargs(proto, frameBase);
    ci->base = frameBase;
    ci->top = frameBase + proto.maxStackSize;
    ci->savedPc = proto.code.data();
    ci->tailCalls = 0;
    ci->state = LuaCallSavedPc;
    ci->name = name;
    base = ci->base;
    if (top < ci->top) std::fill(top, ci->top, LuaValue{});
    top = ci->top;
}

void LuaState::PostCall(int wanted, LuaValue* firstResult) {
    ptrdiff_t resultOffset = (ci->base - 1) - stack;
    ptrdiff_t available = top - firstResult;
    // Padding with nils may reach past the stack when many results are wanted: make room first.
    if (wanted > available && stackLimit - (stack + resultOffset) <= wanted) {
        ptrdiff_t firstOffset = firstResult - stack;
        CheckStack(static_cast<uint32_t>(wanted));
        firstResult = stack + firstOffset;
    }
    LuaValue* result = stack + resultOffset;
    --ci;
    --callDepth;
    if (wanted < 0) {
        std::copy(firstResult, top, result);
        top = result + available;
    } else {
        ptrdiff_t copied = std::min<ptrdiff_t>(available, wanted);
        std::copy(firstResult, firstResult + copied, result);
        std::fill(result + copied, result + wanted, LuaValue{});
        top = result + wanted;
    }
    base = ci->base;
}

void LuaState::CallScript(const char* name, LuaValue* function, int wanted) {
    NestedCCall nested(nestedCCalls);
    if (nestedCCalls == LuaMaxNestedCCalls || nestedCCalls >= LuaMaxNestedCCalls + 25)
        RaiseError("C stack overflow");
    PreCallScript(name, function);
    LuaValue* firstResult = Execute();
    // Yields from below a C-to-script call are refused by Yield, so the frame has returned.
    PostCall(wanted, firstResult);
}

void LuaState::CallValue(const char* name, LuaValue* function, int wanted) {
    if (function->tag >= LuaTagFirstClass) {
        // A class value with a call handler is called through it, as the machine does.
        const LuaUserType* type = global->UserTypes().Find(function->tag);
        if (!type || !type->call) TypeError(*function, "call");
        *function = LuaValue::CFunction(global->InternCFunction(type->call));
    }
    if (function->tag == LuaTagCFunction)
        PreCallC(name, function, wanted);
    else if (function->tag == LuaTagFunction)
        CallScript(name, function, wanted);
    else
        TypeError(*function, "call");
    global->CheckCollector();
}

void LuaState::CallGenerator(LuaValue* function, int wanted) {
    // A script generator is counted by CallScript already; counting it twice would halve the
    // nesting that loops inside generators may reach.
    if (function->tag == LuaTagFunction) {
        CallValue(nullptr, function, wanted);
        return;
    }
    NestedCCall nested(nestedCCalls);
    CallValue(nullptr, function, wanted);
}

void LuaState::CloseUpValues(LuaValue* level) {
    while (openUpValues && openUpValues->v >= level) {
        LuaUpValue* cell = openUpValues;
        cell->value = *cell->v;
        cell->v = &cell->value;
        openUpValues = cell->next;
        cell->next = nullptr;
    }
}

int LuaState::Yield(int) {
    if (nestedCCalls > 0) RaiseError("Attempt to yield across metamethod/C-call boundary");
    if (!(ci->state & LuaCallIsC)) RaiseError("Yield called weirdly");
    if (ci == callInfos || (ci[-1].state & LuaCallIsC)) RaiseError("cannot yield a C function");
    if (top - base > 1) {
        *base = top[-1];
        top = base + 1;
    }
    ci->state |= LuaCallSuspended;
    return -1;
}

int LuaState::Resume(int count) {
    int32_t cCallsAtEntry = nestedCCalls;
    try {
        LuaValue* firstResult;
        if (ci != callInfos) {
            if (!(ci->state & LuaCallSuspended)) {
                LuaSendToErrorHook("Cannot resume non-suspended coroutine");
                return 1;
            }
            // The resumed values become the results of the yielding C function.
            LuaInstruction call = ci[-1].savedPc[-1];
            int wanted = static_cast<int>(LuaGetC(call)) - 1;
            ci->state &= ~LuaCallSuspended;
            PostCall(wanted, top - std::clamp<ptrdiff_t>(count, 0, top - base));
            if (wanted != -1) top = ci->top;
            firstResult = Execute();
        } else {
            if (count < 0 || count >= top - stack || top[-count - 1].tag != LuaTagFunction) {
                LuaSendToErrorHook("Cannot resume dead coroutine");
                return 1;
            }
            PreCallScript(nullptr, top - count - 1);
            firstResult = Execute();
        }
        if (firstResult) PostCall(-1, firstResult);
    } catch (const LuaException&) {
        // The failed code's frames are gone: the thread is left dead at its base record.
        RestoreCallDepth(0, cCallsAtEntry);
        global->CheckCollector();
        return 1;
    } catch (const std::bad_alloc&) {
        // No collection here: it needs memory itself, and the failure must not leave this call.
        ReportOutOfMemory();
        RestoreCallDepth(0, cCallsAtEntry);
        return 1;
    } catch (...) {
        RestoreCallDepth(0, cCallsAtEntry);
        throw;
    }
    global->CheckCollector();
    return 0;
}

void LuaState::DropUnfilledCall() {
    if (callDepth > 0 && !ci->base) {
        --ci;
        --callDepth;
    }
}

void LuaState::ReportOutOfMemory() noexcept {
    DropUnfilledCall();
    try {
        ReportError(outOfMemoryText);
    } catch (...) {
        // Building the traceback needs memory too; the bare text needs none.
        try {
            if (LuaErrorHook) LuaErrorHook(outOfMemoryLine);
        } catch (...) {
        }
    }
}

void LuaState::RestoreCallDepth(int32_t depth, int32_t nestedCCallsAtEntry) {
    DropUnfilledCall();
    if (callDepth > depth) {
        LuaValue* functionSlot = callInfos[depth + 1].base - 1;
        ci = callInfos + depth;
        callDepth = depth;
        base = ci->base;
        CloseUpValues(functionSlot);
        top = functionSlot;
    }
    nestedCCalls = nestedCCallsAtEntry;
}

int LuaState::CallProtected(const char* name, bool named, int nargs, int nresults) {
    if (nargs < 0 || nargs >= top - base ||
        (top[-nargs - 1].tag != LuaTagFunction && top[-nargs - 1].tag != LuaTagCFunction)) {
        // The text is built only here: a call itself allocates nothing before it is protected.
        LuaSendToErrorHook(named ? std::string(notFunctionText) + " with name " + (name ? name : "")
                                 : std::string(notFunctionText));
        return 1;
    }
    ptrdiff_t functionOffset = (top - nargs - 1) - stack;
    int32_t depth = callDepth;
    int32_t cCalls = nestedCCalls;
    // Whatever ends the call, its records go and the stack is cut back to the function's slot.
    auto unwind = [&] {
        RestoreCallDepth(depth, cCalls);
        if (top > stack + functionOffset) top = stack + functionOffset;
    };
    try {
        CallValue(name, stack + functionOffset, nresults);
    } catch (const LuaException&) {
        unwind();
        return 1;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        unwind();
        return 1;
    } catch (...) {
        // Not a script error: the state is made whole again and the caller gets the exception.
        unwind();
        throw;
    }
    return 0;
}

int LuaState::CallFunction(int nargs) {
    return CallProtected(nullptr, false, nargs, 0);
}

int LuaState::CallFunctionNamed(const char* name, int nargs, int nresults) {
    return CallProtected(name, true, nargs, nresults);
}

void LuaState::Call() {
    if (top == base || (top[-1].tag != LuaTagFunction && top[-1].tag != LuaTagCFunction))
        RaiseError("CallFunction was used on non-function type");
    CallValue(nullptr, top - 1, 0);
}
