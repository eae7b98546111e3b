// A script thread: its value stack, its call records, and every operation of the script API.
//
// Design note: the call protocol between this file's calls and the machine (vm.cpp).
// - A frame is a LuaCallInfo: base is the slot after the called function, top the frame's end.
//   Record 0 is the thread's base record, a C frame; a thread nests at most 4096 records.
// - C-to-script calls (CallScript) recurse on the C stack and count toward the 200 nested C calls;
//   script-to-script calls stay inside one Execute loop: the caller saves its position in savedPc,
//   sets Calling, and RETURN hands results back through PostCall.
// - Execute runs the current frame from savedPc and stores its position back into savedPc before
//   every instruction that can raise, allocate or call out (the rest cannot be seen running), so
//   tracebacks read the exact instruction of every frame. (The livePc pointer and its flag stay
//   for records that publish a position held elsewhere; the machine does not.)
// - The machine calls C functions inline through RunCFunction; a negative count is a yield:
//   Execute returns null and leaves the C record current and suspended. Resume later turns the
//   values it is given into that function's results and re-enters Execute.
// - Errors go through RaiseError (text and traceback to the hook, then LuaException); protected
//   entry points catch it and cut the records back with RestoreCallDepth.
#pragma once

#include "script/collector.h"
#include "script/function.h"
#include "script/string.h"
#include "script/user_type.h"
#include "script/value.h"

#include <cstdint>
#include <memory>
#include <string>

class LuaGlobalState;
struct LuaTable;

enum LuaCallState : uint32_t {
    LuaCallIsC = 1,        // a C function's frame
    LuaCallLivePc = 2,     // livePc points at the machine's running position
    LuaCallCalling = 4,    // a script-to-script call is in progress from this frame
    LuaCallSavedPc = 8,    // savedPc is valid
    LuaCallSuspended = 16, // suspended by a yield
    LuaCallHandler = 32,   // a user-class handler called by the machine (hidden from tracebacks)
};

// One active call. Positions point at the next instruction to run, so the current instruction is
// the one before.
struct LuaCallInfo {
    LuaValue* base = nullptr;
    LuaValue* top = nullptr; // the frame's end
    uint32_t state = 0;
    const LuaInstruction* savedPc = nullptr;
    const LuaInstruction* const* livePc = nullptr;
    int32_t tailCalls = 0;
    const char* name = nullptr; // call name given by CallFunctionNamed, else null
    // The running script closure, noted by the machine when it enters the frame, so a return
    // resumes the caller without looking it up again.
    LuaClosure* closure = nullptr;
};

constexpr uint32_t LuaInitialStackSize = 45;
constexpr uint32_t LuaStackSlack = 5; // slots kept free above the limit of a new state
constexpr uint32_t LuaInitialCallInfos = 8;
constexpr uint32_t LuaMinimumCFrameSlots = 20;
constexpr uint32_t LuaMaxCallInfos = 4096;
constexpr int32_t LuaMaxNestedCCalls = 200;

class LuaState {
public:
    LuaState() = default;
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Builds the stack, a new global state owned by this state, the globals table, the reserved
    // words and the built-in library.
    void Open();
    // Open, then an empty globals table: for data files run as scripts, which must reach nothing
    // but what the caller registers afterwards.
    void OpenSandbox();
    // A coroutine sharing the engine's main state's globals (or `asker`'s when no main state is
    // set); it never owns the global state.
    static std::unique_ptr<LuaState> NewThread(LuaState& asker);
    // Leaves the thread set and, for the owner, destroys the global state.
    void Close();

