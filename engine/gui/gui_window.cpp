// The window: construction, placement, fades and moves, closing, and its set of controls.
#include "gui/gui_window.h"
#include "gui/gui_coordinates.h"

#include "gui/gui_button.h"
#include "gui/gui_control.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_call.h"
#include "gui/gui_script_types.h"
#include "gui/gui_window_body.h"

#include <algorithm>

namespace {

// The default frame on the window texture: corners top-left, top-right, bottom-right, bottom-left.
constexpr std::array<std::array<GUIPoint, 4>, GUIFramePieceCount> DefaultFrame = {{
    {{{0, 28}, {3, 28}, {3, 60}, {0, 60}}},
    {{{4, 24}, {60, 24}, {60, 27}, {4, 27}}},
    {{{61, 28}, {64, 28}, {64, 61}, {61, 61}}},
    {{{4, 61}, {60, 61}, {60, 64}, {4, 64}}},
    {{{0, 24}, {4, 24}, {4, 28}, {0, 28}}},
    {{{60, 24}, {64, 24}, {64, 28}, {60, 28}}},
    {{{0, 60}, {4, 60}, {4, 64}, {0, 64}}},
    {{{60, 60}, {64, 60}, {64, 64}, {60, 64}}},
}};

} // namespace

// The depth position is multiplied by 10, so position 3 gives depth 30 and neighbouring windows
// have ten depth steps between them for their layers. The body is an ordinary control kept by ID,
// so Body() gives null once it is removed.
GUIWindow::GUIWindow(GUIManager& manager, GUIWindowLayout layout)
    : interior(layout.interior), interiorColor(layout.interiorColor), borderColor(layout.borderColor),
      text(std::move(layout.text)), secondColor(layout.secondColor), font(layout.font),
      titleBar(layout.titleBar), onClose(std::move(layout.onClose)),
      x(GUIClampCoordinate(layout.placement.x)), y(GUIClampCoordinate(layout.placement.y)),
      horizontalAlign(layout.placement.horizontalAlign), verticalAlign(layout.placement.verticalAlign),
      depth(10 * GUIClampDepthPos(layout.placement.depthPos)),
      width(GUIClampCoordinate(layout.placement.width)), height(GUIClampCoordinate(layout.placement.height)),
      manager_(manager) {
    GTexture* windowTexture = manager.RenderList().DefaultTexture(GUIWindowTexture);
    // DefaultFrame lists its pieces in the order of GUIFramePiece, so the two must change
    // together. Piece 0, the left edge, takes the 3 by 32 area from (0, 28) to (3, 60).
    for (size_t piece = 0; piece < GUIFramePieceCount; ++piece) {
        frame[piece].SetTexture(windowTexture);
        frame[piece].corners = DefaultFrame[piece];
    }
    auto body =
        std::make_unique<GUIWindowBody>(*this, std::move(layout.onMouseClick), std::move(layout.onMouseOver),
                                        std::move(layout.onMouseNotOver), std::move(layout.onMouseDrag));
    bodyId_ = AddControl(std::move(body)).Id();
    if (layout.closeButton) AddCloseButton();
}

void GUIWindow::AddCloseButton() {
    // In the title band, 7 to 17 pixels left of the right edge, from the window art.
    GTexture* art = manager_.RenderList().DefaultTexture(GUIWindowTexture);
    GUIButtonLook look;
    // The three looks are 10 by 10 squares side by side in the art: up from 3 to 13, over from 13
    // to 23, down from 23 to 33.
    look.up = TextureInfo(art, 3, 50, 13, 60, true);
    look.down = TextureInfo(art, 23, 50, 33, 60, true);
    look.over = TextureInfo(art, 13, 50, 23, 60, true);
    look.interiorColor = borderColor;
    look.font = font;
    look.onPush = manager_.closeOwnerWindow;
    // The y of -17 and the height of 10 span 17 to 7 pixels above the window's top, which fits in
    // the band of GUITitleBandHeight.
    AddControl(std::make_unique<GUIButton>(*this, 1, 0, 2, 10, 10, 17, -17, std::move(look)));
}

