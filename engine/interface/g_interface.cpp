// The interface object's construction and destruction, and its two ground cursors.
#include "interface/g_interface.h"

#include "interface/command_table.h"

#include "base/engine_log.h"
#include "base/script_file_read.h"
#include "bindings/script_binding_helpers.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "script/global_state.h"
#include "stx/number_cast.h"
#include "userdata/local_saved_data.h"
#include "userdata/user_folder.h"

#include <cmath>
#include <utility>

namespace {

// Builds and takes down the interface's script state with its database, GUI and cursor texture,
// and keeps the two ground cursors. The constructor makes each part after those it depends on and
// runs the start script last, when everything a script may call is in place. The cursors are
// shared state under cursorLock_: the Enable and Disable methods write them, and CircleCursor,
// RectCursorCells and DrawGroundCursors read them. FromValue leads script functions back from a
// script value to this object.
constexpr const char* AreaCursorTexture = "Art/Interface/AreaCursor";
constexpr const char* InterfaceScriptFolder = "Resource/Interface/";

std::string InterfaceDatabasePath() {
    return (user_folder.exists() ? *user_folder : std::string(".")) + "\\Interface.twkdb";
}

// A world coordinate of the rectangle cursor in 32-unit cells, truncated toward zero.
int32_t CursorCell(float corner) {
    // 70.9 becomes 70 and then cell 2, while -40.5 becomes -40 and then cell -1. Everything
    // between -32 and 32 falls in cell 0.
    return stx::saturate_cast<int32_t>(corner) / 32;
}

} // namespace

GInterface::GInterface(const std::string& scriptPath, const std::string& scenarioArg,
                       std::shared_ptr<InterfaceEngineHooks> hooks)
    : hooks_(hooks ? std::move(hooks) : std::make_shared<InterfaceEngineHooks>()) {
    // A database that cannot be opened leaves a connection without a handle; DBExec reports it.
    database = std::make_unique<stx::sql>(InterfaceDatabasePath());
    scenarioArgument = scenarioArg;
    // The script state must exist before the registrations below, which write to its globals and
    // stack.
    InitializeLua();
    RegisterCommandTable(*this);
    local_saved_data::register_script_functions(*this);
    gui = std::make_unique<GUIManager>(*this);
    gui_manager.Lend(gui.get());
    ground_cursors.Lend(this);
    // Without a raster the texture stays unset, and the destructor then has nothing to release.
    if (raster.exists()) areaCursor_ = Raster().textureManager.Get(AreaCursorTexture);
    if (!scriptPath.empty()) RunInterfaceScript(scriptPath);
}

GInterface::~GInterface() {
    // No script handler runs here: the windows and controls go without their OnClose.
    ground_cursors.Withdraw(this);
    // The shared pointer is withdrawn while the GUI still exists, and the GUI goes before Close
    // because it was built on this script state.
    gui_manager.Withdraw(gui.get());
    gui.reset();
    SetMiniMapBase(nullptr);
    if (areaCursor_ && raster.exists()) {
        CTextureManager& textures = Raster().textureManager;
        std::lock_guard<std::recursive_mutex> guard(textures.Lock());
        textures.Release(areaCursor_);
    }
    Close();
    // The queries are cleared while the database connection is still there, so keep this ahead of
    // the reset.
    queries.Clear();
    database.reset();
    FreeStacks();
}

void GInterface::RunInterfaceScript(const std::string& path) {
    std::string text;
    std::string failure;
    if (ReadScriptFile(path, ScriptFileSource::DiskOrPack, text, failure) != ScriptFileRead::Read) {
        engine_log << "Couldn't Open \"" << path << "\"" << std::endl;
        return;
    }
    LuaStackGuard guard(*this);
    // The include folder applies only while this script loads and runs; it is cleared afterwards,
    // whether or not the script succeeded.
    global->includeBaseDirectory = InterfaceScriptFolder;
    // Compile and run errors go to the script error report; construction goes on.
    if (LoadBuffer(text.data(), text.size(), path.c_str()) == 0) CallFunctionNamed(path.c_str(), 0, 0);
    global->includeBaseDirectory.clear();
}

void GInterface::EnableMapCircleCursor(float x, float y, float radius, bool flag) {
    std::lock_guard<std::mutex> guard(cursorLock_);
    circle_ = {x, y, radius, flag};
}

void GInterface::DisableMapCircleCursor() {
    std::lock_guard<std::mutex> guard(cursorLock_);
    // Only the radius changes, so readers see -1 together with the last position and flag.
    circle_.radius = -1.0f;
}

void GInterface::EnableMapRectCursor(float a, float b, float c, float d, bool flag) {
    std::lock_guard<std::mutex> guard(cursorLock_);
    rect_ = {{a, b, c, d}, flag};
}

void GInterface::DisableMapRectCursor() {
    std::lock_guard<std::mutex> guard(cursorLock_);
    for (float& corner : rect_.corners)
        corner = 0.0f;
}

GInterfaceCircleCursor GInterface::CircleCursor() {
    std::lock_guard<std::mutex> guard(cursorLock_);
    // The copy is made while the lock is held, so the caller never sees a half-written cursor.
    return circle_;
}

void GInterface::RectCursorCells(int32_t (&cells)[4], bool& flag) {
    std::lock_guard<std::mutex> guard(cursorLock_);
    // All four corners are converted under one lock, so they belong to the same Enable or Disable
    // call.
    for (int i = 0; i < 4; ++i)
        cells[i] = CursorCell(rect_.corners[i]);
    flag = rect_.flag;
}

void GInterface::DrawGroundCursors(const std::function<void(const GFXGroundCursors&)>& draw) {
    std::lock_guard<std::mutex> guard(cursorLock_);
    GFXGroundCursors cursors;
    cursors.circleX = circle_.x;
    cursors.circleY = circle_.y;
    cursors.circleRadius = circle_.radius;
    cursors.circleFlag = circle_.flag;
    for (size_t i = 0; i < 4; ++i)
        cursors.rectCells[i] = CursorCell(rect_.corners[i]);
    // The callback runs with cursorLock_ held. It must not call this object's cursor methods,
    // because the mutex is not recursive, and a slow draw holds up every thread that sets a
    // cursor.
    draw(cursors);
}

GInterface* GInterface::FromValue(LuaState& state, int index, uint32_t classTag) {
    // A tag of 0 is taken as a class not yet registered, so no value is accepted for it; Self
    // turns the null into a script error.
    if (classTag == 0) return nullptr;
    return static_cast<GInterface*>(const_cast<void*>(LuaToEngineValue(state, index, classTag)));
}
