// Keys and the mouse as they reach the interface: the GUI manager first, then the scripts and the
// key command.
#include "interface/g_interface.h"

namespace {

// Only a to z change.
uint32_t UpperCased(uint32_t code) {
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

} // namespace

void GInterface::KeyPressed(uint32_t code) {
    if (gui) gui->KeyInput(*this, static_cast<int32_t>(code));
    RaiseKeyEvent("OnKeyPressed", code);
    GInputEvent command(GInputEventKind::KeyPress);
    command.parameters.push_back(GEventValue::Number(static_cast<float>(UpperCased(code))));
    pendingCommands.push_back(std::move(command));
}

void GInterface::MouseMove(int32_t x, int32_t y) {
    if (gui) gui->MouseMove(*this, x, y);
}

void GInterface::MouseButton(int32_t event, int32_t x, int32_t y) {
    if (gui) gui->MouseButton(*this, event, x, y);
}

void GInterface::SetShiftHeld(bool down) {
    shiftHeld = down;
    if (gui) gui->shiftDown = down;
}

void GInterface::SetCtrlHeld(bool down) {
    ctrlHeld = down;
    if (gui) gui->ctrlDown = down;
}
