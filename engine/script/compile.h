// The compiler's entry point as the binding API calls it.
#pragma once

#include <cstddef>

class LuaGlobalState;
struct LuaProto;

// Compiles one chunk into its main prototype (line defined left to the caller). A compile error
// has been reported through the error hook when the LuaException (status 3) leaves it.
LuaProto& LuaCompile(LuaGlobalState& global, const char* buffer, size_t size, const char* chunkName);
