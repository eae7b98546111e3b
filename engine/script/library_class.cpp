// The library's class table and the stack tables it makes (also pushed by engine bindings).
#include "script/global_state.h"
#include "script/library_registry.h"
#include "script/state.h"

#include "stx/number_cast.h"

#include <cstring>

namespace {

// Gives scripts a stack built from an ordinary table. Items sit under the keys 1, 2, 3 and so on,
// and the field _last holds the top index. The table carries its own methods as fields, and each
// of them passes argument 1 through Self before touching anything. PushNewStack sets up the fields
// that the methods rely on.
LuaValue Field(LuaState& state, const LuaTable& table, const char* name) {
    return table.Get(LuaValue::String(state.global->NewStringFromText(name)));
}

void StoreField(LuaState& state, LuaTable& table, const char* name, LuaValue value) {
    table.Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

// Argument 1 must be a table whose _class is "stack".
LuaTable& Self(LuaState& state) {
    LuaTable* table = state.ToTable(1);
    if (table) {
        LuaValue kind = Field(state, *table, "_class");
        if (kind.IsString() && std::strcmp(state.global->String(kind.payload)->Text(), "stack") == 0)
            return *table;
    }
    // No return follows, so this call must not come back.
    state.SelfTypeError("stack");
}

// A _last that is not a number, which a script can cause by assigning the field, reads as an empty
// stack.
float LastOf(LuaState& state, const LuaTable& table) {
    LuaValue last = Field(state, table, "_last");
    return last.IsNumber() ? last.AsNumber() : 0.0f;
}

int Last(LuaState* state) {
    LuaTable& self = Self(*state);
    state->CheckArgCount(1, 0);
    state->Push(Field(*state, self, "_last"));
    return 1;
}

int PushItem(LuaState* state) {
    LuaTable& self = Self(*state);
    state->CheckArgCount(2, 1);
    // With _last at 2 the item goes to key 3 and _last becomes 3.
    float n = LastOf(*state, self) + 1.0f;
    self.Set(LuaValue::Number(n), state->ValueAt(2));
    StoreField(*state, self, "_last", LuaValue::Number(n));
    return 0;
}

int Pop(LuaState* state) {
    LuaTable& self = Self(*state);
    int32_t n = stx::saturate_cast<int32_t>(LastOf(*state, self));
    // An empty stack yields nil and leaves _last alone, so it never drops below 0 here.
    if (n < 1) return state->PushNil(), 1;
    state->Push(self.GetInt(n));
    // Clearing the slot stops the table from holding on to the popped item.
    self.SetInt(n, LuaValue{});
    StoreField(*state, self, "_last", LuaValue::Number(static_cast<float>(n - 1)));
    return 1;
}

int Stack(LuaState* state) {
    state->CheckArgCount(0, 0);
    state->PushNewStack();
    return 1;
}

constexpr LuaLibraryFunction functions[] = {
    {"stack", Stack},
};

} // namespace

int LuaState::PushNewStack() {
    LuaTable& table = global->NewTable();
    // Self compares this text, so the two spellings must stay the same.
    StoreField(*this, table, "_class", LuaValue::String(global->NewStringFromText("stack")));
    StoreField(*this, table, "_last", LuaValue::Number(0.0f));
    StoreField(*this, table, "last", LuaValue::CFunction(global->InternCFunction(Last)));
    StoreField(*this, table, "push", LuaValue::CFunction(global->InternCFunction(PushItem)));
    StoreField(*this, table, "pop", LuaValue::CFunction(global->InternCFunction(Pop)));
    return Push(LuaValue::Table(table.index));
}

std::span<const LuaLibraryFunction> LuaClassFunctions() {
    return functions;
}
