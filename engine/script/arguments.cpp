// Argument checks and optional arguments of script C functions, with their fixed messages.
#include "script/global_state.h"
#include "script/state.h"

#include <string>

namespace {
std::string Number(int n) {
    return std::to_string(n);
}
} // namespace

// The count includes whatever lies in the frame, while the message counts as the script author
// does. With count 3, shown 2 and two values given, it reads wanted 2 got 2 - 3 + 2 = 1.
void LuaState::CheckArgCount(int count, int shown) const {
    int given = FrameCount();
    if (given != count)
        RaiseError("Incorrect number of paramters wanted " + Number(shown) + " got " +
                   Number(shown - count + given));
}

void LuaState::CheckArgCount2(int first, int shownFirst, int second, int shownSecond) const {
    int given = FrameCount();
    // The number reported as given is shifted by the first pair's difference alone, so both pairs
    // should differ by the same amount.
    if (given != first && given != second)
        RaiseError("Incorrect number of paramters wanted " + Number(shownFirst) + " or " +
                   Number(shownSecond) + " got " + Number(shownFirst - first + given));
}

void LuaState::CheckMinArgCount(int count, int shown) const {
    int given = FrameCount();
    // Extra arguments pass; only too few raise the error.
    if (given < count)
        RaiseError("Incorrect number of paramters wanted atleast " + Number(shown) + " got " +
                   Number(shown - count + given));
}

// Slots count from zero and stack indexes from one, so slot 1 reads ValueAt(2). The shown number
// only goes into the message.
void LuaState::ArgTypeError(int slot, int shown, const char* wanted) const {
    RaiseError("Paramter " + Number(shown) + " incorrect type wanted " + wanted + " got " +
               TypeName(ValueAt(slot + 1).tag));
}

void LuaState::ArgTypeError2(int slot, int shown, const char* wanted1, const char* wanted2) const {
    RaiseError("Paramter " + Number(shown) + " incorrect type wanted " + wanted1 + " or " + wanted2 +
               " got " + TypeName(ValueAt(slot + 1).tag));
}

// Index 1 holds self; a call written with '.' puts the first written argument there instead, hence
// the hint in the text.
void LuaState::SelfTypeError(const char* wanted) const {
    RaiseError(std::string("Self Parameter incorrect type wanted ") + wanted + " got " +
               TypeName(ValueAt(1).tag) + " did you forget to use ':' instead of '.'");
}

void LuaState::FieldTypeError(const char* name, const char* wanted) const {
    RaiseError(std::string("Paramter incorrect for \"") + name + "\"type wanted " + wanted + " got " +
               TypeName(ValueAt(3).tag));
}

void LuaState::NoMemberError(const char* className, const char* name) const {
    RaiseError(std::string(className) + " has no member named \"" + name + "\"");
}

void LuaState::GetOptionalString(int slot, int shown, std::string& out) const {
    LuaValue value = ValueAt(slot + 1);
    if (value.IsString()) {
        const LuaString& s = *global->String(value.payload);
        // Assigned by length, so zero bytes inside the script string are kept.
        out.assign(s.Text(), s.length);
    } else if (value.IsNil()) {
        out.clear();
    } else {
        // Numbers end up here too, as they are not converted to text. The output keeps its old
        // content then.
        ArgTypeError2(slot, shown, "String", "Nil");
    }
}

void LuaState::GetOptionalStringRef(CLuaObjectRef& holder) {
    // Works on the fixed index 2, the first argument after self, which is why the error below
    // passes slot 1 and shows 1. On a wrong type the holder keeps its old reference.
    LuaValue value = ValueAt(2);
    if (value.IsString())
        holder = global->MakeRef(value);
    else if (value.IsNil())
        holder.Reset();
    else
        ArgTypeError2(1, 1, "String", "Nil");
}

CLuaObjectRef LuaState::GetFunctionRef(int slot, int shown) {
    LuaValue value = ValueAt(slot + 1);
    // Script functions and C functions are both accepted; class values with a call handler are
    // not.
    if (value.tag != LuaTagFunction && value.tag != LuaTagCFunction) ArgTypeError(slot, shown, "Function");
    return global->MakeRef(value);
}

CLuaObjectRef LuaState::GetOptionalFunctionRef(int slot, int shown) {
    LuaValue value = ValueAt(slot + 1);
    // Nil gives an empty reference, which lets the caller tell an omitted function from a given
    // one.
    if (value.IsNil()) return {};
    if (value.tag != LuaTagFunction && value.tag != LuaTagCFunction)
        ArgTypeError2(slot, shown, "Function", "Nil");
    return global->MakeRef(value);
}

// Reads entries 1 to 4 of the table at index 3 and raises no type error of its own. A missing or
// non-number entry becomes 0, so {0.5, 1} gives 0.5, 1, 0, 0, and a non-table gives four zeros.
void LuaState::GetFourNumbers(float& a, float& b, float& c, float& d) const {
    float* out[4] = {&a, &b, &c, &d};
    const LuaTable* table = ToTable(3);
    for (int n = 0; n < 4; ++n) {
        LuaValue value = table ? table->GetInt(n + 1) : LuaValue{};
        *out[n] = value.IsNumber() ? value.AsNumber() : 0.0f;
    }
}
