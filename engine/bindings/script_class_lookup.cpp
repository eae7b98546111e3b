// Finding a registered script class by name in one script state.
#include "bindings/script_class_lookup.h"

#include "script/global_state.h"
#include "script/state.h"

#include <cstring>

uint32_t FindScriptClassTag(const LuaState& state, const char* name) {
    const LuaUserTypeRegistry& registry = state.global->UserTypes();
    for (uint32_t index = registry.Size(); index-- > 0;) {
        const LuaUserType& type = *registry.Find(LuaTagFirstClass + index);
        if (type.name == name || (type.name && std::strcmp(type.name, name) == 0))
            return LuaTagFirstClass + index;
    }
    return 0;
}
