// The compiler's entry point: source text of one chunk into its main function's prototype.
#pragma once

#include <cstddef>

class LuaGlobalState;
struct LuaProto;

// Compiles `buffer` (`size` bytes; the chunk name names it in messages and line entries, "?" when
// null) into a tree of prototypes made in `global`. A compile error goes to the error hook as
// "Compile Error on line <l> in <file>, <message> near '<token>'" and throws LuaException with the
// compile status. The main function has no parameters, is not vararg and has line-defined -1.
LuaProto& LuaCompile(LuaGlobalState& global, const char* buffer, size_t size, const char* chunkName);
