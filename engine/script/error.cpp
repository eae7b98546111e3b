// The error hook and the internal-error path.
#include "script/error.h"

// Texts leave through a replaceable function pointer, and an internal error sends its text before
// throwing, since the exception carries only a status.
LuaErrorHookFunction LuaErrorHook = nullptr;
LuaErrorHookFunction LuaDefaultErrorHook = nullptr;

void LuaSendToErrorHook(const std::string& text) {
    if (LuaErrorHook) LuaErrorHook(text.c_str());
}

void LuaInternalError(const char* text) {
    LuaSendToErrorHook(std::string("Lua Internal Error ") + text + "\r\n");
    throw LuaException(LuaStatusRunTime);
}
