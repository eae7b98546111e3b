// The engine core's global functions of the interface state: frame time, the program's end, map
// rendering and the mouse cursor, and the shared functions of the main state.
#include "core/interface_script_globals.h"

#include "audio/music_script_functions.h"
#include "bindings/script_binding_helpers.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/engine_script_functions.h"
#include "core/scenario_script_functions.h"
#include "core/script_base_functions.h"
#include "online/lobby_script_functions.h"
#include "online/user_script_functions.h"
#include "raster/g_texture.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "script/state.h"
#include "win32.h"

#include <algorithm>
#include <mutex>

namespace {

int LuaGetLastFrameTime(LuaState* state) {
    state->CheckArgCount(0, 0);
    return state->PushNumber(static_cast<float>(engine_core->frameTime) / 10'000'000.0f), 1;
}

// The launcher's window procedure sets its quit flag on the destroy message; the frame loop ends.
int LuaExitProgram(LuaState* state) {
    state->CheckArgCount(0, 0);
    const HWND window = static_cast<HWND>(engine_core->window);
    DestroyWindow(window);
    SendMessageA(window, WM_DESTROY, 0, 0);
    return 0;
}

int LuaEnableMapRendering(LuaState* state) {
    state->CheckArgCount(1, 1);
    engine_core->mapRenderingEnabled = LuaCheckBoolean(*state, 0, 1);
    return 0;
}

// The named texture becomes the hardware cursor with its hot spot; the previous cursor's use goes.
int LuaSetMouseCursor(LuaState* state) {
    state->CheckArgCount(3, 3);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    // A hot spot left or above the picture is held at its edge rather than wrapped to a huge one.
    const int32_t hotX = std::max(LuaCheckInteger(*state, 1, 2), 0);
    const int32_t hotY = std::max(LuaCheckInteger(*state, 2, 3), 0);
    if (!raster.exists()) return 0;
    CTextureManager& textures = Raster().textureManager;
    GTexture*& cursor = engine_core->cursorTexture;
    if (cursor) {
        std::lock_guard<std::recursive_mutex> guard(textures.Lock());
        textures.Release(cursor);
    }
    cursor = textures.Get(name.c_str());
    if (cursor && Raster().device)
        RasterSetCursorTexture(cursor, static_cast<uint32_t>(hotX), static_cast<uint32_t>(hotY));
    return 0;
}

} // namespace

void RegisterInterfaceUserFunctions(LuaState& state) {
    // The interface state has the login functions; the main state has not.
    LuaSetUp_User(state, true);
    LuaSetUp_Lobby(state);
    state.RegisterGlobalFunction("Server_GetValue", &Server_GetValue);
}

std::vector<LuaLibraryFunction> InterfaceCoreGlobals() {
    std::vector<LuaLibraryFunction> functions = {
        {"GetLastFrameTime", &LuaGetLastFrameTime},     {"ExitProgram", &LuaExitProgram},
        {"EnableMapRendering", &LuaEnableMapRendering}, {"DoFile", &LuaDoFile},
        {"DeclareGlobal", &LuaDeclareGlobal},           {"SetMouseCursor", &LuaSetMouseCursor},
    };
    for (const auto group : {ServerTimeFunctions, InterfaceScenarioFunctions, MusicScriptFunctions})
        for (const LuaLibraryFunction& function : group())
            functions.push_back(function);
    return functions;
}
