// Debug queries on prototypes.
#include "script/function.h"

// Counts n down over locals active at pc; the early stop relies on firstInstruction order.
uint32_t LuaProto::LocalName(int n, int32_t pc) const {
    for (const LuaLocalVariable& local : localVariables) {
        if (local.firstInstruction > pc) break;
        if (pc < local.endInstruction && --n == 0) return local.name;
    }
    return 0;
}