    // Stack geometry (state.cpp).
    void InitStack();
    // Makes room for n values above the top; returns the displacement in slots.
    ptrdiff_t CheckStack(uint32_t n);
    void IncrementTop() {
        if (stackLimit - top <= 1) RelocateStack(stackSize < 1 ? stackSize + 6 : 2 * stackSize);
        ++top;
    }
    void SetTop(LuaValue* slot);
    void SetTopIndex(int index);
    // The slot an API index names: i >= 1 is base + i - 1, i <= 0 is top + i.
    LuaValue* IndexToSlot(int index) const { return index >= 1 ? base + (index - 1) : top + index; }
    // The value at an API index, nil outside base .. top - 1.
    LuaValue ValueAt(int index) const {
        ptrdiff_t count = top - base;
        if (index >= 1) return index <= count ? base[index - 1] : LuaValue{};
        return index < 0 && -static_cast<ptrdiff_t>(index) <= count ? top[index] : LuaValue{};
    }
    int FrameCount() const { return static_cast<int>(top - base); }
    const char* TypeName(uint32_t tag) const;

    // Calls and coroutines (call.cpp).
    // Enters a fresh, empty record above the current one (growing the records, or raising past the
    // nesting limit, when none is free).
    void NextCallInfo() {
        if (ci + 1 == endCi) GrowCallInfoForCall();
        ++ci;
        ++callDepth;
        *ci = LuaCallInfo{};
    }
    void GrowCallInfo();
    void PreCallC(const char* name, LuaValue* function, int wanted);
    // Enters a record for the C function in `function` and runs it; returns its result count (the
    // results are the topmost values) or -1 when it yielded. The record stays current.
    int RunCFunction(const char* name, LuaValue* function);
    int RunCFunction(const char* name, LuaValue* function, LuaCFunction cFunction, uint32_t extraState);
    // RunCFunction's last step: fills the fresh current record for the C function in `function`,
    // whose stack room was made, and runs it.
    int RunInCallInfo(const char* name, LuaValue* function, LuaCFunction cFunction, uint32_t extraState) {
        ci->base = function + 1;
        ci->top = top + LuaMinimumCFrameSlots;
        ci->state = LuaCallIsC | extraState;
        ci->name = name;
        base = ci->base;
        int results = cFunction(this);
        // A C function cannot hand back more values than its frame holds.
        int held = static_cast<int>(top - base);
        return results < 0 ? -1 : results < held ? results : held;
    }
    // Runs a class handler in a hidden C record above the running frame with `count` arguments;
    // returns its result count (-1 when it tried to yield) and its first result in `result`.
    int CallHandler(LuaCFunction handler, const LuaValue* arguments, int count, LuaValue& result);
    // The machine's handler calls: a get handler must give 1 result, a set handler none, a
    // comparison handler a boolean; anything else is "Can not !Internal Error! type <class>".
    LuaValue CallGetHandler(const LuaUserType& type, LuaValue object, LuaValue key);
    void CallSetHandler(const LuaUserType& type, LuaValue object, LuaValue key, LuaValue value);
    void PreCallScript(const char* name, LuaValue* function);
    void AdjustVarargs(const LuaProto& proto, LuaValue* firstArgument);
    void PostCall(int wanted, LuaValue* firstResult);
    void CallScript(const char* name, LuaValue* function, int wanted);
    void CallValue(const char* name, LuaValue* function, int wanted);
    // A generic for's call of its generator. The loop instruction cannot be resumed halfway, so the
    // call counts as a nested C call and a yield inside the generator is refused, never lost.
    void CallGenerator(LuaValue* function, int wanted);
    void CloseUpValues(LuaValue* level);
    int Yield(int count);
    int Resume(int count);
    // Cuts the records back to `depth` after a failed call (a record entered but never filled,
    // when an allocation failed while entering it, is dropped first).
    void RestoreCallDepth(int32_t depth, int32_t nestedCCallsAtEntry = 0);
    // An allocation failure inside a protected call: "not enough memory" with the traceback of the
    // failed code goes to the error hook (the bare text when even that cannot be built).
    void ReportOutOfMemory() noexcept;
    LuaCallInfo* BaseCallInfo() const { return callInfos; }

    // Errors and traceback (traceback.cpp).
    std::string Traceback() const;
    void ReportError(const std::string& message) const;
    [[noreturn]] void RaiseError(const std::string& message) const;
    [[noreturn]] void TypeError(LuaValue value, const char* operation) const;
    [[noreturn]] void ArithError(LuaValue a, LuaValue b) const;
    [[noreturn]] void CompareError(LuaValue a, LuaValue b) const;
    // "Can not <operation> type <T>": the name the engine's bindings use for TypeError.
    [[noreturn]] void OperationError(LuaValue value, const char* operation) const {
        TypeError(value, operation);
    }

