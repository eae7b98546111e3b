// The game interface as the engine core sees it: loading texts, the exit event, keys and the mouse.
#pragma once

#include <cstdint>
#include <set>
#include <string>

// Set-up creates one through FrameServices::CreateInterface and take-down destroys it. The game
// interface subsystem derives its GInterface from this; the base keeps the held-key set and the
// GUI's Shift and Ctrl flags and raises nothing, which is what the engine has until that exists.
class EngineInterface {
public:
    virtual ~EngineInterface() = default;

    // Raises the loading-text event and draws one interface frame at once.
    virtual void OnChangeLoadingText(const std::string& /*text*/) {}
    virtual void OnAppExit() {}

    virtual void KeyPressed(uint32_t /*code*/) {}
    virtual void OnKeyDown(uint32_t /*code*/) {}
    virtual void OnKeyUp(uint32_t /*code*/) {}
    virtual void OnMouseWheelScroll(int32_t /*delta*/) {}
    // Records the code as held and raises OnKeyDown.
    void PressKey(uint32_t code) {
        heldKeys.insert(code);
        OnKeyDown(code);
    }
    // Forgets the code as held (when it was) and raises OnKeyUp.
    void ReleaseKey(uint32_t code) {
        heldKeys.erase(code);
        OnKeyUp(code);
    }
    // The Shift and Control keys only set these flags (and the GUI's).
    virtual void SetShiftHeld(bool down) { shiftHeld = down; }
    virtual void SetCtrlHeld(bool down) { ctrlHeld = down; }

    // The GUI manager's routing of mouse events to its windows.
    virtual void MouseMove(int32_t /*x*/, int32_t /*y*/) {}
    virtual void MouseButton(int32_t /*event*/, int32_t /*x*/, int32_t /*y*/) {}

    std::set<uint32_t> heldKeys;
    bool shiftHeld = false;
    bool ctrlHeld = false;
};
