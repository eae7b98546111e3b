// Argument reading for the user-data script functions.
#include "online/script_arguments.h"

#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"

// Each reader checks the type of one script argument, raises the script's type error on a
// mismatch, and otherwise converts the value to a C++ type. The error takes the zero-based index
// as well as the 1-based position.
std::string CheckStringArgument(LuaState& state, int position) {
    const LuaValue value = state.ValueAt(position);
    if (!value.IsString()) state.ArgTypeError(position - 1, position, "String");
    const LuaString& text = *state.global->String(value.payload);
    // The length is passed along so that zero bytes inside the text survive.
    return std::string(text.Text(), text.length);
}

namespace {
float CheckNumber(LuaState& state, int position) {
    if (!state.IsNumber(position)) state.ArgTypeError(position - 1, position, "Number");
    return state.ToNumber(position);
}
} // namespace

int32_t CheckIntegerArgument(LuaState& state, int position) {
    return stx::saturate_cast<int32_t>(CheckNumber(state, position));
}

uint32_t CheckUnsignedArgument(LuaState& state, int position) {
    // Going through 64 bits makes -1 become 4294967295 instead of being clamped to 0.
    return static_cast<uint32_t>(stx::saturate_cast<int64_t>(CheckNumber(state, position)));
}

bool CheckBooleanArgument(LuaState& state, int position) {
    if (!state.IsBoolean(position)) state.ArgTypeError(position - 1, position, "Boolean");
    return state.ToBoolean(position);
}
