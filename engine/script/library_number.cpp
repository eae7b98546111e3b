// The library's number table: number.from and number.is.
#include "script/library_registry.h"
#include "script/state.h"
#include "script/string.h"

#include <cstdlib>

namespace {

int From(LuaState* state) {
    state->CheckArgCount(1, 1);
    const LuaString& text = LuaLibraryString(*state, 0);
    // strtod stops at the first character it cannot use; no number at all gives 0.
    state->PushNumber(static_cast<float>(std::strtod(text.Text(), nullptr)));
    return 1;
}

int Is(LuaState* state) {
    state->CheckArgCount(1, 1);
    state->PushBoolean(state->IsNumber(1));
    return 1;
}

constexpr LuaLibraryFunction functions[] = {
    {"from", From},
    {"is", Is},
};

} // namespace

std::span<const LuaLibraryFunction> LuaNumberFunctions() {
    return functions;
}
