// Helpers for the script tests: a captured error hook and hand-assembled script functions.
#pragma once

#include "script/error.h"
#include "script/global_state.h"
#include "script/opcodes.h"
#include "script/state.h"

#include <string>
#include <vector>

namespace test {

// Captures every error text while it lives and restores the process-wide hooks afterwards.
class CapturedErrors {
public:
    // The initializer list reads both hooks before the body overwrites them, so the destructor can
    // put the old pair back. Clearing the shared list keeps texts from an earlier test out of
    // Last(); it would also wipe those of an enclosing instance.
    CapturedErrors() : savedHook_(LuaErrorHook), savedDefault_(LuaDefaultErrorHook) {
        texts().clear();
        LuaErrorHook = LuaDefaultErrorHook = &Capture;
    }
    ~CapturedErrors() {
        LuaErrorHook = savedHook_;
        LuaDefaultErrorHook = savedDefault_;
    }
    // The list is a function-local static because Capture has no instance to write to. Its texts
    // outlive the object that captured them, until the next instance is constructed.
    static std::vector<std::string>& texts() {
        static std::vector<std::string> captured;
        return captured;
    }
    static std::string Last() { return texts().empty() ? std::string() : texts().back(); }

private:
    static void Capture(const char* text) { texts().emplace_back(text); }
    LuaErrorHookFunction savedHook_;
    LuaErrorHookFunction savedDefault_;
};

// A state opened with the capturing hook in place.
struct OpenedState {
    // Must stay declared before state: members are built in order and destroyed in reverse, so the
    // hook covers both Open and the state's teardown.
    CapturedErrors errors;
    LuaState state;
    OpenedState() { state.Open(); }
    LuaGlobalState& global() { return *state.global; }
};

// Assembles a prototype instruction by instruction, with one line entry per instruction.
class ProtoBuilder {
public:
    explicit ProtoBuilder(LuaState& state, const char* file = "test.fus", int32_t lineDefined = -1)
        : global_(*state.global), proto_(global_.NewProto()) {
        // This is source file 0, the one Op assumes by default; the first File call adds number 1.
        proto_.sourceFiles.push_back(global_.NewStringFromText(file));
        proto_.lineDefined = lineDefined;
    }
    // RK operand or Bx index of a constant.
    uint32_t K(const char* text) { return Add(LuaValue::String(global_.NewStringFromText(text))); }
    uint32_t K(float number) { return Add(LuaValue::Number(number)); }
    static uint32_t RK(uint32_t k) { return LuaFirstConstantOperand + k; }

    ProtoBuilder& Op(LuaInstruction instruction, uint32_t line = 1, uint32_t file = 0) {
        proto_.code.push_back(instruction);
        proto_.lineInfo.push_back((file << 24) | line);
        return *this;
    }
    ProtoBuilder& Local(const char* name, int32_t first, int32_t end) {
        proto_.localVariables.push_back({global_.NewStringFromText(name), first, end});
        return *this;
    }
    ProtoBuilder& File(const char* name) {
        proto_.sourceFiles.push_back(global_.NewStringFromText(name));
        return *this;
    }
    ProtoBuilder& Parameters(uint8_t count, bool vararg) {
        proto_.parameterCount = count;
        proto_.isVararg = vararg;
        return *this;
    }
    ProtoBuilder& MaxStack(uint8_t size) {
        proto_.maxStackSize = size;
        return *this;
    }
    LuaProto& proto() { return proto_; }
    LuaValue NewClosure() { return LuaValue::Function(global_.NewClosure(proto_).index); }

private:
    uint32_t Add(LuaValue value) {
        proto_.constants.push_back(value);
        return static_cast<uint32_t>(proto_.constants.size() - 1);
    }
    // Both members refer into the state passed in, so a builder must not outlive it. global_ comes
    // first because the initializer of proto_ uses it.
    LuaGlobalState& global_;
    LuaProto& proto_;
};

inline LuaInstruction ABC(LuaOpCode op, uint32_t a, uint32_t b, uint32_t c) {
    return LuaCreateABC(op, a, b, c);
}
inline LuaInstruction ABx(LuaOpCode op, uint32_t a, uint32_t bx) {
    return LuaCreateABx(op, a, bx);
}
inline LuaInstruction AsBx(LuaOpCode op, uint32_t a, int32_t sbx) {
    return LuaCreateAsBx(op, a, sbx);
}

// Stores a value under a global name (declaring the global).
inline void SetGlobal(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

inline std::string StringOf(LuaState& state, LuaValue value) {
    // A value of another type gives a marker text, so its payload is not mistaken for a string
    // index and a failed comparison stays readable.
    return value.IsString() ? state.global->String(value.payload)->Text() : std::string("<not a string>");
}

} // namespace test