GUIWindow::~GUIWindow() {
    // Tests for emptiness rather than counting, since one control's destructor may take others
    // with it. Destroy also moves each control out of the set before it dies, which the vector's
    // own destructor would not do.
    while (!controls_.empty())
        Destroy(controls_.size() - 1);
}

void GUIWindow::PushToScript(LuaState& state) const {
    // Script gets the class tag and the ID, not a pointer; the ID is 0 until SetId is called.
    state.Push(LuaValue{gui_class_tags.window, id_});
}

// Alignment 0 (or an unknown value) takes x and y from the top left, 1 measures them back from the
// right or bottom edge, 2 from the middle. On a screen 800 wide, a window of width 200 with x = 10
// starts at 10, 790 or 310. The vertical middle ignores the height: y = 0 puts the top edge, not
// the centre, at half the screen.
std::pair<int32_t, int32_t> GUIWindow::GetScreenPosition() const {
    const int32_t w = manager_.RenderList().ScreenWidth(), h = manager_.RenderList().ScreenHeight();
    int32_t sx = x, sy = y;
    if (horizontalAlign == 1) sx = w - x;
    if (horizontalAlign == 2) sx = x + (w - width) / 2;
    if (verticalAlign == 1) sy = h - y;
    if (verticalAlign == 2) sy = y + h / 2;
    return {sx, sy};
}

GUIRect GUIWindow::ScreenRect() const {
    const auto [sx, sy] = GetScreenPosition();
    return {sx, sy, sx + width, sy + height};
}

bool GUIWindow::OnScreen() const {
    // Only the right side is tested: a left edge at or beyond the screen width is off the screen,
    // while a window past the other sides still counts as on it.
    return GetScreenPosition().first < manager_.RenderList().ScreenWidth();
}

std::pair<int32_t, int32_t> GUIWindow::GetAbsolutePosition(int32_t horizontal, int32_t vertical) const {
    const int32_t w = manager_.RenderList().ScreenWidth(), h = manager_.RenderList().ScreenHeight();
    const auto [sx, sy] = GetScreenPosition();
    int32_t ax = sx, ay = sy;
    // Undoes the same alignment in GetScreenPosition: on a screen 800 wide, a left edge at 790
    // gives back x = 10.
    if (horizontal == 1) ax = w - sx;
    if (horizontal == 2) ax = (w - width) / 2 - sx;
    if (vertical == 1) ay = h - sy;
    if (vertical == 2) ay = h / 2 - sy;
    return {ax, ay};
}

void GUIWindow::Close(LuaState& state) {
    if (closed_) return;
    // Set before the handler runs, so a handler that closes the window again returns at once and
    // OnClose runs a single time.
    closed_ = true;
    if (onClose.IsEmpty()) return;
    GUICallHandler(state, onClose, "OnClose", [&] {
        PushToScript(state);
        return 1;
    });
}

GUIControl* GUIWindow::Find(uint32_t id) const {
    if (id == 0) return nullptr;
    GUIControl* control = manager_.FindControl(id);
    // The manager's lookup covers other windows too, so a control that belongs to another one is
    // turned away here.
    return control && &control->Window() == this ? control : nullptr;
}

size_t GUIWindow::IndexOf(const GUIControl& control) const {
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].control.get() == &control) return i;
    // The count of controls stands for "not in this window"; callers compare against it before
    // using the index.
    return controls_.size();
}

GUIControl* GUIWindow::Body() const {
    return Find(bodyId_);
}

// A snapshot for loops whose body may add or destroy controls, which would invalidate an iterator
// over controls_. Such loops look each ID up again with Find.
std::vector<uint32_t> GUIWindow::ControlIds() const {
    std::vector<uint32_t> ids;
    ids.reserve(controls_.size());
    for (const Entry& entry : controls_)
        ids.push_back(entry.control->Id());
    return ids;
}

GUIControl& GUIWindow::AddControl(std::unique_ptr<GUIControl> control) {
    const int32_t orderDepth = control->depth;
    // Keeps the set ordered from high depth to low, with equals in order of insertion: adding 20
    // to 30, 20, 10 gives 30, 20, 20, 10. The returned reference outlasts later insertions,
    // because the vector moves only the owning pointers.
    const auto at = std::find_if(controls_.begin(), controls_.end(),
                                 [&](const Entry& entry) { return entry.orderDepth < orderDepth; });
    return *controls_.insert(at, Entry{orderDepth, std::move(control)})->control;
}

