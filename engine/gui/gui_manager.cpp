// The GUI manager: window and control identities, the sweep, the per-frame and per-step passes and
// drawing.
#include "gui/gui_manager.h"

#include "gui/gui_control.h"
#include "gui/gui_script_types.h"
#include "gui/gui_window.h"
#include "raster/raster_state.h"

// Keeps the windows and runs the passes over them. The registry gives the order and a second map
// owns the windows, while controls are only pointed to. Passes that can reach script handlers walk
// a copy of the IDs and look each one up again, because a handler may change what is registered.
// Meanwhile a busy count holds back the sweep, which destroys closed windows and controls once the
// count is back at zero.
constinit EngineService<GUIManager> gui_manager;

GUIManager::GUIManager(LuaState& state) {
    RegisterGUIScriptTypes(state, *this);
}

// The windows are destroyed here and not left to the members' own destruction, which would take
// controls_ down before windows_. This way UnregisterControl still has a live map while the
// controls go.
GUIManager::~GUIManager() {
    // Windows go in registry order; each destroys its controls without handlers.
    for (const auto& [key, id] : registry_)
        windows_.erase(id);
    windows_.clear();
    registry_.clear();
}

GUIWindow& GUIManager::RegisterWindow(int32_t depthPos, std::unique_ptr<GUIWindow> window) {
    const uint32_t id = nextWindowId_++;
    window->SetId(id);
    // The map sorts upwards, so subtracting puts the highest depth first: depth 10 gets key 990
    // and comes before depth 2 with key 998.
    registry_.emplace(1000 - GUIClampDepthPos(depthPos), id);
    return *windows_.emplace(id, std::move(window)).first->second;
}

uint32_t GUIManager::RegisterControl(GUIControl& control) {
    const uint32_t id = nextControlId_++;
    // The map does not own the control, so its entry must be removed before the control's memory
    // goes.
    controls_.emplace(id, &control);
    return id;
}

void GUIManager::UnregisterControl(uint32_t id) {
    controls_.erase(id);
}

GUIWindow* GUIManager::FindWindow(uint32_t id) const {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.get();
}

GUIControl* GUIManager::FindControl(uint32_t id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

std::vector<uint32_t> GUIManager::WindowIds() const {
    std::vector<uint32_t> ids;
    ids.reserve(registry_.size());
    for (const auto& [key, id] : registry_)
        ids.push_back(id);
    return ids;
}

void GUIManager::Update(LuaState& state, float dt) {
    {
        // The inner block ends the busy count before the sweep below; inside it the sweep would
        // return at once.
        Busy busy(*this);
        for (const uint32_t id : WindowIds())
            if (GUIWindow* window = FindWindow(id)) window->Update(state, lastX_, lastY_, dt);
    }
    ProcessClosedWindows(state);
}

void GUIManager::SyncWindows(LuaState& state, GUIGeneric_Syncronizer& generic,
                             GUIPortrait_Syncronizer& portrait) {
    {
        Busy busy(*this);
        for (const uint32_t windowId : WindowIds()) {
            GUIWindow* window = FindWindow(windowId);
            if (!window) continue;
            for (const uint32_t controlId : window->ControlIds())
                if (GUIControl* control = FindControl(controlId)) control->RefreshLinks(generic, portrait);
        }
    }
    ProcessClosedWindows(state);
}

bool GUIManager::AnyControlCapturesInput() const {
    // The lookup is not tested for null: registry_ and windows_ hold the same IDs, since
    // registering and destroying a window change both.
    for (const auto& [key, id] : registry_)
        if (FindWindow(id)->AnyControlCapturesInput()) return true;
    return false;
}

bool GUIManager::KeyInput(LuaState& state, int32_t key) {
    // With no focus the ID is 0, which finds no window because IDs start at 1.
    GUIWindow* window = FindWindow(focusedWindow_);
    if (!window) return false;
    for (const uint32_t id : window->ControlIds()) {
        GUIControl* control = FindControl(id);
        if (control && control->focused && !control->closed) {
            Busy busy(*this);
            // The first focused control that is not closed decides the result; if it declines the
            // key, no other control is asked.
            return control->OnKeyInput(state, key, shiftDown, ctrlDown);
        }
    }
    return false;
}

void GUIManager::ProcessClosedWindows(LuaState& state) {
    if (busy_ > 0) return;
    Busy busy(*this);
    // Windows closed by the handlers that run here wait for the next sweep, so one sweep always ends.
    std::vector<uint32_t> closed;
    // The IDs are collected first because DestroyWindow erases from registry_, which would break
    // this walk.
    for (const auto& [key, id] : registry_)
        if (FindWindow(id)->Closed()) closed.push_back(id);
    for (const uint32_t id : closed)
        DestroyWindow(state, id);
    for (const auto& [key, id] : registry_)
        if (GUIWindow* window = FindWindow(id); window->HasClosedControls()) window->DestroyClosedControls();
}

void GUIManager::DestroyWindow(LuaState& state, uint32_t id) {
    GUIWindow* window = FindWindow(id);
    if (!window) return;
    // This runs while the window can still be found by its ID, so OnClose handlers can reach it.
    window->CloseControls(state);
    for (uint32_t& pressed : pressedWindow_)
        if (pressed == id) pressed = 0;
    if (focusedWindow_ == id) focusedWindow_ = 0;
    // The registry is keyed by depth, so the entry has to be found by its value. The loop stops at
    // once because the erased iterator cannot be advanced.
    for (auto entry = registry_.begin(); entry != registry_.end(); ++entry)
        if (entry->second == id) {
            registry_.erase(entry);
            break;
        }
    // Out of the map before its destructor runs, so no lookup finds it half destroyed.
    std::unique_ptr<GUIWindow> doomed = std::move(windows_.find(id)->second);
    windows_.erase(id);
}

void GUIManager::QueueCommands() {
    // Without a raster or with an empty back buffer the render list keeps its earlier screen size.
    if (raster.exists() && Raster().backBufferWidth > 0 && Raster().backBufferHeight > 0)
        renderList_.SetScreen(static_cast<int32_t>(Raster().backBufferWidth),
                              static_cast<int32_t>(Raster().backBufferHeight));
    for (const auto& [key, id] : registry_)
        FindWindow(id)->Render(renderList_);
}

void GUIManager::Render(const std::vector<std::array<float, 3>>& playerColours,
                        const std::array<float, 3>& ambient, const std::array<float, 3>& sun) {
    QueueCommands();
    renderList_.Draw(playerColours, ambient, sun);
}
