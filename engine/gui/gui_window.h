// GUIWindow: one GUI window: a rectangle placed by its alignments, an interior picture or colour with an
// eight-piece frame, a set of controls among which its body, an optional title band for dragging,
// timed fades and a timed move.
//
// The window keeps its pressed, hovered and focused controls by ID and looks them up on every use, so
// a control that a script closed or removed is never reached through a stale pointer.
#pragma once

#include "gui/gui_coordinates.h"
#include "gui/gui_mouse_event.h"
#include "gui/gui_render_list.h"
#include "gui/texture_info.h"
#include "script/collector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GFont;
class GUIControl;
class GUIManager;
class GUIWindowBody;
class LuaState;

// The height of the draggable band above a window with a title bar.
constexpr int32_t GUITitleBandHeight = 24;

// What CreateWindow gives a window.
struct GUIWindowLayout {
    GUIPlacement placement;
    TextureInfo interior;
    GUIColor interiorColor;
    GUIColor borderColor;
    bool titleBar = false;
    bool closeButton = false;
    std::string text;
    GUIColor secondColor;
    GFont* font = nullptr;
    CLuaObjectRef onMouseClick;
    CLuaObjectRef onMouseOver;
    CLuaObjectRef onMouseNotOver;
    CLuaObjectRef onMouseDrag;
    CLuaObjectRef onClose;
};

// The frame pieces, in the order of the window's fields.
enum GUIFramePiece : size_t {
    GUILeftEdge,
    GUITopEdge,
    GUIRightEdge,
    GUIBottomEdge,
    GUITopLeftCorner,
    GUITopRightCorner,
    GUIBottomLeftCorner,
    GUIBottomRightCorner,
    GUIFramePieceCount
};

class GUIWindow {
public:
    // Builds the window and its body; the creator registers it with the manager afterwards.
    GUIWindow(GUIManager& manager, GUIWindowLayout layout);
    // Destroys the remaining controls without running any handler.
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    GUIManager& Manager() const { return manager_; }
    uint32_t Id() const { return id_; }
    void SetId(uint32_t id) { id_ = id; }
    void PushToScript(LuaState& state) const;

    std::pair<int32_t, int32_t> GetScreenPosition() const;
    GUIRect ScreenRect() const;
    bool OnScreen() const;
    std::pair<int32_t, int32_t> GetAbsolutePosition(int32_t horizontal, int32_t vertical) const;

    // Input routing (gui_window_input.cpp).
    bool OnMouseButton(LuaState& state, const GUIMouseEvent& event);
    void OnMouseMove(LuaState& state, bool noButtonPressed, const GUIMouseMoveEvent& event,
                     const GUIRect& box);
    void OnMouseDrag(LuaState& state, GUIMouseMoveEvent event);
    void Update(LuaState& state, int32_t mouseX, int32_t mouseY, float dt);
    void SetFocusControl(LuaState& state, GUIControl& control);

    // Queues interior, frame and visible controls (gui_window_render.cpp).
    void Render(GUIRenderList& list) const;

    // Marks the window closed and runs OnClose, once; the manager's next sweep destroys it.
    void Close(LuaState& state);
    bool Closed() const { return closed_; }

    // Inserts a control built for this window: after the controls of higher or equal depth.
    GUIControl& AddControl(std::unique_ptr<GUIControl> control);
    // Marks the control closed and runs its OnClose; the manager's next sweep destroys it.
    void CloseControl(LuaState& state, GUIControl& control);
    // Removes and destroys one control, running its OnClose first unless that already ran.
    void RemoveControl(LuaState& state, GUIControl& control);
    // Removes and destroys one control without its handler.
    void DetachControl(GUIControl& control);
    // Destroys every control that Close marked.
    void DestroyClosedControls();
    bool HasClosedControls() const;
    // Runs every control's OnClose and destroys every control, each exactly once.
    void CloseControls(LuaState& state);
    // The controls' IDs in control order.
    std::vector<uint32_t> ControlIds() const;
    size_t ControlCount() const { return controls_.size(); }
    GUIControl* Body() const;

    void UnstickAllButtons();
    bool AnyControlCapturesInput() const;

    void FadeIn(float seconds);
    void FadeOut(float seconds);
    void Move(float dx, float dy, float seconds);
    // The factor fades give the drawing's alpha.
    float AlphaFactor() const;
    // Sets the width and height of the window and its body together.
    void Resize(int32_t newWidth, int32_t newHeight);

    std::array<TextureInfo, GUIFramePieceCount> frame;
    TextureInfo interior;
    bool stretchInterior = false;
    GUIColor interiorColor;
    GUIColor borderColor;
    std::string text;
    GUIColor secondColor;
    GFont* font = nullptr;
    bool titleBar = false;
    bool dragging = false;
    CLuaObjectRef onClose;
    CLuaObjectRef data;
    int32_t x;
    int32_t y;
    int32_t horizontalAlign;
    int32_t verticalAlign;
    int32_t depth;
    int32_t width;
    int32_t height;
    bool inputLocked = false;
    bool visible = true;
    float fadeInElapsed = 1.0f;
    float fadeInDuration = 1.0f;
    float fadeOutRemaining = -1.0f;
    float fadeOutDuration = 1.0f;
    int32_t moveDx = 0;
    int32_t moveDy = 0;
    int32_t moveStartX = 0;
    int32_t moveStartY = 0;
    float moveElapsed = 0.0f;
    float moveDuration = -1.0f;
    bool focused = false;

private:
    struct Entry {
        int32_t orderDepth; // the depth when inserted: changing DepthPos later does not reorder
        std::unique_ptr<GUIControl> control;
    };

    void AddCloseButton();
    GUIControl* Find(uint32_t id) const;
    size_t IndexOf(const GUIControl& control) const;
    // Forgets the control as pressed, hovered or focused, and destroys it.
    void Destroy(size_t index);
    std::pair<int32_t, int32_t> ControlOrigin(const GUIControl& control) const;
    void Hover(LuaState& state, int32_t px, int32_t py);
    void ClearHover(LuaState& state);
    void DrawFrame(GUIRenderList& list, const GUIRect& rect, float alpha) const;

    GUIManager& manager_;
    uint32_t id_ = 0;
    bool closed_ = false;
    std::vector<Entry> controls_;
    uint32_t bodyId_ = 0;
    std::array<uint32_t, 3> pressed_{}; // by button: left, right, middle; 0 for none
    uint32_t hovered_ = 0;
    uint32_t focusedControl_ = 0;
};