// The index must be valid, and no handler runs. Any index held across this call may be stale, as
// the control's destructor can remove further controls.
void GUIWindow::Destroy(size_t index) {
    const uint32_t id = controls_[index].control->Id();
    for (uint32_t& pressed : pressed_)
        if (pressed == id) pressed = 0;
    if (hovered_ == id) hovered_ = 0;
    if (focusedControl_ == id) focusedControl_ = 0;
    // Out of the set before its destructor runs, so nothing reaches it half destroyed.
    std::unique_ptr<GUIControl> doomed = std::move(controls_[index].control);
    // The control dies when doomed leaves scope, after this erase, so a destructor that calls back
    // into the window finds the set consistent.
    controls_.erase(controls_.begin() + static_cast<ptrdiff_t>(index));
}

void GUIWindow::CloseControl(LuaState& state, GUIControl& control) {
    if (control.closed) return;
    // Marked before the handler, so closing it again from inside OnClose does nothing. The control
    // stays in the set until it is swept or removed.
    control.closed = true;
    if (control.onClose.IsEmpty()) return;
    GUICallHandler(state, control.onClose, "OnClose", [&] {
        control.PushToScript(state);
        return 1;
    });
}

void GUIWindow::RemoveControl(LuaState& state, GUIControl& control) {
    // Read first, because the control may no longer exist once its handler has run.
    const uint32_t id = control.Id();
    if (IndexOf(control) == controls_.size()) return;
    CloseControl(state, control);
    // The handler may have removed it already.
    if (GUIControl* still = Find(id)) Destroy(IndexOf(*still));
}

void GUIWindow::DetachControl(GUIControl& control) {
    const size_t index = IndexOf(control);
    if (index < controls_.size()) Destroy(index);
}

bool GUIWindow::HasClosedControls() const {
    return std::any_of(controls_.begin(), controls_.end(), [](const Entry& e) { return e.control->closed; });
}

void GUIWindow::DestroyClosedControls() {
    // A control may take others with it when it goes (a drop box its drop-down): each is looked up
    // again by ID, so every control is destroyed exactly once.
    for (const uint32_t id : ControlIds())
        if (GUIControl* control = Find(id); control && control->closed) Destroy(IndexOf(*control));
}

void GUIWindow::CloseControls(LuaState& state) {
    // Handlers may close, remove or add controls of this window: each control is looked up again by ID
    // before its handler and before it is destroyed, and whatever is left at the end goes without one.
    for (const uint32_t id : ControlIds())
        if (GUIControl* control = Find(id)) RemoveControl(state, *control);
    // Catches controls that handlers added after the snapshot of IDs was taken.
    while (!controls_.empty())
        Destroy(controls_.size() - 1);
}

void GUIWindow::UnstickAllButtons() {
    for (const Entry& entry : controls_)
        entry.control->Unstick();
}

bool GUIWindow::AnyControlCapturesInput() const {
    // One text entry is enough, since it answers true whether or not it has the focus.
    return std::any_of(controls_.begin(), controls_.end(),
                       [](const Entry& e) { return e.control->CapturesInput(); });
}

void GUIWindow::FadeIn(float seconds) {
    visible = true;
    // Restarts the fade from fully transparent; Update raises the elapsed time to the duration and
    // stops there.
    fadeInElapsed = 0.0f;
    fadeInDuration = seconds;
}

void GUIWindow::FadeOut(float seconds) {
    // A fade-out of no time hides the window at once rather than drawing it at an alpha of 0 / 0.
    if (seconds <= 0.0f) {
        visible = false;
        fadeOutRemaining = -1.0f;
        return;
    }
    visible = true;
    // Zero or more means a fade-out is running, -1 that none is. The window is made visible so
    // that the fade can be seen.
    fadeOutRemaining = seconds;
    fadeOutDuration = seconds;
}

float GUIWindow::AlphaFactor() const {
    // A fade of no duration is already complete: fully in, or (for a fade-out the next update ends)
    // fully out, never 0 / 0.
    float f = fadeInDuration > 0.0f ? fadeInElapsed / fadeInDuration : 1.0f;
    // The two fades can overlap and multiply: half in and half out gives 0.25.
    if (fadeOutRemaining >= 0.0f) f *= fadeOutDuration > 0.0f ? fadeOutRemaining / fadeOutDuration : 0.0f;
    return f;
}

