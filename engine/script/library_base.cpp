// The library's global functions: pointer_make, throw_error, pick_return, get_type_name.
#include "script/global_state.h"
#include "script/library_registry.h"
#include "script/state.h"

#include "stx/number_cast.h"

#include <string>

namespace {

int PointerMake(LuaState* state) {
    state->CheckArgCount(4, 4);
    uint32_t word = 0;
    for (int slot = 0; slot < 4; ++slot) {
        int32_t part = stx::saturate_cast<int32_t>(LuaLibraryNumber(*state, slot));
        word = (word << 8) | (static_cast<uint32_t>(part) & 255u);
    }
    return state->PushHandle(word), 1;
}

int ThrowError(LuaState* state) {
    state->CheckArgCount(1, 1);
    const LuaString& message = LuaLibraryString(*state, 0);
    state->RaiseError(std::string(message.Text(), message.length));
}

int PickReturn(LuaState* state) {
    // A non-number counts as 0 and so picks itself; a position outside the arguments gives nil.
    int32_t n = state->IsNumber(1) ? stx::saturate_cast<int32_t>(state->ToNumber(1)) : 0;
    LuaValue picked = n >= 0 && n < state->FrameCount() ? state->ValueAt(n + 1) : LuaValue{};
    state->Push(picked);
    return 1;
}

int GetTypeName(LuaState* state) {
    state->CheckArgCount(1, 1);
    state->PushString(state->TypeName(state->Type(1)));
    return 1;
}

constexpr LuaLibraryFunction functions[] = {
    {"pointer_make", PointerMake},
    {"throw_error", ThrowError},
    {"pick_return", PickReturn},
    {"get_type_name", GetTypeName},
};

} // namespace

std::span<const LuaLibraryFunction> LuaBaseFunctions() {
    return functions;
}