    // Argument checks of C functions (arguments.cpp). A slot counts from 0 at the frame's base;
    // the shown numbers are what the message prints, so a method can leave its self out.
    void CheckArgCount(int count, int shown) const;
    void CheckArgCount2(int first, int shownFirst, int second, int shownSecond) const;
    void CheckMinArgCount(int count, int shown) const;
    [[noreturn]] void ArgTypeError(int slot, int shown, const char* wanted) const;
    [[noreturn]] void ArgTypeError2(int slot, int shown, const char* wanted1, const char* wanted2) const;
    [[noreturn]] void SelfTypeError(const char* wanted) const;
    [[noreturn]] void FieldTypeError(const char* name, const char* wanted) const;
    [[noreturn]] void NoMemberError(const char* className, const char* name) const;
    // A string argument, "" when absent or nil.
    void GetOptionalString(int slot, int shown, std::string& out) const;
    // Argument 2 as a held string; nil or absent empties the holder.
    void GetOptionalStringRef(CLuaObjectRef& holder);
    CLuaObjectRef GetFunctionRef(int slot, int shown);
    CLuaObjectRef GetOptionalFunctionRef(int slot, int shown);
    // Elements 1 to 4 of the table in argument 3 as floats (0 for non-numbers; all 0 without a table).
    void GetFourNumbers(float& a, float& b, float& c, float& d) const;

    // The machine (vm.cpp): runs the current script frame; returns the first result's slot when the
    // frame entered from outside returns, or null when a C function yielded.
    LuaValue* Execute();
    // The loop itself, built twice: without a time limit it carries no clock check at all.
    template <bool Limited> LuaValue* ExecuteLoop(uint32_t timeLimit);
    // The run-time limit of a run starting now: the state's own, cut to what is left before the
    // global state's deadline; 0 for none.
    uint32_t RunTimeLimit() const;
    void CollectInFrame();

    // Values on the stack (api.cpp).
    uint32_t Type(int index) const { return ValueAt(index).tag; }
    bool IsNil(int index) const { return Type(index) == LuaTagNil; }
    bool IsBoolean(int index) const { return Type(index) == LuaTagBoolean; }
    bool IsHandle(int index) const { return Type(index) == LuaTagHandle; }
    bool IsNumber(int index) const { return Type(index) == LuaTagNumber; }
    bool IsString(int index) const { return Type(index) == LuaTagString; }
    bool IsTable(int index) const { return Type(index) == LuaTagTable; }
    bool IsScriptFunction(int index) const { return Type(index) == LuaTagFunction; }
    bool IsCFunction(int index) const { return Type(index) == LuaTagCFunction; }
    float ToNumber(int index) const;
    int32_t ToInteger(int index) const;
    bool ToBoolean(int index) const { return ValueAt(index).IsTrue(); }
    uint32_t ToHandle(int index) const;
    // A string's characters; a number becomes its "%.5g" string in place; "" otherwise.
    const char* ToString(int index);
    LuaTable* ToTable(int index) const;

    int Push(LuaValue value) {
        *top = value;
        IncrementTop();
        return FrameCount();
    }
    int PushNil() { return Push(LuaValue::Nil()); }
    int PushBoolean(bool b) { return Push(LuaValue::Boolean(b)); }
    int PushNumber(float f) { return Push(LuaValue::Number(f)); }
    int PushHandle(uint32_t word) { return Push(LuaValue::Handle(word)); }
    int PushByte(uint8_t byte) { return PushNumber(static_cast<float>(byte)); }
    int PushUnsigned(uint32_t value) { return PushNumber(static_cast<float>(value)); }
    int PushValue(int index) { return Push(ValueAt(index)); }
    int PushString(const char* text);
    int PushStdString(const std::string& text);
    // A string already interned in this state's global state.
    int PushString(const LuaString& text) { return Push(LuaValue::String(text.index)); }
    int PushCFunction(LuaCFunction function);
    // The held value; nil for an empty holder. A holder made in another global state is imported
    // (its indices name nothing here).
    int PushObject(const CLuaObjectRef& ref);
    int PushNewTable();
    // Pushes a new table and points the builder at this state, for the LuaSetField* steps.
    int PushNewTable(struct LuaTableBuilder& builder);
    // A new stack table (the library's class.stack): _class, _last and the last, push and pop methods.
    int PushNewStack();
    // Moves the topmost value of the engine's main state onto this state.
    void PopValue();
    // On the engine's main state: whether its topmost value and the value at index are raw-equal.
    bool GetValueAt(int index) const;
    CLuaObjectRef MakeRef(int index);
    CLuaObjectRef MakeStringRef(int index);

