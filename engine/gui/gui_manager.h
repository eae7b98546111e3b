// GUIManager: every window of the interface, their identities, mouse routing, the per-frame update,
// the per-step refresh, the sweep of closed windows and controls, and drawing through one render list.
//
// Lifetime rules that keep script handlers from reaching freed windows and controls:
// - Close (of a window or a control) only marks it and runs its OnClose; the sweep destroys it.
// - The sweep runs at the end of the outermost MouseButton and Update; one asked for
//   while a routing call or another sweep is running waits for that call's own sweep.
// - The manager keeps its pressed and focused windows by ID, and the windows their controls by ID.
// - IDs come from two counters that start at 1 and never hand out a number twice.
#pragma once

#include "base/engine_service.h"
#include "gui/gui_mouse_event.h"
#include "gui/gui_render_list.h"
#include "script/collector.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class GUIControl;
class GUIGeneric_Syncronizer;
class GUIPortrait_Syncronizer;
class GUIWindow;
class LuaState;

class GUIManager;

// The manager whose script types the running interface registered, which the script classes find
// windows and controls in; its owner puts it in place and takes it out. Empty without an interface.
extern EngineService<GUIManager> gui_manager;

class GUIManager {
public:
    // Builds the render list and registers the GUI's script classes and globals in the interface's
    // script state.
    explicit GUIManager(LuaState& state);
    // Destroys every window and control without running any script handler.
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    // Gives the window its ID and enters it under 1000 - depthPos; equal keys keep registration order.
    GUIWindow& RegisterWindow(int32_t depthPos, std::unique_ptr<GUIWindow> window);
    uint32_t RegisterControl(GUIControl& control);
    void UnregisterControl(uint32_t id);
    GUIWindow* FindWindow(uint32_t id) const;
    GUIControl* FindControl(uint32_t id) const;
    // Live windows in routing order: highest DepthPos first, equal DepthPos in registration order.
    std::vector<uint32_t> WindowIds() const;

    void MouseButton(LuaState& state, int32_t code, int32_t x, int32_t y);
    void MouseMove(LuaState& state, int32_t x, int32_t y);
    void Update(LuaState& state, float dt);
    bool AnyControlCapturesInput() const;
    // Every control of every window (routing order, control order) refreshes its links; then the sweep.
    void SyncWindows(LuaState& state, GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer& portrait);
    // The focused window's focused control gets the key; false when there is none or it did not use it.
    bool KeyInput(LuaState& state, int32_t key);
    // Destroys every closed window (after each control's OnClose) and every closed control.
    void ProcessClosedWindows(LuaState& state);
    // Queues every window's commands, then sorts and draws them.
    void Render(const std::vector<std::array<float, 3>>& playerColours, const std::array<float, 3>& ambient,
                const std::array<float, 3>& sun);
    // Queues every window's commands without drawing (the sorted list is then in RenderList()).
    void QueueCommands();

    GUIRenderList& RenderList() { return renderList_; }
    const GUIRenderList& RenderList() const { return renderList_; }

    bool shiftDown = false;
    bool ctrlDown = false;
    // The OnPush of every window's close button: closes the window of the control it is given.
    CLuaObjectRef closeOwnerWindow;
    uint32_t FocusedWindowId() const { return focusedWindow_; }
    // The mouse position of the last move, in window pixels.
    int32_t MouseX() const { return lastX_; }
    int32_t MouseY() const { return lastY_; }
    // Whether the button is held: down since its last down event and not yet released.
    bool ButtonDown(GUIMouseButton button) const { return down_[static_cast<size_t>(button)]; }

private:
    void DestroyWindow(LuaState& state, uint32_t id);
    GUIWindow* FirstPressedWindow() const;

    // Counts the routing calls running, so a sweep asked for inside one waits for the outermost.
    class Busy {
    public:
        explicit Busy(GUIManager& manager) : manager_(manager) { ++manager_.busy_; }
        ~Busy() { --manager_.busy_; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        GUIManager& manager_;
    };

    GUIRenderList renderList_;
    // Key 1000 - DepthPos; values are window IDs.
    std::multimap<int32_t, uint32_t> registry_;
    std::unordered_map<uint32_t, std::unique_ptr<GUIWindow>> windows_; // looked up, never walked
    std::unordered_map<uint32_t, GUIControl*> controls_;               // looked up, never walked
    uint32_t nextWindowId_ = 1;
    uint32_t nextControlId_ = 1;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    std::array<std::pair<int32_t, int32_t>, 3> downPositions_{{{-1, -1}, {-1, -1}, {-1, -1}}};
    int32_t curX_ = 0;
    int32_t curY_ = 0;
    std::array<bool, 3> down_{};
    std::array<uint32_t, 3> pressedWindow_{};
    uint32_t focusedWindow_ = 0;
    int busy_ = 0;
};
