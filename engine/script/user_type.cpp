// Registration of script-visible classes.
#include "script/user_type.h"

#include "script/error.h"

// Appends a class entry whose index is its position in the vector, so Find can map a tag straight
// back.
LuaUserType& LuaUserTypeRegistry::Register(const char* name) {
    if (entries_.size() >= capacity) LuaInternalError("too many script classes (limit=1024)");
    LuaUserType& entry = entries_.emplace_back();
    entry.index = static_cast<uint32_t>(entries_.size() - 1);
    entry.name = name;
    return entry;
}
