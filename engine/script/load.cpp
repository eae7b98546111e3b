// Compiling text into a script function on the stack, and running a chunk of text.
#include "script/compile.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include <cstring>
#include <new>

int LuaState::LoadBuffer(const char* buffer, size_t size, const char* chunkName) {
    const ptrdiff_t entryTop = top - stack;
    int status = 0;
    try {
        LuaProto& proto = LuaCompile(*global, buffer, size, chunkName ? chunkName : "?");
        proto.lineDefined = -1;
        LuaClosure& closure = global->NewClosure(proto);
        // The main function has no enclosing closure to make its keep cells: they start as nil here,
        // so a top-level keep variable has storage.
        for (uint32_t n = 0; n < proto.KeepCount(); ++n)
            closure.KeepCells()[n] = &global->NewKeepCell();
        for (uint32_t n = 0; n < proto.upvalueCount; ++n)
            closure.UpValues()[n] = &global->NewKeepCell();
        top = stack + entryTop;
        Push(LuaValue::Function(closure.index));
    } catch (const LuaException&) {
        top = stack + entryTop;
        status = 1;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        top = stack + entryTop;
        return 1; // no collection: it needs memory itself
    }
    global->CheckCollector();
    return status;
}

int LuaState::DoString(const char* text, const char* chunkName) {
    const ptrdiff_t entryTop = top - stack;
    if (!text) text = "";
    int status = LoadBuffer(text, std::strlen(text), chunkName);
    if (status == 0) status = CallFunction(0);
    top = stack + entryTop;
    return status == 0 ? 0 : 1;
}
