// Quellmar_KeyDown .. Quellmar_MouseDouble: window input turned into the interface's key and mouse events.
#include "base/export_guard.h"
#include "core/engine_globals.h"
#include "gui/key_names.h"
#include "quellmar_api.h"
#include "raster/raster_draw.h"
#include "userdata/local_saved_data.h"

namespace {

// Turns window key and mouse input into calls on the game interface, each export running inside
// GuardExport. Shift and Ctrl become held flags, while other keys are sorted into special keys,
// digits and the rest, some with an offset added to their code. Mouse positions are unpacked from
// lParam and buttons mapped to event codes. A double click sets a flag that makes the next release
// of that button a double-up event; any single press or release clears all three flags.
constexpr uint32_t VirtualShift = 16;
constexpr uint32_t VirtualControl = 17;

// Mouse event codes of the GUI.
enum MouseEvent : int32_t {
    LeftDown = 0,
    RightDown = 1,
    MiddleDown = 2,
    LeftUp = 3,
    RightUp = 4,
    MiddleUp = 6,
    LeftDoubleUp = 7,
    RightDoubleUp = 8,
    MiddleDoubleUp = 9,
};

bool IsDigitKey(uint32_t key) {
    return key >= '0' && key <= '9';
}

int32_t LowPosition(int32_t lParam) {
    // The 16-bit cast keeps the sign, so a position left of the window stays negative: 0xFFFB
    // gives -5, not 65531.
    return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
}

int32_t HighPosition(int32_t lParam) {
    // An lParam of 0x00640032 gives y = 100 here and x = 50 from LowPosition.
    return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
}

// The interface, when one exists; every export runs only through this.
template <class Body> void WithInterface(const char* exportName, Body&& body) {
    GuardExport(exportName, [&] {
        if (EngineInterface* ui = engine_core->gameInterface.get()) body(*ui);
    });
}

void ClearDoubleClicks(EngineCoreState& core) {
    core.leftDoubleClick = core.middleDoubleClick = core.rightDoubleClick = false;
}

// Button numbers: 0 left, 1 middle, 2 right, read as 16-bit numbers.
int16_t ButtonOf(int32_t button) {
    return static_cast<int16_t>(button);
}

} // namespace

void Quellmar_KeyDown(uint32_t virtualKey, int32_t) {
    WithInterface("Quellmar_KeyDown", [&](EngineInterface& ui) {
        if (virtualKey == VirtualShift) {
            ui.SetShiftHeld(true);
        } else if (virtualKey == VirtualControl) {
            ui.SetCtrlHeld(true);
        } else if (IsSpecialVirtualKey(virtualKey)) {
            // Quellmar_KeyUp adds the same base, so the release carries the code that was pressed
            // here.
            const uint32_t code = virtualKey + SpecialKeyBase;
            ui.KeyPressed(code);
            ui.PressKey(code);
        } else if (IsDigitKey(virtualKey)) {
            // A digit pressed without Ctrl is dropped here; as a character it reaches the
            // interface through Quellmar_KeyPress.
            if (!ui.ctrlHeld) return;
            const uint32_t code = virtualKey + CtrlDigitOffset;
            ui.KeyPressed(code);
            ui.PressKey(code);
        } else {
            // Only PressKey is called, since typed characters come in separately through
            // Quellmar_KeyPress.
            ui.PressKey(virtualKey);
        }
    });
}

void Quellmar_KeyUp(uint32_t virtualKey, int32_t) {
    WithInterface("Quellmar_KeyUp", [&](EngineInterface& ui) {
        if (virtualKey == VirtualShift) {
            ui.SetShiftHeld(false);
            return;
        }
        if (virtualKey == VirtualControl) {
            ui.SetCtrlHeld(false);
            return;
        }
        uint32_t code = virtualKey;
        if (IsSpecialVirtualKey(virtualKey)) {
            code = virtualKey + SpecialKeyBase;
        } else if (ui.ctrlHeld) {
            // Cut, copy and paste fire when the letter is released, and only if Ctrl is still held
            // then.
            if (virtualKey == 'X') ui.KeyPressed(KeyCodeCut);
            if (virtualKey == 'C') ui.KeyPressed(KeyCodeCopy);
            if (virtualKey == 'V') ui.KeyPressed(KeyCodePaste);
            if (IsDigitKey(virtualKey)) ui.ReleaseKey(virtualKey + CtrlDigitOffset);
        }
        ui.ReleaseKey(code);
    });
}