    // Tables and globals: raw lookups and stores, no handler, read-only or strict checks.
    void GetTable(int index);
    void SetTable(int index);
    void SetField(int index, const char* name);
    int GetGlobal(const char* name);
    void GetGlobalAtTop();
    void RegisterGlobalFunction(const char* name, LuaCFunction function);
    int CopyTable(int index);
    LuaTable& Globals() const;

    // Compiling and running text (load.cpp): 0 on success, 1 after a reported failure.
    int LoadBuffer(const char* buffer, size_t size, const char* chunkName);
    int DoString(const char* text, const char* chunkName);

    // Protected and unprotected calls.
    int CallFunction(int nargs);
    int CallFunction(int nargs, int nresults) { return CallProtected(nullptr, false, nargs, nresults); }
    int CallFunctionNamed(const char* name, int nargs, int nresults);
    void Call();

    // Frees the value stack and the call records and leaves both empty (the last step of a state's
    // destruction; Close does it too).
    void FreeStacks();

    static constexpr const char* notFunctionText = "CallFunction was used on non-function type";

    // Fields, in the documented order.
    LuaValue* top = nullptr;        // first free slot
    LuaValue* base = nullptr;       // first slot of the running function's frame
    LuaValue* stackLimit = nullptr; // last usable slot
    LuaValue* stack = nullptr;
    uint32_t stackSize = 0;
    LuaCallInfo* ci = nullptr;
    LuaCallInfo* endCi = nullptr;
    LuaCallInfo* callInfos = nullptr;
    uint32_t callInfoSize = 0;
    int32_t callDepth = 0;
    int32_t nestedCCalls = 0;
    LuaValue globals;
    LuaUpValue* openUpValues = nullptr; // highest stack slot first
    LuaGlobalState* global = nullptr;
    uint32_t executionTimeLimit = 0; // milliseconds, 0 = none

private:
    // `named`: the call came through CallFunctionNamed, whose refusal of a non-function names it.
    int CallProtected(const char* name, bool named, int nargs, int nresults);
    void RelocateStack(uint32_t newSize);
    void DropUnfilledCall();
    void GrowCallInfoForCall();
    bool ownsGlobal_ = false;
    bool registered_ = false;
};

// The one-word record through which engine code fills the table on top of a state's stack.
struct LuaTableBuilder {
    LuaState* state = nullptr;
};
void LuaSetFieldInt(LuaTableBuilder& builder, const char* name, int32_t value);
void LuaSetFieldString(LuaTableBuilder& builder, const char* name, const char* value);
void LuaSetFieldBoolean(LuaTableBuilder& builder, const char* name, bool value);

// False when the holder holds a string equal to text, or holds no string and text is null: a
// "has changed" test for string properties.
bool ReadStringProperty(const CLuaObjectRef& holder, const char* text);

// Restores the top of a state to where it was when the guard was made.
class LuaStackGuard {
public:
    explicit LuaStackGuard(LuaState& state) : state_(state), saved_(state.FrameCount()) {}
    ~LuaStackGuard() { state_.SetTopIndex(saved_); }
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

private:
    LuaState& state_;
    int saved_;
};

// The engine's main state: threads take its globals, and values move from it to triggers.
// The engine sets it when it opens its main state and clears it at close.
extern LuaState* LuaEngineMainState;
