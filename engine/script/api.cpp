// The stack operations of the script API: reading, pushing, tables, globals and handles.
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include "stx/number_cast.h"

#include <cstring>

// Gives engine code typed access to the values on a script state's stack. Readers look a value up
// by index and fall back to zero, an empty string or null when its type does not fit; pushers put
// a value on top, creating strings and tables in the global state. Table operations take their
// keys and values from the top of the stack and raise a script error for a non-table. A value held
// by another global state is imported before it is pushed.
float LuaState::ToNumber(int index) const {
    LuaValue value = ValueAt(index);
    return value.IsNumber() ? value.AsNumber() : 0.0f;
}

// The float goes through saturate_cast because a plain cast of a value outside the int32_t range
// is undefined in C++.
int32_t LuaState::ToInteger(int index) const {
    LuaValue value = ValueAt(index);
    return value.IsNumber() ? stx::saturate_cast<int32_t>(value.AsNumber()) : 0;
}

uint32_t LuaState::ToHandle(int index) const {
    LuaValue value = ValueAt(index);
    return value.tag == LuaTagHandle || value.tag >= LuaTagFirstClass ? value.payload : 0;
}

const char* LuaState::ToString(int index) {
    LuaValue value = ValueAt(index);
    if (value.IsNumber()) {
        // The new string replaces the number in its stack slot, so the stack refers to the text
        // returned below and a later read of this index finds a string.
        value = LuaValue::String(global->NumberToString(value.AsNumber()));
        *IndexToSlot(index) = value;
    }
    return value.IsString() ? global->String(value.payload)->Text() : "";
}

LuaTable* LuaState::ToTable(int index) const {
    LuaValue value = ValueAt(index);
    return value.IsTable() ? global->Table(value.payload) : nullptr;
}

int LuaState::PushString(const char* text) {
    if (!text) return PushNil();
    return Push(LuaValue::String(global->NewStringFromText(text)));
}

int LuaState::PushStdString(const std::string& text) {
    // The size is passed along, so zero bytes inside the text do not end it as they do in
    // PushString.
    return Push(LuaValue::String(global->NewString(text.data(), text.size())));
}

int LuaState::PushCFunction(LuaCFunction function) {
    return Push(LuaValue::CFunction(global->InternCFunction(function)));
}

int LuaState::PushNewTable() {
    return Push(LuaValue::Table(global->NewTable().index));
}

int LuaState::PushObject(const CLuaObjectRef& ref) {
    if (ref.IsEmpty()) return PushNil();
    return Push(ref.Global() == global ? ref.Value() : global->Import(*ref.Global(), ref.Value()));
}

CLuaObjectRef LuaState::MakeRef(int index) {
    return global->MakeRef(ValueAt(index));
}

// A number is not converted here, unlike in ToString: it gives an empty reference.
CLuaObjectRef LuaState::MakeStringRef(int index) {
    LuaValue value = ValueAt(index);
    return value.IsString() ? global->MakeRef(value) : CLuaObjectRef();
}

LuaTable& LuaState::Globals() const {
    return *global->Table(globals.payload);
}

namespace {
LuaTable& CheckedTable(const LuaState& state, LuaValue value) {
    // Raw table access from the engine: anything but a table is a script error, never a bad read.
    if (!value.IsTable()) state.TypeError(value, "index");
    return *state.global->Table(value.payload);
}
} // namespace

void LuaState::GetTable(int index) {
    LuaTable& table = CheckedTable(*this, ValueAt(index));
    // With an empty frame a nil key is pushed first, since top[-1] would otherwise lie below the
    // frame. The result then replaces the key, so the key is used up.
    if (top == base) PushNil();
    top[-1] = table.Lookup(top[-1]);
}

void LuaState::SetTable(int index) {
    // The table is found before the pair is popped, so a negative index counts the key and value
    // too: -3 is a table right below them.
    LuaTable& table = CheckedTable(*this, ValueAt(index));
    if (top - base < 2) RaiseError("SetTable needs a key and a value");
    table.Set(top[-2], top[-1]);
    top -= 2;
}