void Quellmar_KeyPress(uint32_t characterCode, int32_t) {
    WithInterface("Quellmar_KeyPress", [&](EngineInterface& ui) { ui.KeyPressed(characterCode); });
}

void Quellmar_MouseMove(uint32_t, int32_t lParam) {
    GuardExport("Quellmar_MouseMove", [&] {
        const int32_t x = LowPosition(lParam), y = HighPosition(lParam);
        if (EngineInterface* ui = engine_core->gameInterface.get()) ui->MouseMove(x, y);
        // The cursor is placed even when no interface exists, which is why this export does not go
        // through WithInterface.
        if (local_saved_data_store->get_bool_or_store("ManuallyPositionMouse", false))
            RasterSetCursorPosition(x, y);
    });
}

void Quellmar_MouseWheel(uint32_t wParam, int32_t) {
    WithInterface("Quellmar_MouseWheel", [&](EngineInterface& ui) {
        // The high word is signed: 0xFF880000 scrolls by -120.
        ui.OnMouseWheelScroll(static_cast<int16_t>((wParam >> 16) & 0xFFFF));
    });
}

void Quellmar_MouseDown(int32_t button, uint32_t, int32_t lParam) {
    GuardExport("Quellmar_MouseDown", [&] {
        EngineCoreState& core = *engine_core;
        // Indexed by button number, whose order differs from the event codes: button 1 is middle
        // and gives 2, button 2 is right and gives 1.
        static constexpr int32_t events[3] = {LeftDown, MiddleDown, RightDown};
        const int16_t which = ButtonOf(button);
        if (core.gameInterface && which >= 0 && which <= 2)
            core.gameInterface->MouseButton(events[which], LowPosition(lParam), HighPosition(lParam));
        // Runs for any button, even without an interface, so a double click whose release never
        // arrived cannot turn this press's release into a double-up.
        ClearDoubleClicks(core);
    });
}

void Quellmar_MouseUp(int32_t button, uint32_t, int32_t lParam) {
    GuardExport("Quellmar_MouseUp", [&] {
        EngineCoreState& core = *engine_core;
        const int16_t which = ButtonOf(button);
        // Stays -1 for an unknown button; 0 could not mean "none" because it is LeftDown.
        int32_t event = -1;
        if (which == 0) event = core.leftDoubleClick ? LeftDoubleUp : LeftUp;
        if (which == 1) event = core.middleDoubleClick ? MiddleDoubleUp : MiddleUp;
        if (which == 2) event = core.rightDoubleClick ? RightDoubleUp : RightUp;
        if (core.gameInterface && event >= 0)
            core.gameInterface->MouseButton(event, LowPosition(lParam), HighPosition(lParam));
        // Must come after the event is chosen, or every release would count as a single one.
        ClearDoubleClicks(core);
    });
}

void Quellmar_MouseDouble(int32_t button, uint32_t, int32_t lParam) {
    GuardExport("Quellmar_MouseDouble", [&] {
        EngineCoreState& core = *engine_core;
        const int16_t which = ButtonOf(button);
        bool* flags[3] = {&core.leftDoubleClick, &core.middleDoubleClick, &core.rightDoubleClick};
        static constexpr int32_t events[3] = {LeftDown, MiddleDown, RightDown};
        // Leaves before either three-entry array is indexed out of range.
        if (which < 0 || which > 2) return;
        // The second press goes out as an ordinary down event and only its release differs: a
        // right double click gives 1, 4, 1, 8.
        if (core.gameInterface)
            core.gameInterface->MouseButton(events[which], LowPosition(lParam), HighPosition(lParam));
        *flags[which] = true;
    });
}
