// The script functions get_local_saved_data and set_local_saved_data.
#include "bindings/script_binding_helpers.h"
#include "userdata/local_saved_data.h"

#include "script/state.h"

namespace {

int GetLocalSavedData(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string key = LuaCheckStdString(*state, 0, 1);
    bool boolValue = false;
    float floatValue = 0.0f;
    std::string stringValue;
    // A missing key comes back as -1, which matches no case, so the default branch answers nil.
    // Only the out value matching the returned code is read.
    switch (local_saved_data_store->get_value(key, boolValue, floatValue, stringValue)) {
    case local_saved_data::type_bool:
        state->PushBoolean(boolValue);
        break;
    case local_saved_data::type_float:
        state->PushNumber(floatValue);
        break;
    case local_saved_data::type_string:
        state->PushStdString(stringValue);
        break;
    default:
        state->PushNil();
    }
    // Each branch pushes one value, nil included, so the script gets exactly one result.
    return 1;
}

// The second argument's kind picks the setter, tested in the order boolean, number, string.
int SetLocalSavedData(LuaState* state) {
    state->CheckArgCount(2, 2);
    const std::string key = LuaCheckStdString(*state, 0, 1);
    // Values of other types are ignored without an error.
    if (state->IsBoolean(2))
        local_saved_data_store->set_bool(key, state->ToBoolean(2));
    else if (state->IsNumber(2))
        local_saved_data_store->set_float(key, state->ToNumber(2));
    else if (state->IsString(2))
        local_saved_data_store->set_string(key, LuaCheckStdString(*state, 1, 2));
    // Nothing is returned to the script, so a refused key or string shows only in the setter's log
    // line.
    return 0;
}

} // namespace

void local_saved_data::register_script_functions(LuaState& state) {
    state.RegisterGlobalFunction("get_local_saved_data", &GetLocalSavedData);
    state.RegisterGlobalFunction("set_local_saved_data", &SetLocalSavedData);
}