void GUIWindow::Move(float dx, float dy, float seconds) {
    if (seconds > 0.0f) {
        // Only the offset and the starting point are stored; Update moves the window from them.
        // Input stays locked until the last step releases it.
        moveDx = GUIClampCoordinate(dx);
        moveDy = GUIClampCoordinate(dy);
        moveStartX = x;
        moveStartY = y;
        moveElapsed = 0.0f;
        moveDuration = seconds;
        inputLocked = true;
        return;
    }
    // Summed as double so that two large values cannot overflow int32_t before the clamp.
    x = GUIClampCoordinate(static_cast<double>(x) + stx::saturate_cast<int32_t>(dx));
    y = GUIClampCoordinate(static_cast<double>(y) + stx::saturate_cast<int32_t>(dy));
}

void GUIWindow::Resize(int32_t newWidth, int32_t newHeight) {
    width = GUIClampCoordinate(newWidth);
    height = GUIClampCoordinate(newHeight);
    // Takes the clamped sizes, so the body matches the window exactly. The body may have been
    // removed, hence the test.
    if (GUIControl* body = Body()) {
        body->width = width;
        body->height = height;
    }
}

void GUIWindow::Update(LuaState& state, int32_t mouseX, int32_t mouseY, float dt) {
    const uint32_t self = id_;
    if (visible && OnScreen()) {
        GUIRect band = ScreenRect();
        // ScreenRect leaves out the title band, so it is added above the top for the pointer to
        // count as over the window there.
        if (titleBar) band.top -= GUITitleBandHeight;
        if (band.Holds(mouseX, mouseY)) Hover(state, mouseX, mouseY);
        // The step ends here if the manager no longer has this window under its ID after the
        // hover.
        if (manager_.FindWindow(self) != this) return;
    }
    if (fadeInElapsed < fadeInDuration) fadeInElapsed = std::min(fadeInElapsed + dt, fadeInDuration);
    if (fadeOutRemaining >= 0.0f) {
        fadeOutRemaining -= dt;
        // A remainder of exactly 0 still counts as running, at a factor of 0; the next step with
        // time in it ends the fade and hides the window.
        if (fadeOutRemaining < 0.0f) {
            fadeOutRemaining = -1.0f;
            visible = false;
        }
    }
    if (moveDuration > 0.0f) {
        moveElapsed += dt;
        if (moveElapsed < moveDuration) {
            // Worked out from the start each time, so rounding does not add up over the steps:
            // from 100 by 50 over 2 s, x is 125 after 1 s.
            x = moveStartX +
                stx::saturate_cast<int32_t>(static_cast<float>(moveDx) * moveElapsed / moveDuration);
            y = moveStartY +
                stx::saturate_cast<int32_t>(static_cast<float>(moveDy) * moveElapsed / moveDuration);
        } else {
            // The last step takes the whole offset in one sum, so the window lands on its target
            // whatever dt overshot.
            x = GUIClampCoordinate(static_cast<double>(moveStartX) + moveDx);
            y = GUIClampCoordinate(static_cast<double>(moveStartY) + moveDy);
            moveDuration = -1.0f;
            inputLocked = false;
        }
    }
    for (const uint32_t id : ControlIds())
        if (GUIControl* control = Find(id)) control->Update(dt);
}

void GUIWindow::SetFocusControl(LuaState& state, GUIControl& control) {
    if (focusedControl_ == control.Id()) return;
    // Kept because OnLostFocus below may remove the control that is to get the focus; it is then
    // looked up again, and if gone, nothing has the focus from this call.
    const uint32_t id = control.Id();
    if (GUIControl* previous = Find(focusedControl_)) {
        previous->focused = false;
        // Cleared before the handler, so a focus change made inside it does not take the focus
        // from the previous control a second time.
        focusedControl_ = 0;
        previous->OnLostFocus(state);
    }
    GUIControl* now = Find(id);
    if (!now) return;
    focusedControl_ = id;
    now->focused = true;
    now->OnGotFocus(state);
}