// The index is not read: the table must lie directly below the value. Only the value is popped, so
// further fields can be set on the same table.
void LuaState::SetField(int, const char* name) {
    if (top - base < 2) RaiseError("SetField needs a table and a value");
    LuaTable& table = CheckedTable(*this, top[-2]);
    table.Set(LuaValue::String(global->NewStringFromText(name)), top[-1]);
    --top;
}

int LuaState::GetGlobal(const char* name) {
    return Push(Globals().Get(LuaValue::String(global->NewStringFromText(name))));
}

void LuaState::GetGlobalAtTop() {
    if (top == base) PushNil();
    top[-1] = Globals().Lookup(top[-1]);
}

void LuaState::RegisterGlobalFunction(const char* name, LuaCFunction function) {
    Globals().Set(LuaValue::String(global->NewStringFromText(name)),
                  LuaValue::CFunction(global->InternCFunction(function)));
}

int LuaState::CopyTable(int index) {
    LuaTable& source = CheckedTable(*this, ValueAt(index));
    LuaTable& copy = global->NewTable();
    LuaTable::CopyMap copied;
    LuaTable::CopyDeep(*global, copy, source, copied);
    return Push(LuaValue::Table(copy.index));
}

// The builder records the state but not the table; the field setters expect that table on top of
// the stack when they are called.
int LuaState::PushNewTable(LuaTableBuilder& builder) {
    builder.state = this;
    return PushNewTable();
}

namespace {
void SetFieldOnTop(LuaTableBuilder& builder, const char* name, LuaValue value) {
    LuaState& state = *builder.state;
    // The push moves the table from -1 to -2, and SetField pops the value again, so the table is
    // back on top for the next field.
    state.Push(value);
    state.SetField(-2, name);
}
} // namespace

void LuaSetFieldInt(LuaTableBuilder& builder, const char* name, int32_t value) {
    // Script numbers are floats, so integers beyond 16777216 may be rounded: 16777217 is stored as
    // 16777216.
    SetFieldOnTop(builder, name, LuaValue::Number(static_cast<float>(value)));
}

void LuaSetFieldString(LuaTableBuilder& builder, const char* name, const char* value) {
    LuaState& state = *builder.state;
    SetFieldOnTop(builder, name,
                  value ? LuaValue::String(state.global->NewStringFromText(value)) : LuaValue{});
}

void LuaSetFieldBoolean(LuaTableBuilder& builder, const char* name, bool value) {
    SetFieldOnTop(builder, name, LuaValue::Boolean(value));
}

// Moves the top value of the engine's main state onto this state. An empty frame there, or no main
// state, gives nil.
void LuaState::PopValue() {
    LuaState* main = LuaEngineMainState;
    if (!main || main->top == main->base) {
        PushNil();
        return;
    }
    LuaValue value = *--main->top;
    Push(main->global == global ? value : global->Import(*main->global, value));
}

bool LuaState::GetValueAt(int index) const {
    const LuaState& main = LuaEngineMainState ? *LuaEngineMainState : *this;
    // The index refers to the main state's frame when there is a main state, not to this one.
    // Nothing is pushed: the result tells whether that value equals the one on top.
    return main.FrameCount() > 0 && LuaRawEqual(main.ValueAt(-1), main.ValueAt(index));
}

// Returns true when the text differs from the held string, with null text standing for no string:
// a held "red" against "red" gives false, against null true.
bool ReadStringProperty(const CLuaObjectRef& holder, const char* text) {
    LuaValue value = holder.Value();
    if (!value.IsString()) return text != nullptr;
    if (!text) return true;
    const LuaString& s = *holder.Global()->String(value.payload);
    // Lengths are compared first, so memcmp never reads past the end of the text.
    return std::strlen(text) != s.length || std::memcmp(text, s.Text(), s.length) != 0;
}
